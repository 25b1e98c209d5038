/*
 * Drives TTestData through saving, opening, creating, exporting and reporting, with scripted
 * dialogs in place of a user and real files in a temporary folder. A typical test queues the
 * dialog answers, calls a document method and then compares the shown messages, the measurements
 * in memory and on disk, and the WM_TEST_CHANGED broadcasts. Much of it rests on
 * NewMeasurementCount: unsaved measurements sit at the end of the list, so the count alone tells
 * which ones to append, drop or ask about. MeasurementFolder, ExportType and CurrentMeasurement
 * are globals outside the document, so tests that depend on them set or reset them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/queuereceiver.h"
#include "core/document/testdata.h"
#include "core/base/topics.h"
#include "core/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

namespace {

// A measurement told apart by its instrument serial number.
void addMeasurement(TTestData& test, const std::string& serial, bool isNew) {
    // The count is raised here by hand, as adding a measurement does not do it. Since it describes
    // the tail of the list, add the saved measurements before the new ones.
    TMeasurementData& measurement = *test.GetMeasurement(test.AddMeasurement(TMeasInfo{}, TMeasConfig{}));
    measurement.InstrumentSN = serial;
    measurement.AddPoint(1000.0, -20.0, 45.0, 1.0, 0.1);
    if (isNew)
        ++test.NewMeasurementCount;
}

std::vector<std::string> serials(const TTestData& test) {
    // List order is kept, so comparing two results checks the order as well as the content.
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i)
        result.push_back(test.GetMeasurement(i)->InstrumentSN);
    return result;
}

std::vector<std::string> serialsOnDisk(const std::string& path) {
    // A separate document reads the file, which keeps the check independent of what the tested
    // document holds in memory.
    TTestData stored;
    EXPECT_TRUE(stored.LoadFromFile(path)) << path;
    return serials(stored);
}

ShownMessage errorBox(const std::string& text) {
    return {TMessageKind::Error, text};
}

ShownMessage informationBox(const std::string& text) {
    return {TMessageKind::Information, text};
}

// The question whether to save is recorded with the Warning kind, unlike the plain notices above.
ShownMessage saveQuestion(const std::string& text) {
    return {TMessageKind::Warning, text};
}

// Gives each test its own folder, dialog script, message receiver and empty document. The receiver
// is registered before the test body and removed before the members are destroyed, so no broadcast
// can reach a dead object.
class TestDocument : public testing::Test {
  protected:
    void SetUp() override {
        RegisterWindow(&bus, true);
        // Open starts browsing in this global folder, so it has to point into the test's own
        // directory.
        MeasurementFolder = dir.path();
    }
    void TearDown() override {
        // This global may point into the list of a document that is about to be destroyed;
        // clearing it keeps a dangling pointer out of the next test.
        CurrentMeasurement = nullptr;
        RegisterWindow(&bus, false);
    }

    // A file on disk whose nameplate type is "stored", with these measurements.
    std::string storedFile(const std::string& name, const std::vector<std::string>& measurementSerials) {
        // Written through a document of its own, so the tested one stays untouched. The type
        // "stored" and the single sequence item are marks by which later checks recognise data
        // taken from the file. SaveToFile adds no broadcast, which the exact lists expected from
        // testChanges depend on.
        TTestData test;
        test.DUTInfo.Type = "stored";
        test.Sequence.AddItem().Enabled = 1;
        for (const std::string& serial : measurementSerials)
            addMeasurement(test, serial, false);
        const std::string path = dir.file(name);
        EXPECT_TRUE(test.SaveToFile(path));
        return path;
    }

    std::string brokenFile(const std::string& name) {
        const std::string path = storedFile(name, {"S1", "S2", "S3"});
        // Cutting 20 bytes off the end leaves the beginning valid, so loading fails after part of
        // the file has already been read.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
        return path;
    }

    // The WM_TEST_CHANGED sub-commands broadcast so far.
    std::vector<std::uint32_t> testChanges() {
        // Other topics are skipped and the sending order is kept, so a result such as {2, 1} also
        // proves which change came first.
        std::vector<std::uint32_t> changes;
        for (const BusMessage& message : bus.take()) {
            if (message.topic == WM_TEST_CHANGED)
                changes.push_back(message.wparam);
        }
        return changes;
    }

    TempDir dir;
    ScriptedDialogs ui;
    QueueReceiver bus;
    // Declared last and therefore destroyed first, while the dialogs, the receiver and the folder
    // still exist.
    TTestData test;
};

using Serials = std::vector<std::string>;

TEST_F(TestDocument, SaveOfAnUnnamedTestCancelledKeepsEverything) {
    addMeasurement(test, "N1", true);
    // An empty optional plays the user cancelling the dialog.
    ui.saveChoices = {std::nullopt};

    EXPECT_FALSE(test.Save());

    ASSERT_EQ(ui.saveCalls.size(), 1U);
    // Without a file name, Save has to go through the dialog, and picking an existing file there
    // means adding to it, not replacing it.
    EXPECT_EQ(ui.saveCalls[0].question, TExistingFileQuestion::Append);
    EXPECT_EQ(ui.saveCalls[0].proposedName, "");
    EXPECT_EQ(test.FileName, "");
    EXPECT_EQ(serials(test), Serials{"N1"});
    EXPECT_EQ(test.NewMeasurementCount, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(testChanges().empty());
}

TEST_F(TestDocument, SaveAsOfAnUnnamedTestToANewFileNamesItAndClearsTheCount) {
    addMeasurement(test, "N1", true);
    test.AutoSavePending = 1;
    // A subfolder makes the change of MeasurementFolder visible, as the chosen file is not in the
    // folder set by SetUp.
    std::filesystem::create_directory(dir.file("sub"));
    const std::string path = dir.file("sub/new.qvm");
    ui.saveChoices = {path};

    EXPECT_TRUE(test.SaveAs());

    EXPECT_EQ(test.FileName, path);
    EXPECT_EQ(MeasurementFolder, dir.file("sub/"));
    EXPECT_EQ(test.NewMeasurementCount, 0);
    EXPECT_EQ(test.AutoSavePending, 0);
    EXPECT_EQ(serialsOnDisk(path), Serials{"N1"});
    EXPECT_EQ(testChanges(), std::vector<std::uint32_t>{1});
}

TEST_F(TestDocument, SaveAsOntoAnExistingFileAppendsTheLastNewMeasurementsInOrder) {
    const std::string path = storedFile("existing.qvm", {"S1", "S2"});
    // Only the last two are new: the first is not appended.
    addMeasurement(test, "old", false);
    addMeasurement(test, "N1", true);
    addMeasurement(test, "N2", true);
    // This edit is expected to be lost, because appending takes over the nameplate of the target
    // file.
    test.DUTInfo.Type = "edited";
    ui.saveChoices = {path};

    EXPECT_TRUE(test.SaveAs());

    // The document becomes the target file plus its own new tail: S1, S2 from disk, then N1, N2.
    // "old" drops out of memory too, since a count of 2 covers just the last two of three
    // measurements.
    const Serials expected{"S1", "S2", "N1", "N2"};
    EXPECT_EQ(serials(test), expected);
    EXPECT_EQ(serialsOnDisk(path), expected);
    EXPECT_EQ(test.DUTInfo.Type, "stored");  // the file's nameplate wins
    EXPECT_EQ(test.GetSequenceCount(), 1);
    EXPECT_EQ(test.FileName, path);
    EXPECT_EQ(test.NewMeasurementCount, 0);
    EXPECT_EQ(testChanges(), std::vector<std::uint32_t>{1});
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TestDocument, SaveAsOntoAnExistingFileWithNothingNewAppendsNothing) {
    const std::string path = storedFile("existing.qvm", {"S1"});
    // Comparing raw bytes would also reveal a rewrite that leaves the measurements equal.
    const std::string before = readFileBytes(path);
    addMeasurement(test, "old", false);
    ui.saveChoices = {path};

    EXPECT_FALSE(test.SaveAs());

    // With a count of 0 there is no tail to append, so the user gets a notice and the document
    // stays unnamed.
    EXPECT_EQ(ui.messages, std::vector<ShownMessage>{informationBox(StrNoMeasAppend)});
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(test.FileName, "");
    EXPECT_EQ(serials(test), Serials{"old"});
}

TEST_F(TestDocument, SaveAsOntoAFileThatDoesNotLoadKeepsTheNewMeasurements) {
    const std::string path = dir.file("other.qvm");
    // The first line names another kind of data, so the file is reported as OtherKind and not as
    // damaged.
    writeFileBytes(path, "QMX7702 Analysis Data\r\n2.2\r\n");
    addMeasurement(test, "N1", true);
    ui.saveChoices = {path};

    EXPECT_FALSE(test.SaveAs());

    EXPECT_EQ(ui.messages, std::vector<ShownMessage>{
                               errorBox(FileFaultMessage(path, TFileFault::OtherKind, StrNotValidMeasFile))});
    // The chosen name may not be adopted before the file has loaded; otherwise a later Save would
    // write over a foreign file.
    EXPECT_EQ(test.FileName, "");
    EXPECT_EQ(serials(test), Serials{"N1"});
    EXPECT_EQ(test.NewMeasurementCount, 1);
    EXPECT_TRUE(testChanges().empty());
}

TEST_F(TestDocument, SaveAsOfANamedTestAsksToOverwriteAndMovesToTheNewName) {
    // Just the name is taken over. The file is not loaded, so the document holds N1 alone after
    // the next line.
    test.FileName = storedFile("first.qvm", {});
    addMeasurement(test, "N1", true);
    const std::string second = dir.file("second.qvm");
    ui.saveChoices = {second};

    EXPECT_TRUE(test.SaveAs());

    ASSERT_EQ(ui.saveCalls.size(), 1U);
    // A named document is written out whole, hence the question about overwriting instead of
    // appending, with the current path as the proposal.
    EXPECT_EQ(ui.saveCalls[0].question, TExistingFileQuestion::Overwrite);
    EXPECT_EQ(ui.saveCalls[0].proposedName, dir.file("first.qvm"));
    EXPECT_EQ(test.FileName, second);
    EXPECT_EQ(serialsOnDisk(second), Serials{"N1"});
    // Moving to the new name leaves the earlier file as it was, still without measurements.
    EXPECT_EQ(serialsOnDisk(dir.file("first.qvm")), Serials{});
}

TEST_F(TestDocument, FailedSaveShowsTheErrorAndKeepsTheCount) {
    // The folder does not exist, so writing fails although the document has a name and needs no
    // dialog.
    test.FileName = dir.file("missing-folder/test.qvm");
    addMeasurement(test, "N1", true);
    test.AutoSavePending = 1;

    EXPECT_FALSE(test.Save());

    EXPECT_EQ(ui.messages, std::vector<ShownMessage>{errorBox(StrErrSaveFile)});
    // Count and flag survive the failure, so the measurement is still known as unsaved and can be
    // saved later.
    EXPECT_EQ(test.NewMeasurementCount, 1);
    EXPECT_EQ(test.AutoSavePending, 1);
}

TEST_F(TestDocument, QuestionNamesTheNumberOfNewMeasurements) {
    struct Case {
        std::int32_t newCount;
        std::string question;
    };
    // One new measurement has a fixed text of its own; from three the number is put into the
    // sentence.
    const Case cases[] = {
        {1, StrLastMeasNotSaved},
        {3, "Last 3 measurements have not been saved!\r\n\r\nSave?"},
    };
    for (const Case& c : cases) {
        // A fresh document per case keeps the counts from adding up. Both cases use the same file
        // name, so finding 3 measurements on disk after the second case, not 4, shows that a named
        // save replaces the content.
        TTestData document;
        document.FileName = dir.file("named.qvm");
        for (std::int32_t i = 0; i < c.newCount; ++i)
            addMeasurement(document, "N" + std::to_string(i), true);
        ui.messages.clear();
        ui.answers = {true};

        document.AskSaveNewMeasurements();

        EXPECT_EQ(ui.messages, std::vector<ShownMessage>{saveQuestion(c.question)});
        EXPECT_EQ(document.NewMeasurementCount, 0);
        EXPECT_EQ(document.GetMeasurementCount(), c.newCount);
        EXPECT_EQ(serialsOnDisk(document.FileName).size(), static_cast<std::size_t>(c.newCount));
    }
}

TEST_F(TestDocument, NothingNewMeansNoQuestion) {
    addMeasurement(test, "S1", false);
    test.AskSaveNewMeasurements();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(serials(test), Serials{"S1"});
}

TEST_F(TestDocument, AnsweringNoRemovesExactlyTheNewMeasurements) {
    addMeasurement(test, "S1", false);
    addMeasurement(test, "S2", false);
    addMeasurement(test, "N1", true);
    addMeasurement(test, "N2", true);
    // Answering no gives up the unsaved tail: a count of 2 removes the last two of four and keeps
    // S1 and S2.
    ui.answers = {false};

    test.AskSaveNewMeasurements();

    EXPECT_EQ(serials(test), (Serials{"S1", "S2"}));
    EXPECT_EQ(test.NewMeasurementCount, 0);
    // Dropping measurements is announced with sub-command 2, whereas a finished SaveAs sends 1.
    EXPECT_EQ(testChanges(), std::vector<std::uint32_t>{2});
}

TEST_F(TestDocument, YesWithASaveThatDoesNotHappenKeepsTheNewMeasurements) {
    addMeasurement(test, "N1", true);
    ui.answers = {true};
    ui.saveChoices = {std::nullopt};

    // Yes on an unnamed document leads to the save dialog, which is cancelled here. The false
    // result tells callers such as New to stop, and nothing is dropped, because the user did not
    // choose to lose the measurement.
    EXPECT_FALSE(test.AskSaveNewMeasurements());

    EXPECT_EQ(serials(test), Serials{"N1"});
    EXPECT_EQ(test.NewMeasurementCount, 1);
    EXPECT_TRUE(testChanges().empty());
}

TEST_F(TestDocument, NewStopsWhenTheNewMeasurementsCouldNotBeSaved) {
    test.FileName = dir.path() + "missing-folder/test.qvm";
    addMeasurement(test, "N1", true);
    ui.answers = {true};

    EXPECT_FALSE(test.New());

    // The save question was shown before the error, so the error is the last message and not the
    // single one.
    EXPECT_EQ(ui.messages.back(), errorBox(StrErrSaveFile));
    EXPECT_EQ(serials(test), Serials{"N1"});
    EXPECT_EQ(test.FileName, dir.path() + "missing-folder/test.qvm");
}

TEST_F(TestDocument, DeletingLowersTheCountOnlyForNewMeasurements) {
    struct Case {
        std::int32_t deleted;  // index into S1 S2 N1 N2, the last two new
        std::int32_t newCountAfter;
    };
    // With four measurements and a count of 2, the new ones start at index 4 - 2 = 2. Deleting 0
    // or 1 leaves the count at 2 and deleting 2 or 3 lowers it to 1. The indexes -1 and 4 lie
    // outside the list and change nothing.
    const Case cases[] = {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {-1, 2}, {4, 2}};
    for (const Case& c : cases) {
        TTestData document;
        for (const char* serial : {"S1", "S2"})
            addMeasurement(document, serial, false);
        for (const char* serial : {"N1", "N2"})
            addMeasurement(document, serial, true);

        document.DeleteMeasurement(c.deleted);

        EXPECT_EQ(document.NewMeasurementCount, c.newCountAfter) << "deleted " << c.deleted;
    }
}

TEST_F(TestDocument, AfterTheNewMeasurementIsDeletedNoSavedOneIsDropped) {
    addMeasurement(test, "S1", false);
    addMeasurement(test, "S2", false);
    addMeasurement(test, "N1", true);

    // If the count stayed at 1 after this, the question would come up and a no would remove S2, a
    // measurement that is already saved.
    test.DeleteLastMeasurement();
    test.AskSaveNewMeasurements();  // nothing left to ask about

    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(serials(test), (Serials{"S1", "S2"}));
}

TEST_F(TestDocument, AutoSaveSavesOnlyPendingEditsAndAlwaysClearsTheFlag) {
    test.FileName = dir.file("auto.qvm");
    addMeasurement(test, "N1", true);

    // N1 is unsaved, yet nothing is written: the pending flag triggers an automatic save, not the
    // count of new measurements.
    test.AutoSave();
    EXPECT_FALSE(std::filesystem::exists(test.FileName));
    EXPECT_EQ(test.NewMeasurementCount, 1);

    test.AutoSavePending = 1;
    test.AutoSave();
    EXPECT_EQ(serialsOnDisk(test.FileName), Serials{"N1"});
    EXPECT_EQ(test.NewMeasurementCount, 0);
    EXPECT_EQ(test.AutoSavePending, 0);

    // Even a failed automatic save clears the flag, so the next call does not repeat the same
    // error by itself. The count stays at 1, which keeps the question about unsaved measurements
    // alive. A direct Save that fails leaves the flag set instead.
    test.FileName = dir.file("missing-folder/auto.qvm");
    addMeasurement(test, "N2", true);
    test.AutoSavePending = 1;
    test.AutoSave();
    EXPECT_EQ(ui.messages, std::vector<ShownMessage>{errorBox(StrErrSaveFile)});
    EXPECT_EQ(test.NewMeasurementCount, 1);
    EXPECT_EQ(test.AutoSavePending, 0);
}

TEST_F(TestDocument, OpenReplacesTheDocumentAndComputesImpedance) {
    std::filesystem::create_directory(dir.file("sub"));
    const std::string path = storedFile("sub/stored.qvm", {"S1", "S2"});
    addMeasurement(test, "N1", true);
    // No discards N1 first, so the file is opened without saving the old content.
    ui.answers = {false};
    ui.openChoices = {path};

    EXPECT_TRUE(test.Open());

    EXPECT_EQ(ui.messages, std::vector<ShownMessage>{saveQuestion(StrLastMeasNotSaved)});
    // The dialog starts in the folder that was current before; the folder of the chosen file
    // becomes current afterwards.
    EXPECT_EQ(ui.openStartFolders, std::vector<std::string>{dir.path()});
    EXPECT_EQ(MeasurementFolder, dir.file("sub/"));
    EXPECT_EQ(test.FileName, path);
    EXPECT_EQ(serials(test), (Serials{"S1", "S2"}));
    EXPECT_EQ(test.DUTInfo.Type, "stored");
    EXPECT_EQ(test.NewMeasurementCount, 0);
    // The stored point has a magnitude of -20 dB and the voltages 1.0 and 0.1, and both lead to a
    // ratio of 10.
    EXPECT_DOUBLE_EQ(test.GetMeasurement(0)->GetPoint(0)->Ratio, 10.0);
    // First the discarded measurement, then the newly opened document.
    EXPECT_EQ(testChanges(), (std::vector<std::uint32_t>{2, 1}));
}

// One message for a file that does not open: it names the file and says what is wrong with it.
TEST_F(TestDocument, FailedOpenKeepsTheDocumentAndItsName) {
    struct Case {
        std::string name;
        const std::string* reason;
    };
    // Two files are cut at different depths: this one 20 bytes before its end, the later one at
    // byte 3000 of a list of 40 measurements. Both have to give the same reason.
    const std::string truncated = brokenFile("truncated.qvm");
    std::vector<std::string> many;
    for (int i = 1; i <= 40; ++i)
        many.push_back("S" + std::to_string(i));
    const std::string cut = storedFile("cut.qvm", many);
    // Resizing a shorter file to 3000 would lengthen it with zero bytes, and the case would no
    // longer test a cut.
    ASSERT_GT(std::filesystem::file_size(cut), 3000u);
    std::filesystem::resize_file(cut, 3000);
    const std::string readOnly = storedFile("read-only.qvm", {"R1"});
    // Mode 0444 still permits reading, so the refusal concerns the missing write permission and
    // gets a reason of its own.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string newer = dir.file("newer.qvm");
    writeFileBytes(newer, "QMX7702 Measurement Data\r\n2.3\r\n2021.03.04\r\n");
    const std::string random = dir.file("random.qvm");
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 bytes(7702);
    std::string noise;
    for (int i = 0; i < 64; ++i)
        noise += static_cast<char>(bytes() & 0xFF);
    writeFileBytes(random, noise);
    const std::string empty = dir.file("empty.qvm");
    writeFileBytes(empty, "");
    const Case cases[] = {
        {truncated, &StrFileCutOff},  {cut, &StrFileCutOff},          {random, &StrNotValidMeasFile},
        {empty, &StrFileEmpty},       {readOnly, &StrReadOnlyFile},   {newer, &StrNewVersionFile},
        {dir.file("absent.qvm"), &StrFileNotReadable},
    };
    const std::string truncatedBytes = readFileBytes(truncated);
    test.FileName = storedFile("current.qvm", {"C1"});
    // storedFile worked on another document, so C1 has to be loaded before the failed opens can
    // prove that it survives.
    ASSERT_TRUE(test.LoadFromFile(test.FileName));
    const std::string currentBytes = readFileBytes(test.FileName);
    for (const Case& c : cases) {
        ui.messages.clear();
        ui.openChoices = {c.name};

        EXPECT_FALSE(test.Open()) << c.name;

        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        const std::string& text = ui.messages[0].text;
        const std::filesystem::path file(c.name);
        // The message is checked in parts: the general error, the quoted file name, the quoted
        // folder and the specific reason. Wording around them may change without breaking the
        // test.
        EXPECT_NE(text.find(StrErrOpenFile), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + file.filename().string() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + file.parent_path().string() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(*c.reason), std::string::npos) << text;
        EXPECT_EQ(test.FileName, dir.file("current.qvm"));
        EXPECT_EQ(serials(test), Serials{"C1"});
        EXPECT_EQ(test.DUTInfo.Type, "stored");
    }
    // No failed open may announce a change, because listeners would refresh for a document that is
    // still the same.
    EXPECT_TRUE(testChanges().empty());
    // A later save still goes to the document's own file, and the failed ones stay as they were.
    EXPECT_TRUE(test.Save());
    // Loading and saving without edits reproduces the file byte for byte.
    EXPECT_EQ(readFileBytes(dir.file("current.qvm")), currentBytes);
    EXPECT_EQ(readFileBytes(truncated), truncatedBytes);
}

TEST_F(TestDocument, CancelledOpenChangesNothing) {
    addMeasurement(test, "S1", false);
    ui.openChoices = {std::nullopt};
    const std::string folder = MeasurementFolder;

    EXPECT_FALSE(test.Open());

    EXPECT_EQ(serials(test), Serials{"S1"});
    EXPECT_EQ(MeasurementFolder, folder);
    EXPECT_TRUE(testChanges().empty());
}

TEST_F(TestDocument, NewFromFileTakesNameplateAndSequenceOnly) {
    const std::string path = storedFile("template.qvm", {"S1"});
    ui.openChoices = {path};
    // An earlier name shows that it is cleared. If it stayed, saving the new test would write to
    // the previous file.
    test.FileName = dir.file("previous.qvm");

    EXPECT_TRUE(test.NewFromFile());

    EXPECT_EQ(test.DUTInfo.Type, "stored");
    EXPECT_EQ(test.GetSequenceCount(), 1);
    // S1 exists in the template but is left out, as a new test starts without measurements.
    EXPECT_EQ(test.GetMeasurementCount(), 0);
    EXPECT_EQ(test.FileName, "");
    EXPECT_EQ(testChanges(), std::vector<std::uint32_t>{1});
}

TEST_F(TestDocument, NewFromAFileThatDoesNotLoadKeepsTheDocument) {
    const std::string broken = brokenFile("template.qvm");
    ui.openChoices = {broken};
    test.DUTInfo.Type = "mine";

    EXPECT_FALSE(test.NewFromFile());

    // The damaged template is reported as CutOff with the same message builder that SaveAs uses
    // for a file of another kind.
    EXPECT_EQ(ui.messages,
              std::vector<ShownMessage>{errorBox(FileFaultMessage(broken, TFileFault::CutOff, StrNotValidMeasFile))});
    EXPECT_EQ(test.DUTInfo.Type, "mine");
}

TEST_F(TestDocument, NewStartsAnUnnamedEmptyTest) {
    test.FileName = storedFile("old.qvm", {"S1"});
    ASSERT_TRUE(test.LoadFromFile(test.FileName));

    EXPECT_TRUE(test.New());

    EXPECT_EQ(test.FileName, "");
    EXPECT_EQ(test.GetMeasurementCount(), 0);
    EXPECT_EQ(test.GetSequenceCount(), 0);
    EXPECT_EQ(test.DUTInfo.Type, "");
    EXPECT_EQ(testChanges(), std::vector<std::uint32_t>{1});
}

TEST_F(TestDocument, ReportAndExportOfAnUnnamedTestAskForASaveFirst) {
    addMeasurement(test, "N1", true);
    // An unnamed document is turned away before any report window or save dialog appears; the user
    // merely gets the notice, once per call.
    EXPECT_FALSE(test.Report());
    EXPECT_FALSE(test.Export());

    EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{informationBox(StrSaveMeasFirst),
                                                      informationBox(StrSaveMeasFirst)}));
    EXPECT_EQ(ui.reportRuns, 0);
    EXPECT_TRUE(ui.saveCalls.empty());
    EXPECT_TRUE(testChanges().empty());
}

TEST_F(TestDocument, ExportWritesTheChosenTypeIntoTheChosenFolderAndRemembersTheType) {
    test.FileName = dir.file("named.qvm");
    addMeasurement(test, "N1", true);
    const std::string folder = dir.path() + "export/";
    std::filesystem::create_directories(folder);
    ExportType = TExportType::Csv;
    // Used up in this order by the three calls below: cancel, XML, then CSV.
    ui.exportChoices = {std::nullopt, TExportChoice{folder, TExportType::IecXml},
                        TExportChoice{folder, TExportType::Csv}};

    EXPECT_FALSE(test.Export());  // cancelled: nothing written, no message
    EXPECT_TRUE(test.Export());
    EXPECT_EQ(ExportType, TExportType::IecXml);
    EXPECT_TRUE(test.Export());

    ASSERT_EQ(ui.exportCalls.size(), 3u);
    EXPECT_EQ(ui.exportCalls[0].kind, TDocumentKind::Measurement);
    // The cancelled call did not alter the remembered type, so the second dialog still offers Csv.
    // The third offers IecXml, which the second call chose.
    EXPECT_EQ(ui.exportCalls[1].type, TExportType::Csv);
    EXPECT_EQ(ui.exportCalls[2].type, TExportType::IecXml);
    std::vector<std::string> extensions;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        extensions.push_back(entry.path().extension().string());
        if (extensions.back() == ".csv") {  // the exchange file is named after its measurement
            // Searching backwards from position 0 can match just at the start, which makes this a
            // prefix test.
            EXPECT_EQ(entry.path().filename().string().rfind("named_", 0), 0u) << entry.path();
        }
    }
    // A directory is listed in no fixed order, so the extensions are sorted before comparing.
    std::sort(extensions.begin(), extensions.end());
    EXPECT_EQ(extensions, (std::vector<std::string>{".csv", ".xml"}));
    EXPECT_TRUE(ui.messages.empty());
    // The type is global and would otherwise carry over into later tests.
    ExportType = TExportType::Csv;
}

TEST_F(TestDocument, ExportIntoAMissingFolderReportsTheFailure) {
    test.FileName = dir.file("named.qvm");
    addMeasurement(test, "N1", true);
    // The dialog is answered properly but the folder does not exist, so the failure comes from
    // writing the file.
    ui.exportChoices = {TExportChoice{dir.path() + "missing/", TExportType::Csv}};

    EXPECT_FALSE(test.Export());

    EXPECT_EQ(ui.messages, std::vector<ShownMessage>{errorBox(StrErrExportFile)});
}

TEST_F(TestDocument, ReportOfANamedTestOpensWhatTheReportWindowProduced) {
    test.FileName = dir.file("named.qvm");

    // The window did run, which is why two runs are counted below, but without a produced file
    // nothing is opened and the result is false.
    EXPECT_FALSE(test.Report());  // the window produced nothing
    ui.reportFile = dir.file("Report/report.html");
    EXPECT_TRUE(test.Report());

    EXPECT_EQ(ui.reportRuns, 2);
    EXPECT_EQ(ui.shellOpened, std::vector<std::string>{dir.file("Report/report.html")});
}

}  // namespace

TEST_F(TestDocument, TheCurrentRecordNeverOutlivesTheDocumentsList) {
    std::filesystem::create_directory(dir.file("sub"));
    const std::string path = storedFile("sub/stored.qvm", {"S1", "S2"});
    addMeasurement(test, "old", false);
    addMeasurement(test, "N1", true);
    // Points at N1 inside the present list. SaveAs replaces that list with the file's, so the
    // pointer has to move to the copy of N1 at the end or it would dangle.
    CurrentMeasurement = test.GetLastMeasurement();
    ui.saveChoices = {path};

    // Appended to an existing file: the current record is its copy there.
    EXPECT_TRUE(test.SaveAs());
    ASSERT_EQ(serials(test), (Serials{"S1", "S2", "N1"}));
    EXPECT_EQ(CurrentMeasurement, test.GetLastMeasurement());

    // Another test opened: nothing of the old list stays current.
    ui.openChoices = {path};
    // The count is 0 after the save, so no question comes up. Although the same file with the same
    // records is read again, the old objects are gone, and the pointer has to become null instead
    // of keeping its former address.
    EXPECT_TRUE(test.Open());
    EXPECT_EQ(CurrentMeasurement, nullptr);
}
