#pragma once
// The document of the measurement page: the test object's nameplate, the measurement sequence
// and the measurements, with the file they are stored in, and the File menu's commands on it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/datetime.h"
#include "core/base/filefault.h"
#include "core/document/dutinfo.h"
#include "core/document/measurementdataseries.h"
#include "core/document/sequencedef.h"
#include "core/base/userdialogs.h"

class TTestData {
  public:
    // Created now, unnamed, with an empty nameplate, sequence and list of measurements.
    TTestData();
    TTestData(const TTestData&) = delete;
    TTestData& operator=(const TTestData&) = delete;
    TTestData(TTestData&&) noexcept = default;
    TTestData& operator=(TTestData&&) noexcept = default;
    ~TTestData() = default;

    std::string FileName;  // full path; empty while the test has never been saved
    TDateTime CreationDate;
    TDUTInfo DUTInfo;
    TSequenceDef Sequence;
    TMeasurementDataSeries Measurements;

    // How many measurements at the end of the list are new and not saved. The measurement page
    // raises it for each measurement it keeps; saves clear it, and deleting one of them lowers
    // it, so it never counts a measurement that is saved.
    std::int32_t NewMeasurementCount = 0;
    // Set by edits of the nameplate and of the measurement history; cleared by every save.
    std::uint8_t AutoSavePending = 0;

    // Back to a new, unnamed test.
    void Clear();
    // A new, unnamed test with copies of this nameplate and sequence and no measurements.
    void Reset(const TDUTInfo& dut, const TSequenceDef& sequence);

    std::int32_t GetMeasurementCount() const { return Measurements.GetCount(); }
    std::int32_t GetSequenceCount() const { return Sequence.GetCount(); }
    std::int32_t GetReportCount() const { return Measurements.GetReportCount(); }
    TMeasurementData* GetMeasurement(std::int32_t index) { return Measurements.GetItem(index); }
    const TMeasurementData* GetMeasurement(std::int32_t index) const { return Measurements.GetItem(index); }
    TMeasurementData* GetLastMeasurement() { return Measurements.GetLast(); }
    const TMeasurementData* GetLastMeasurement() const { return Measurements.GetLast(); }
    std::int32_t AddMeasurement(const TMeasInfo& info, const TMeasConfig& config) {
        return Measurements.Add(info, config);
    }
    std::int32_t AddMeasurementCopy(const TMeasurementData& measurement) {
        return Measurements.AddCopy(measurement);
    }
    // Deleting the record CurrentMeasurement points at leaves CurrentMeasurement none.
    void DeleteMeasurement(std::int32_t index);
    void DeleteLastMeasurement();
    // -1 when the record is not (or no longer) in the list.
    std::int32_t IndexOfMeasurement(const TMeasurementData* measurement) const;
    void CalcImpedance() { Measurements.CalcImpedance(); }

    // The measurement file (".qvm"). Saving writes the current format and replaces the file
    // only once it is complete. Loading reads any version up to the current one into this
    // document and names it after the path; after a failure the document holds what was read
    // up to the fault. A failed load shows nothing: it gives what was wrong in fault, and
    // LoadFromFileOrTell shows it in one message with the file's name.
    bool SaveToFile(const std::string& path) const;
    bool LoadFromFile(const std::string& path, TFileFault* fault = nullptr);
    bool LoadFromFileOrTell(const std::string& path);

    // The File menu's commands. Each returns true on success (the main window then broadcasts
    // WM_TEST_COMMAND) and shows its own message boxes. A failed load leaves the document as
    // it was.
    bool New();
    bool NewFromFile();  // a new test with the nameplate and sequence of a chosen file
    bool Open();
    bool Save();
    bool SaveAs();
    bool Report();
    bool Export();
    // Open without the dialog and without the question about new measurements: the named file.
    bool OpenFile(const std::string& path);
    // The files the last Export wrote, in the order written; empty after a failed one.
    std::vector<std::string> ExportedFiles;

    // Offers to save the new measurements. Answered No, they are dropped and the result is true.
    // Answered Yes but the save failed or was cancelled, they stay and the result is false: the
    // command that asked must stop rather than lose them.
    bool AskSaveNewMeasurements();
    // Saves when edits are pending.
    void AutoSave();

  private:
    // Before the list's records are freed all at once.
    void releaseCurrentMeasurement();
    // Loads the chosen file into a document of its own; false (after the error box) when it
    // does not load.
    static bool loadChosenFile(const std::string& path, TTestData& loaded);
    // New from file and Open: after the question about unsaved measurements and the auto-save,
    // the document the user chooses, loaded apart from this one.
    bool loadOtherDocument(TTestData& loaded);
    void takeOpened(TTestData&& loaded);
    bool saveAsNewFile(const std::string& path);
    bool appendNewMeasurementsToFile(const std::string& path);
    bool requireFileName() const;
};

// The program's test document; the main window creates and frees it.
extern std::unique_ptr<TTestData> TestData;

// The type the export dialog starts with; kept in the settings file.
extern TExportType ExportType;

// The record a running sweep fills: the last of the test document's list, set by the
// measurement page before each run. Not owned; none once its record is deleted.
extern TMeasurementData* CurrentMeasurement;
