// The user-interface tests run in an offscreen QApplication, and every test gets fresh program,
// configuration and data folders, so no test sees another's files or the user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/language.h"
#include "core/tests/support/temp_dir.h"

namespace {

TestFolders folders;

void pointAt(const char* variable, const std::string& folder) {
    std::filesystem::create_directories(folder);
    setenv(variable, folder.c_str(), 1);
}

// Also gives every test the built-in texts: a test that loads a language file changes the named
// messages for the rest of the process.
class FreshFoldersPerTest : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        for (std::size_t i = 0; i < NamedMessageCount; ++i)
            builtInMessages_[i] = *NamedMessages[i].Text;
        root_ = std::make_unique<TempDir>();
        folders = {root_->file("program/"), root_->file("config/"), root_->file("data/")};
        pointAt("QMX7702_PROGRAM_DIR", folders.program);
        pointAt("QMX7702_CONFIG_DIR", folders.config);
        pointAt("QMX7702_DATA_DIR", folders.data);
        pointAt("XDG_CONFIG_HOME", root_->file("xdg-config/"));
        pointAt("XDG_DOCUMENTS_DIR", root_->file("documents/"));
        pointAt("HOME", root_->file("home/"));
    }
    void OnTestEnd(const testing::TestInfo&) override {
        Lang.reset();
        root_.reset();
        for (std::size_t i = 0; i < NamedMessageCount; ++i)
            *NamedMessages[i].Text = builtInMessages_[i];
    }

  private:
    std::unique_ptr<TempDir> root_;
    std::array<std::string, NamedMessageCount> builtInMessages_;
};

}  // namespace

const TestFolders& testFolders() {
    return folders;
}

int main(int argc, char** argv) {
    // Tests of where windows open run on a screen of a known size, which the offscreen platform
    // takes from the file QMX_TEST_SCREEN_CONFIG names.
    if (const char* screen = std::getenv("QMX_TEST_SCREEN_CONFIG"))
        setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + screen).c_str(), 1);
    else
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersPerTest);
    return RUN_ALL_TESTS();
}
