#pragma once
// The program's file dialog: a folder tree, the files (or sub-folders) of the chosen folder and,
// when opening, a preview read with the program's own readers, so that only a file that loads
// can be opened. Modes: open, save, select a folder, and export (a folder and the format).
// Folders end with "/".
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/userdialogs.h"
#include "ui/dialogs/updatingflag.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TFolderTree;

class TFileWin : public QDialog {
    Q_OBJECT
  public:
    enum TMode : std::uint8_t { OpenMode = 0, SaveMode = 1, FolderMode = 2, ExportMode = 3 };

    explicit TFileWin(QWidget* parent = nullptr);

    // extensions: with their dots, divided by "|" (".bmp|.gif"). Each is true on OK; the result
    // is in FileName (open, save) or Folder (select folder, export; the export format in the
    // setting ExportType).
    bool ExecuteOpen(TDocumentKind kind, const std::string& startFolder, const std::string& extensions);
    bool ExecuteSave(TDocumentKind kind, const std::string& startFolder, TExistingFileQuestion question,
                     const std::string& proposedName, const std::string& extensions);
    bool ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder);
    bool ExecuteExport(TDocumentKind kind, const std::string& startFolder);

    // The name itself when it ends with the extension in any case, else name + extension.
    static std::string AppendExtension(const std::string& name, const std::string& extension);

    std::string FileName;
    std::string Folder;

    // Handlers, public so that tests drive them as a click would.
    void lboxFilesClick();
    void sbtnPrevClick();
    void sbtnNextClick();
    void btnNewFolderClick();
    void btnOKClick();

    // Why the clicked file cannot be opened; hidden while it can.
    QLabel* lblFault;
    // Preview of a measurement or import file.
    QWidget* pnRawDataInfo;
    QLabel *lblCreationTest, *lblNrOfMeas, *lblType, *lblBuilt, *lblSN, *lblManu, *lblDesc, *lblUser,
        *lblLoca, *lblInvNr;
    // Preview of an analysis file.
    QWidget* pnAnalysisInfo;
    QLabel *lblCreationAna, *lblNrOfCrvs, *lblCrvType, *lblTitle, *lblSrc, *lblRcv, *lblCrv1, *lblCrv2;
    QGroupBox* CurveInfo;
    QToolButton *sbtnPrev, *sbtnNext;
    QWidget *pnRaw, *pnDiff, *pnCoh;
    QPlainTextEdit* memCoh;

    TFolderTree* stvPath;
    QWidget* pnlFolder;
    QLineEdit* edNewFolder;
    QPushButton* btnNewFolder;
    QLabel* lblPath;
    QListWidget* lboxFiles;
    QWidget* pnlFile;
    QLineEdit* edNewFile;
    QComboBox* cbFileExt;
    QRadioButton *rbExpCSV, *rbExpIEC;
    QPushButton *btnOK, *btnClose;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What the analysis preview keeps of one used curve.
    struct TCurveInfo {
        std::int32_t Type = 0;
        std::string Title;
        std::string Source, Receiver;       // measurement curves
        std::vector<std::string> Sources;  // the source curves' titles
    };

    bool run(TMode mode, TDocumentKind kind, const std::string& startFolder);
    void SetupMode();
    void SetupOpenMode();
    void SetupSaveMode();
    void SetupFolderMode();
    void RefreshFileList();
    void stvPathChange();
    void nameOrExtensionChanged();
    void exportTypeClicked(bool iec);
    std::string chosenExtension() const;
    // Folder, or in save mode with a name the path the dialog would save to.
    std::string pathToShow() const;
    bool confirmExistingFile();
    void showCaptions();

    // filewinpreview.cpp
    bool previewFailed(const std::string& reason);
    bool LoadTestPreview();
    bool LoadImportPreview();
    bool LoadAnalysisPreview();
    void ShowCurveInfo(std::int32_t k);
    void ClearTestPreview();
    void ClearAnalysisPreview();

    TMode Mode = OpenMode;
    TDocumentKind DocumentKind = TDocumentKind::Measurement;
    std::string ListedFolder;
    std::vector<std::string> Extensions;
    std::vector<std::string> FileNames;
    TExistingFileQuestion OverwriteQuestion = TExistingFileQuestion::Overwrite;
    std::int32_t CurrentCurve = 0;
    std::vector<TCurveInfo> Curves;
    QString CaptionTemplate, OkCaptionTemplate, CurveInfoCaption, CurveTypeCaptions;
    TUpdatingFlag Updating;
    bool created_ = false;
};
