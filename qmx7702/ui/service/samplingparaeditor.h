#pragma once
// The service window's editor of the sweep engine's sampling parameters (SystemData's
// TSamplingPara): every control writes its parameter the moment it changes, so the next run
// takes it. Nothing is written to the file here; the parameters are saved when the program ends
// in service mode.
#include <QGroupBox>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/document/samplingpara.h"
#include "ui/dialogs/updatingflag.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class TNumberValidator;
class TTntBitBtn;

class TSamplingParaEditor final : public QGroupBox {
    Q_OBJECT
  public:
    explicit TSamplingParaEditor(QWidget* parent = nullptr);

    // Every control from the parameters; a range box is enabled only while its "Auto" is off,
    // and "Reload from File" only while the file exists.
    void ShowSamplingPara();
    void btnDefaultMeasPareClick();
    void btnReloadMeasPareClick();

    QCheckBox *cbARangingS, *cbARangingR;
    QComboBox *cbSampSensS, *cbSampSensR;
    QCheckBox* cb12BitsOnly;
    QSpinBox* seAvgMin;
    QCheckBox* cbFixedAvg;
    QSpinBox* seAvgFixed;
    QCheckBox* cbCalibration;
    QComboBox* cbSamples;
    QSpinBox* sePrdMin;
    QCheckBox* cbFixedPrd;
    QSpinBox* sePrdFixed;
    QComboBox *cbSmingPntsZC, *cbSmingPntsM;
    QSpinBox* sePrdMinFC;
    QComboBox *cbSamplesFC, *cbSmingPntsFC;
    QCheckBox *cbRampUp, *cbRampDn;
    QSpinBox *seRampCycle, *seRampMinTime;
    TTntBitBtn *btnParaCurve, *btnDefaultMeasPare, *btnReloadMeasPare;

  private:
    using TNumberField = std::variant<std::int32_t TSamplingValues::*, double TSamplingValues::*>;
    struct TFlagBinding {
        QCheckBox* Box;
        bool TSamplingValues::*Field;
    };
    struct TCountBinding {
        QSpinBox* Box;
        std::int32_t TSamplingValues::*Field;
    };
    struct TNumberBinding {
        QComboBox* Box;
        TNumberValidator* Validator;
        TNumberField Field;
    };

    QCheckBox* flag(const char* name, const char* caption, bool TSamplingValues::*field);
    QSpinBox* count(const char* name, std::int32_t TSamplingValues::*field);
    // An editable list of numbers; whole numbers from min when the field is an integer.
    QComboBox* number(const char* name, const std::vector<double>& items, bool withEmptyItem,
                      TNumberField field, double min, double max);
    void showRangeBoxes();

    TUpdatingFlag updating_;
    std::vector<TFlagBinding> flags_;
    std::vector<TCountBinding> counts_;
    std::vector<TNumberBinding> numbers_;
};
