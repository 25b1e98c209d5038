// Help, Help opens the user manual that the build made and put in the program folder.
#include <filesystem>
#include <string>

#include "core/base/folders.h"
#include "ui/main/tests/journeys/journey_fixture.h"

namespace {

TEST_F(MeasurementJourney, HelpOpensTheBuiltManualFromTheProgramFolder) {
    const std::string manual = GetExeFolder() + "QMX7702.pdf";
    std::filesystem::copy_file(QMX_USER_MANUAL, manual, std::filesystem::copy_options::overwrite_existing);
    start();
    window->miInstruction->trigger();
    QApplication::processEvents();

    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls().back().Function, "OpenWithShell");
    EXPECT_EQ(dialogs.Calls().back().Text, manual);
    EXPECT_TRUE(messages().empty());
    const std::string bytes = readFileBytes(manual);
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    EXPECT_NE(bytes.find("/Type /Page"), std::string::npos) << "a PDF without pages";
    std::filesystem::remove(manual);
}

// Without a PDF viewer on the desktop the user is told where the manual lies.
TEST_F(MeasurementJourney, HelpWithoutAViewerNamesTheManualAndItsFolder) {
    const std::string manual = GetExeFolder() + "QMX7702.pdf";
    std::filesystem::copy_file(QMX_USER_MANUAL, manual, std::filesystem::copy_options::overwrite_existing);
    dialogs.NoDesktopHandler();
    start();
    window->miInstruction->trigger();
    QApplication::processEvents();

    ASSERT_EQ(messages().size(), 1u);
    const std::string text = messages()[0];  // messages() gives a copy
    const std::filesystem::path file(manual);
    EXPECT_NE(text.find("\"QMX7702.pdf\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + file.parent_path().string() + "\""), std::string::npos) << text;
    std::filesystem::remove(manual);
}

}  // namespace
