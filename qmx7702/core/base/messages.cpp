/*
 * Defines the shown texts as mutable global strings and pairs each with its own variable name in
 * one table. Code that shows a text reads the string itself, while code that replaces texts can go
 * through the table: find a name, write through the pointer beside it, and the next reader of that
 * variable gets the new text. The strings are built during static initialisation, so the
 * initialisers of globals elsewhere must not count on them. They carry no lock, so replace them
 * only while no other thread reads them.
 */
#include "core/base/messages.h"

#include "core/base/language.h"

// English, the texts the program shows without a language file.
std::string StrSiNano = "n";
// U+00B5 takes two bytes in UTF-8 (C2 B5), so the length of this prefix in bytes is not its width
// in characters. The Greek letter mu, U+03BC, looks alike but does not compare equal.
std::string StrSiMikro = "\u00B5";  // micro sign
// Case tells this prefix from StrSiMega: "m" scales by 0.001 and "M" by 1000000, so a change of
// case puts a value off by a factor of 10^9.
std::string StrSiMilli = "m";
std::string StrSiKilo = "k";
std::string StrSiMega = "M";
std::string StrSiGiga = "G";
std::string StrUnitVolt = "V";
std::string StrUnitVoltPP = "Vpp";
std::string StrUnitAmp = "A";
std::string StrUnitWatt = "W";
// The letter U+03A9 is stored, not the ohm sign U+2126, so a search for the other code point finds
// nothing.
std::string StrUnitOhm = "\u03A9";  // Greek capital omega
std::string StrUnitSiem = "S";
std::string StrUnitHz = "Hz";
std::string StrUnitSec = "s";
std::string StrUnitMin = "min";
std::string StrUnitMeter = "m";
std::string StrUnitKG = "kg";
std::string StrYes = "Yes";
std::string StrNo = "No";
std::string StrLog = "Log";
std::string StrLin = "Linear";
std::string StrMixed = "Mixed";
std::string StrErrOpenFile = "Error in opening file!";
std::string StrErrSaveFile = "Error in saving file!";
std::string StrErrSaveRepFile = "Error in saving report file!";
std::string StrErrSaveCaliData = "Error in saving calculation data!";
std::string StrErrExportFile = "Error in exporting file!";
std::string StrErrCrtXmlDoc = "Error in creating XML document!";
std::string StrDelCrvFmFile = "Delete this curve from the file?";
// CR LF breaks the lines, and the doubled pair leaves an empty line before the question. This text
// warns of a loss where StrFileExistDataAppend says that data are added, so the two are not
// interchangeable.
std::string StrFileExistOverwrite = "File Exists!\r\nOverwrite will delete original file.\r\n\r\nContinue?";
std::string StrFileExistDataAppend =
    "File Exists!\r\nThe data will be appended to this file.\r\n\r\nContinue?";
std::string StrPicFileMissing = "Picture file is missing!";
std::string StrFolderStrExist = "Following folder exists!\r\n\r\n\"%s\"";
std::string StrRepFolderStrExist =
    "Following folder exists!\r\n\r\n\"%s\"\r\n\r\nReport to this folder will delete all other "
    "files!\r\n\r\nContinue?";
std::string StrReadOnlyFile = "This is a READONLY file!\r\n\r\nChange the file attribute and try again.";
std::string StrNewVersionFile =
    "The file was saved by newer software!\r\n\r\nUpdate to latest version and try again.";
std::string StrNewVersionCaliFile =
    "The calibration file was saved by newer software!\r\n\r\nUpdate to latest version and try again.";
std::string StrNotValidMeasFile = "It is not a valid measurement data file!";
std::string StrNotValidAnaFile = "It is not a valid analysis data file!";
std::string StrNotValidCaliFile = "It is not a valid calibration data file!";
std::string StrCopyBmpDone = "Copying Bitmap to clipboard done!";
std::string StrCopyWmfDone = "Copying Metafile to clipboard done!";
std::string StrSerialNumber = "Serial Number";
std::string StrDeviceNotConnected = "Device is not connected!";
std::string StrDeviceRemoved = "Device is removed!\r\n\r\nMeasurement terminated.";
std::string StrDeviceDtReadyTimeout =
    "Device Error!\r\n  Data ready timeout.\r\n\r\nCheck device connection and try again.";
std::string StrDeviceDtReadingErr =
    "Device Error!\r\n  Data reading error.\r\n\r\nCheck device connection and try again.";
// Takes two arguments in this order: a whole number for %d, then a text for %s. A replacement that
// swaps them, as a translated sentence might, would make printf-style formatting read the number
// as a text.
std::string StrDeviceUnknowError = "Device Error! (%d)\r\n\r\n%s\r\n\r\nMeasurement terminated.";
std::string StrThreadTimeout = "Measurement Error!\r\n\r\nPlease try again.";
std::string StrFileMissing = "Following file is missing!\r\n\r\n\"%s\"";
// This and the two texts after it take one file name each and grade the outcome: a missing file
// prevents the measurement, an out-of-date one only slows it, and one of too old a version may
// make its results wrong.
std::string StrDllFileMissing =
    "Following file is missing!\r\n\r\n\"%s\"\r\n\r\nMeasurement can not be started.";
std::string StrDllFileOutOfDate =
    "Following file is out of date!\r\n\r\n\"%s\"\r\n\r\nMeasurement will take longer time.";
std::string StrDllFileWrongVer =
    "The version of following file is too old!\r\n\r\n\"%s\"\r\n\r\nMeasurement could be wrong.";
std::string StrErrLoadCaliFile = "Error in loading calibration file!\r\n\r\nApplication terminated.";
std::string StrCaliFileMissing = "Calibration file is missing.\r\n\r\nCreate a new one?";
std::string StrLastMeasNotSaved = "Last measurement has not been saved!\r\n\r\nSave?";
// The plural partner of StrLastMeasNotSaved. It takes the count as %d: with 3 it starts "Last 3
// measurements have not been saved!", while a count of 1 reads rightly only in the singular text.
std::string StrLastNrMeasNotSaved = "Last %d measurements have not been saved!\r\n\r\nSave?";
std::string StrMeasDoneSave = "Measurement done, save now?";
std::string StrAllMeasDoneSave = "All measurements done, save now?";
std::string StrPreMeasAvailSave = "The previous measurement(s) data are still available, save now?";
std::string StrCreateSeqFirst = "Create sequence settings first!";
std::string StrStopMeasFirst = "Stop measurement first!";
std::string StrSaveMeasFirst = "Save measurement file first!";
std::string StrSaveAnaFirst = "Save analysis file first!";
std::string StrAllAnaCurveRemove =
    "All analysis curves, that take this curve as a source,\r\n\r\nwill be removed as well!";
std::string StrNoMeasAppend = "No measurement data has been appended!";
std::string StrNoCurveToSave = "No curve to save!";
std::string StrNoCurveToReport = "No curve to Report!";
std::string StrErrDiffCalc = "Error in difference calculation!";
std::string StrCohe2Curves = "At least 2 curves have to be selected!";
std::string StrErrCoheCalc = "Error in coherence calculation!";
// Takes one %s, the curve's name. The adjacent literals are joined into one string, and the CR LF
// that ends the first piece is the only line break in it.
std::string StrCoheNoVoltages =
    "The curve \"%s\" has no measured voltages U1 and U2, which a coherence is computed from:\r\n"
    "it cannot take part. Curves imported from IEC XML files have none.";
// The %s stands unquoted after an empty line, so it can take several curve names already joined
// with line breaks into one text.
std::string StrNoCommFrequency = "No common frequency range between following curves!\r\n\r\n%s";
std::string StrCaliDoneSave = "Calibration done, save?";
std::string StrAdjustDoneSave = "Adjustment done, save?";
std::string StrPrevCaliDataRestored = "Previous calibration data restored!";
std::string StrErrResPrevCaliData = "Error in restoring previous calibration data!";
std::string StrNoAvailCaliData = "No available calibration data!";
std::string StrMultiStageSettings =
    "Measurement sweep frequency has been set to Multi-Stage,\r\nbecause at least one measurement with this "
    "setting is\r\nincluded in this file.";
std::string StrApplicationRestart =
    "This change needs a application restart to take effect.\r\n\r\nRestart right now?";
std::string StrRestartNotDone =
    "The program has not been restarted.\r\n\r\nThe change takes effect at its next start.";
std::string StrNoMeasDataStored = "No measurement data stored in this file!";
std::string StrAnaChangedSave = "The analysis has been changed!\r\n\r\nSave?";
// The first %s is the file, the second the folder. Both are texts, so swapped arguments would
// format without an error and show the wrong path beside each label.
std::string StrReportNotOpened =
    "The report has been written, but no program was found to open it.\r\n\r\nOpen it with a web "
    "browser:\r\nFile: \"%s\"\r\nFolder: \"%s\"";
// Why the stage editor's OK is disabled, one alternative per fault of its stages.
std::string StrStagesFaultHints =
    "Add a stage to sweep.\u00A4Every stage's stop frequency must lie above its start frequency."
    "\u00A4Every stage must start at the frequency where the stage before it stops."
    "\u00A4A measurement holds at most 65535 points; these stages hold %d.";
// The status line after an export: the files written.
std::string StrExportWritten = "Exported: %s";
// The status line after an export that had nothing to write (IEC XML writes a file a measurement).
std::string StrExportNothing = "Nothing exported: the test holds no measurement to write as IEC XML.";
std::string StrMeasFileSaved = "Saved \"%s\" in \"%s\"";
std::string StrFileAndFolder = "File: \"%s\"\r\nFolder: \"%s\"";
std::string StrFileNotReadable = "The file cannot be read: it is missing or may not be read.";
std::string StrFileEmpty = "The file is empty.";
std::string StrFileCutOff = "The file ends before its data do: it has been cut off.";
std::string StrFileDamaged = "The file holds data that cannot be read: it is damaged.";
std::string StrManualNotOpened =
    "The manual could not be opened!\r\n\r\nOpen it with a PDF viewer:\r\nFile: \"%s\"\r\nFolder: \"%s\"";
// U+00A4 separates the alternatives, and in UTF-8 it is the two bytes C2 A4, so splitting has to
// remove both. The three separators give four texts, numbered from 0: no library, already running,
// wrong tab, no ticked step. A replacement with one separator fewer would shift the reasons after
// the gap by one.
std::string StrStartHints =
    "No instrument library was found: a measurement cannot be started.\u00A4A measurement is running."
    "\u00A4Start measures from the Manual or the Sequence tab.\u00A4The sequence has no step ticked for measuring.";
std::string StrReportCreateHints =
    "Tick \"Report\" for at least one measurement.\u00A4Add a curve to the analysis first.";
std::string StrExportTypeHint = "An analysis is exported as CSV only.";
std::string StrCompStandardHint = "Choose two measurement curves first.";
std::string StrDlgWarning = "Warning";
std::string StrDlgError = "Error";
std::string StrDlgInformation = "Information";
std::string StrDlgConfirm = "Confirm";
std::string StrAxisFrequency = "Frequency [Hz]";
std::string StrAxisMagnitude = "Magnitude [dB]";
std::string StrAxisPhase = "Phase [\u00B0]";
// The unit is spelled out here while StrUnitOhm holds the Greek letter. Replacing that string does
// not change this title, since the unit is part of the title's own text.
std::string StrAxisImpedance = "Impedance [Ohm]";
// Fixes the scale at millisiemens: a value of 0.02 S belongs on this axis as 20.
std::string StrAxisAdmittance = "Admittance [mS]";
// Names the reciprocal of a magnitude: 0.1 reads as 10 on this axis.
std::string StrAxisRatio = "1 / Magnitude (Ratio)";
std::string StrAxisVoltage = "Voltage [V]";
std::string StrAxisCoherence = "Coherence";
std::string StrFootSource = "Src";
std::string StrFootReceiver = "Rcv";
std::string StrFootGrounded = "GND";
std::string StrFootShorted = "SC";
std::string StrFootTap = "Tap";
std::string StrFootZeroCal = "ZC";
std::string StrFootNotes = "Notes";
std::string StrFootPoints = "p.";
std::string StrProcRaw = "Raw Data";
std::string StrProcFiltered = "Filtered";
std::string StrProcSmoothed = "Smoothed";
std::string StrProcPoints = "pnts";
std::string StrFolderHome = "Home";
std::string StrFolderData = "Data";

// Builds one table entry from a single identifier: #name turns it into text and &name takes its
// address, so NAMED(StrYes) becomes TNamedMessage{"StrYes", &StrYes}. The name in the table thus
// cannot drift from the variable, but renaming a variable renames its entry too, and a lookup by
// the old name then fails.
#define NAMED(name)  \
    TNamedMessage {  \
#name, &name \
    }
// The table is constant but the strings it points at are not, and their addresses hold for the
// whole run. NamedMessageCount fixes the size: one entry too many does not compile, while one too
// few compiles and leaves a value-initialised entry at the end. A new message therefore needs its
// definition above, its declaration in the header, its line here and a raised count.
const std::array<TNamedMessage, NamedMessageCount> NamedMessages = {
    NAMED(StrSiNano),
    NAMED(StrSiMikro),
    NAMED(StrSiMilli),
    NAMED(StrSiKilo),
    NAMED(StrSiMega),
    NAMED(StrSiGiga),
    NAMED(StrUnitVolt),
    NAMED(StrUnitVoltPP),
    NAMED(StrUnitAmp),
    NAMED(StrUnitWatt),
    NAMED(StrUnitOhm),
    NAMED(StrUnitSiem),
    NAMED(StrUnitHz),
    NAMED(StrUnitSec),
    NAMED(StrUnitMin),
    NAMED(StrUnitMeter),
    NAMED(StrUnitKG),
    NAMED(StrYes),
    NAMED(StrNo),
    NAMED(StrLog),
    NAMED(StrLin),
    NAMED(StrMixed),
    NAMED(StrErrOpenFile),
    NAMED(StrErrSaveFile),
    NAMED(StrErrSaveRepFile),
    NAMED(StrErrSaveCaliData),
    NAMED(StrErrExportFile),
    NAMED(StrErrCrtXmlDoc),
    NAMED(StrDelCrvFmFile),
    NAMED(StrFileExistOverwrite),
    NAMED(StrFileExistDataAppend),
    NAMED(StrPicFileMissing),
    NAMED(StrFolderStrExist),
    NAMED(StrRepFolderStrExist),
    NAMED(StrReadOnlyFile),
    NAMED(StrNewVersionFile),
    NAMED(StrNewVersionCaliFile),
    NAMED(StrNotValidMeasFile),
    NAMED(StrNotValidAnaFile),
    NAMED(StrNotValidCaliFile),
    NAMED(StrCopyBmpDone),
    NAMED(StrCopyWmfDone),
    NAMED(StrSerialNumber),
    NAMED(StrDeviceNotConnected),
    NAMED(StrDeviceRemoved),
    NAMED(StrDeviceDtReadyTimeout),
    NAMED(StrDeviceDtReadingErr),
    NAMED(StrDeviceUnknowError),
    NAMED(StrThreadTimeout),
    NAMED(StrFileMissing),
    NAMED(StrDllFileMissing),
    NAMED(StrDllFileOutOfDate),
    NAMED(StrDllFileWrongVer),
    NAMED(StrErrLoadCaliFile),
    NAMED(StrCaliFileMissing),
    NAMED(StrLastMeasNotSaved),
    NAMED(StrLastNrMeasNotSaved),
    NAMED(StrMeasDoneSave),
    NAMED(StrAllMeasDoneSave),
    NAMED(StrPreMeasAvailSave),
    NAMED(StrCreateSeqFirst),
    NAMED(StrStopMeasFirst),
    NAMED(StrSaveMeasFirst),
    NAMED(StrSaveAnaFirst),
    NAMED(StrAllAnaCurveRemove),
    NAMED(StrNoMeasAppend),
    NAMED(StrNoCurveToSave),
    NAMED(StrNoCurveToReport),
    NAMED(StrErrDiffCalc),
    NAMED(StrCohe2Curves),
    NAMED(StrErrCoheCalc),
    NAMED(StrCoheNoVoltages),
    NAMED(StrNoCommFrequency),
    NAMED(StrCaliDoneSave),
    NAMED(StrAdjustDoneSave),
    NAMED(StrPrevCaliDataRestored),
    NAMED(StrErrResPrevCaliData),
    NAMED(StrNoAvailCaliData),
    NAMED(StrMultiStageSettings),
    NAMED(StrApplicationRestart),
    NAMED(StrRestartNotDone),
    NAMED(StrNoMeasDataStored),
    NAMED(StrAnaChangedSave),
    NAMED(StrReportNotOpened),
    NAMED(StrStagesFaultHints),
    NAMED(StrExportWritten),
    NAMED(StrExportNothing),
    NAMED(StrMeasFileSaved),
    NAMED(StrFileAndFolder),
    NAMED(StrFileNotReadable),
    NAMED(StrFileEmpty),
    NAMED(StrFileCutOff),
    NAMED(StrFileDamaged),
    NAMED(StrManualNotOpened),
    NAMED(StrStartHints),
    NAMED(StrReportCreateHints),
    NAMED(StrExportTypeHint),
    NAMED(StrCompStandardHint),
    NAMED(StrDlgWarning),
    NAMED(StrDlgError),
    NAMED(StrDlgInformation),
    NAMED(StrDlgConfirm),
    NAMED(StrAxisFrequency),
    NAMED(StrAxisMagnitude),
    NAMED(StrAxisPhase),
    NAMED(StrAxisImpedance),
    NAMED(StrAxisAdmittance),
    NAMED(StrAxisRatio),
    NAMED(StrAxisVoltage),
    NAMED(StrAxisCoherence),
    NAMED(StrFootSource),
    NAMED(StrFootReceiver),
    NAMED(StrFootGrounded),
    NAMED(StrFootShorted),
    NAMED(StrFootTap),
    NAMED(StrFootZeroCal),
    NAMED(StrFootNotes),
    NAMED(StrFootPoints),
    NAMED(StrProcRaw),
    NAMED(StrProcFiltered),
    NAMED(StrProcSmoothed),
    NAMED(StrProcPoints),
    NAMED(StrFolderHome),
    NAMED(StrFolderData),
};
#undef NAMED
