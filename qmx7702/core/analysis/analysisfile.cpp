// The analysis file (".qva"): three header lines, the axes of five displays, author, comment and
// processing, then the used curve slots.
#include <algorithm>
#include <exception>

#include "core/analysis/analysisdata.h"
#include "core/base/datafile.h"
#include "core/base/datestamps.h"
#include "core/base/datetimetext.h"
#include "core/base/filefault.h"
#include "core/base/fileheaders.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/userdialogs.h"

namespace {

constexpr const char* kFileKind = "QMX7702 Analysis Data";
constexpr const char* kFileVersion = "2.2";
// Files up to this version carry their dates as text in the saving computer's formats.
constexpr const char* kLastTextDateVersion = "2.1";
// Files up to this version have no processing settings.
constexpr const char* kLastVersionWithoutProcessing = "2.0";
// The file keeps the axes of the magnitude, phase, impedance, admittance and ratio displays.
constexpr std::size_t kStoredDisplays = 5;

bool writeAxes(const TChartPara& axes) {
    return WriteByte(axes.LeftLog) && WriteDouble(axes.LeftMin) && WriteDouble(axes.LeftMax) &&
           WriteByte(axes.BottomLog) && WriteDouble(axes.BottomMin) && WriteDouble(axes.BottomMax);
}

bool readAxes(TChartPara& axes) {
    return ReadByte(axes.LeftLog) && ReadDouble(axes.LeftMin) && ReadDouble(axes.LeftMax) &&
           ReadByte(axes.BottomLog) && ReadDouble(axes.BottomMin) && ReadDouble(axes.BottomMax);
}

bool writeStoredAxes(const std::array<TChartPara, kChartParaCount>& displays) {
    return std::all_of(displays.begin(), displays.begin() + kStoredDisplays, writeAxes);
}

bool readStoredAxes(std::array<TChartPara, kChartParaCount>& displays) {
    return std::all_of(displays.begin(), displays.begin() + kStoredDisplays, readAxes);
}

bool writeProcessing(const TAnalysisData& analysis) {
    return WriteByte(analysis.Filtering) && WriteDouble(analysis.FilteringMag) &&
           WriteDouble(analysis.FilteringPha) && WriteByte(analysis.Smoothing) &&
           WriteWord(analysis.SmoothingPoints);
}

bool readProcessing(TAnalysisData& analysis) {
    return ReadByte(analysis.Filtering) && ReadDouble(analysis.FilteringMag) &&
           ReadDouble(analysis.FilteringPha) && ReadByte(analysis.Smoothing) &&
           ReadWord(analysis.SmoothingPoints);
}

TFileFault readAnalysisFile(TAnalysisData& analysis) {
    switch (ReadKindAndVersion(IsAnalysisFileHeader, kFileVersion, AnaFileVersion)) {
        case THeaderCheck::Failed:
            return FailedReadFault();
        case THeaderCheck::OtherKind:
            return TFileFault::OtherKind;
        case THeaderCheck::NewerVersion:
            return TFileFault::NewerVersion;
        case THeaderCheck::Readable:
            break;
    }
    const std::string& version = AnaFileVersion;

    const bool oldDates = CompareVersions(version, kLastTextDateVersion).value_or(1) <= 0;
    const bool withProcessing = CompareVersions(version, kLastVersionWithoutProcessing).value_or(1) > 0;
    TFormatSettings settings = FileFormatSettings();
    if (!(ReadHeaderCreationDate(oldDates, settings, analysis.DateTime) && readStoredAxes(analysis.ChartPara) &&
          ReadWideLine(analysis.Author) && ReadStringList(analysis.Comment)))
        return FailedReadFault();
    if (withProcessing) {
        if (!readProcessing(analysis))
            return FailedReadFault();
    } else {
        analysis.ResetProcessing();
    }
    switch (analysis.Curves.LoadFromFile(oldDates, settings)) {
        case TCurveRead::Read:
            return TFileFault::None;
        case TCurveRead::NotValid:
            return TFileFault::OtherKind;
        case TCurveRead::Failed:
            break;
    }
    return FailedReadFault();
}

}  // namespace

bool TAnalysisData::SaveToFile(const std::string& path) const {
    bool saved = false;
    DataFile.Assign(path);
    try {
        saved = DataFile.Rewrite() && WriteAnsiLine(kFileKind) && WriteAnsiLine(kFileVersion) &&
                WriteAnsiLine(DateTimeToFileText(DateTime)) && writeStoredAxes(ChartPara) &&
                WriteWideLine(Author) && WriteStringList(Comment) && writeProcessing(*this) &&
                Curves.SaveToFile() && DataFile.Commit();
    } catch (const std::exception&) {
        saved = false;
    }
    DataFile.Close();
    return saved;
}

bool TAnalysisData::LoadFromFile(const std::string& path, TFileFault* fault) {
    // Read apart, so that a file that fails half-way leaves this document whole; the report
    // images are not in the file and stay.
    TAnalysisData loaded;
    loaded.ChartPara = ChartPara;
    TFileFault found = OpenDataFileForReading(path);
    if (found == TFileFault::None) {
        try {
            found = readAnalysisFile(loaded);
        } catch (const std::exception&) {
            found = FailedReadFault();
        }
    }
    // Closed before the caller shows anything: the file is shared by every document.
    DataFile.Close();
    if (fault)
        *fault = found;
    if (found != TFileFault::None)
        return false;
    loaded.FileName = path;
    *this = std::move(loaded);
    markSaved();
    return true;
}

bool TAnalysisData::LoadFromFileOrTell(const std::string& path) {
    TFileFault fault = TFileFault::None;
    if (LoadFromFile(path, &fault))
        return true;
    Dialogs().ShowMessage(TMessageKind::Error, FileFaultMessage(path, fault, StrNotValidAnaFile));
    return false;
}
