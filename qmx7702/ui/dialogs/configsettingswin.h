#pragma once
// The sweep stage editor: edits a copy of a set-up's chain of stages, each starting where the
// previous one stops. OK is enabled only while the chain is whole and a measurement can hold it.
#include <QDialog>
#include <cstdint>
#include <vector>

#include "core/document/measconfig.h"
#include "core/document/stageeditor.h"
#include "ui/dialogs/updatingflag.h"

class QAction;
class QMenu;
class TStringGrid;
class TTntBitBtn;

class TConfigSettingsWin : public QDialog {
    Q_OBJECT
  public:
    explicit TConfigSettingsWin(QWidget* parent = nullptr);

    // Edits a copy of the stages with the given column selected in the first row; true on OK,
    // and Stages() then holds the edited list. An empty list is edited as the default sweep.
    bool Execute(const std::vector<TSweepStage>& stages, std::int32_t column);
    const std::vector<TSweepStage>& Stages() const { return stages_; }

    // Every stage rises, each one starts where the one before stops (to 1e-12 relative), and
    // together they hold no more points than a measurement can.
    bool IsValid() const;
    // Why the stages are not valid, in the order of OK's hint alternatives; NoFault when valid.
    enum TStagesFault : int {
        NoFault = -1,
        NoStage = 0,
        FallingStage = 1,
        GapBetweenStages = 2,
        TooManyPoints = 3
    };
    TStagesFault StagesFault() const;
    // Takes the text of the cell (column 1 start, 2 stop, 4 points) into the stage of the row, or,
    // for a click on column 3, swaps logarithmic and linear.
    void EditCell(int column, int row, bool click);

    void AppendRow();
    void InsertRow();
    void DeleteRow();

    TStringGrid* sgSettings;
    QMenu* pmSettings;
    QAction* miAppendRow;
    QAction* miInsertRow;
    QAction* miDeleteRow;
    TTntBitBtn* btnOK;
    TTntBitBtn* btnCancel;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showTitles();
    void showRow(int row);
    void showRows();
    void rowsChanged();
    void updateOk();
    void moveToNextColumn();
    int currentStageRow() const;

    std::vector<TSweepStage> stages_;
    std::int32_t column_ = 1;
    TUpdatingFlag updating_;
};

// The editor the set-up runs (TMeasConfig::EditStages): this dialog, made for each edit.
class TStageEditorDialog final : public StageEditor {
  public:
    std::optional<std::vector<TSweepStage>> Edit(const std::vector<TSweepStage>& stages,
                                                 std::int32_t column) override;
};
