#pragma once
// The named messages: every text the program shows in message boxes and labels, English from
// start-up and replaced from the language file's "Consts" section (see language.h). UTF-8.
#include <string>

extern std::string StrSiNano;
extern std::string StrSiMikro;
extern std::string StrSiMilli;
extern std::string StrSiKilo;
extern std::string StrSiMega;
extern std::string StrSiGiga;
extern std::string StrUnitVolt;
extern std::string StrUnitVoltPP;
extern std::string StrUnitAmp;
extern std::string StrUnitWatt;
extern std::string StrUnitOhm;
extern std::string StrUnitSiem;
extern std::string StrUnitHz;
extern std::string StrUnitSec;
extern std::string StrUnitMin;
extern std::string StrUnitMeter;
extern std::string StrUnitKG;
extern std::string StrYes;
extern std::string StrNo;
extern std::string StrLog;
extern std::string StrLin;
extern std::string StrMixed;
extern std::string StrErrOpenFile;
extern std::string StrErrSaveFile;
extern std::string StrErrSaveRepFile;
extern std::string StrErrSaveCaliData;
extern std::string StrErrExportFile;
extern std::string StrErrCrtXmlDoc;
extern std::string StrDelCrvFmFile;
extern std::string StrFileExistOverwrite;
extern std::string StrFileExistDataAppend;
extern std::string StrPicFileMissing;
extern std::string StrFolderStrExist;
extern std::string StrRepFolderStrExist;
extern std::string StrReadOnlyFile;
extern std::string StrNewVersionFile;
extern std::string StrNewVersionCaliFile;
extern std::string StrNotValidMeasFile;
extern std::string StrNotValidAnaFile;
extern std::string StrNotValidCaliFile;
extern std::string StrCopyBmpDone;
extern std::string StrCopyWmfDone;
extern std::string StrSerialNumber;
extern std::string StrDeviceNotConnected;
extern std::string StrDeviceRemoved;
extern std::string StrDeviceDtReadyTimeout;
extern std::string StrDeviceDtReadingErr;
extern std::string StrDeviceUnknowError;
extern std::string StrThreadTimeout;
extern std::string StrFileMissing;
extern std::string StrDllFileMissing;
extern std::string StrDllFileOutOfDate;
extern std::string StrDllFileWrongVer;
extern std::string StrErrLoadCaliFile;
extern std::string StrCaliFileMissing;
extern std::string StrLastMeasNotSaved;
extern std::string StrLastNrMeasNotSaved;
extern std::string StrMeasDoneSave;
extern std::string StrAllMeasDoneSave;
extern std::string StrPreMeasAvailSave;
extern std::string StrCreateSeqFirst;
extern std::string StrStopMeasFirst;
extern std::string StrSaveMeasFirst;
extern std::string StrSaveAnaFirst;
extern std::string StrAllAnaCurveRemove;
extern std::string StrNoMeasAppend;
extern std::string StrNoCurveToSave;
extern std::string StrNoCurveToReport;
extern std::string StrErrDiffCalc;
extern std::string StrCohe2Curves;
extern std::string StrErrCoheCalc;
extern std::string StrCoheNoVoltages;
extern std::string StrNoCommFrequency;
extern std::string StrCaliDoneSave;
extern std::string StrAdjustDoneSave;
extern std::string StrPrevCaliDataRestored;
extern std::string StrErrResPrevCaliData;
extern std::string StrNoAvailCaliData;
extern std::string StrMultiStageSettings;
extern std::string StrApplicationRestart;
// A restart asked for and then not done (the close before it was refused).
extern std::string StrRestartNotDone;
extern std::string StrNoMeasDataStored;
extern std::string StrAnaChangedSave;
extern std::string StrReportNotOpened;
extern std::string StrStagesFaultHints;
extern std::string StrExportWritten;
extern std::string StrExportNothing;
// The status line after a measurement file was saved: its name and folder.
extern std::string StrMeasFileSaved;
// Where a file lies, in messages about it.
extern std::string StrFileAndFolder;
// Why a file of the program's own could not be opened.
extern std::string StrFileNotReadable;
extern std::string StrFileEmpty;
extern std::string StrFileCutOff;
extern std::string StrFileDamaged;
extern std::string StrManualNotOpened;
// Why Start is disabled, one alternative per reason.
extern std::string StrStartHints;
// Why the report window cannot create a report: for a measurement, for an analysis.
extern std::string StrReportCreateHints;
extern std::string StrExportTypeHint;
extern std::string StrCompStandardHint;
// The titles of the four kinds of message box.
extern std::string StrDlgWarning;
extern std::string StrDlgError;
extern std::string StrDlgInformation;
extern std::string StrDlgConfirm;
// The charts' axis titles.
extern std::string StrAxisFrequency;
extern std::string StrAxisMagnitude;
extern std::string StrAxisPhase;
extern std::string StrAxisImpedance;
extern std::string StrAxisAdmittance;
extern std::string StrAxisRatio;
extern std::string StrAxisVoltage;
extern std::string StrAxisCoherence;
// The short labels of a measurement's foot lines under a report chart ("Src: 1U").
extern std::string StrFootSource;
extern std::string StrFootReceiver;
extern std::string StrFootGrounded;
extern std::string StrFootShorted;
extern std::string StrFootTap;
extern std::string StrFootZeroCal;
extern std::string StrFootNotes;
extern std::string StrFootPoints;
// The analysis charts' titles: "Filtered: 1 dB  /  Smoothed: 9 pnts".
extern std::string StrProcRaw;
extern std::string StrProcFiltered;
extern std::string StrProcSmoothed;
extern std::string StrProcPoints;
// The file dialog's folder roots beside "/": the user's home and the program's data folder.
extern std::string StrFolderHome;
extern std::string StrFolderData;
