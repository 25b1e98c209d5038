// The sampling-parameter editor: each control writes its parameter at once, the range boxes
// follow their "Auto", and a number field takes nothing but numbers.
#include "ui/service/samplingparaeditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/swappedglobal.h"
#include "core/document/systemdata.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/service/numbervalidator.h"

namespace {

// Tests the editor in both directions against a fresh TSystemData: a control is operated and the
// parameter read, or a parameter is set and the control read. The editor does not follow
// parameters written directly, so such tests call ShowSamplingPara before they look at the
// controls. Typing and leaving a field are imitated by events sent straight to the line edit of a
// combo box. The NumberValidator tests at the end need no editor and check the validator on its
// own.
class SamplingParaEditorTest : public testing::Test {
  protected:
    // Loads the controls from the default parameters, so that each test starts with both in
    // agreement.
    SamplingParaEditorTest() { editor.ShowSamplingPara(); }

    TSamplingPara& para() { return SystemData->SamplingPara; }
    static void typeKey(QComboBox* box, QChar character) {
        // The key code is 0 and the character travels as the text of the event, which is what a
        // line edit inserts. It passes the validator on the way, unlike a text set by setEditText.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(box->lineEdit(), &press);
    }
    static void leave(QComboBox* box) {
        // Sent directly, so the box needs neither the real focus nor a visible window.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box->lineEdit(), &out);
    }

    // Declared before the editor, so the editor is built on the fresh data and destroyed before
    // the former SystemData returns.
    TSwappedGlobal<std::unique_ptr<TSystemData>> systemData_{SystemData, std::make_unique<TSystemData>()};
    TSamplingParaEditor editor;
};

TEST_F(SamplingParaEditorTest, AutoSwitchesItsRangeBoxAndItsParameterAtOnce) {
    struct Case {
        QCheckBox* autoBox;
        QComboBox* rangeBox;
        // A pointer to member lets the same clicks check the source and the receiver channel.
        bool TSamplingValues::*field;
    };
    for (const Case& c : {Case{editor.cbARangingS, editor.cbSampSensS, &TSamplingValues::AutoRangSrc},
                          Case{editor.cbARangingR, editor.cbSampSensR, &TSamplingValues::AutoRangRcv}}) {
        // Automatic ranging is on by default. The first click must therefore clear the parameter
        // and free the range box, and the second must undo both.
        ASSERT_TRUE(c.autoBox->isChecked());
        EXPECT_FALSE(c.rangeBox->isEnabled());
        c.autoBox->click();
        EXPECT_FALSE(para().*c.field) << c.autoBox->objectName().toStdString();
        EXPECT_TRUE(c.rangeBox->isEnabled());
        c.autoBox->click();
        EXPECT_TRUE(para().*c.field);
        EXPECT_FALSE(c.rangeBox->isEnabled());
    }
    // The two channels are independent.
    editor.cbARangingS->click();
    // Only the source was switched to manual, so the receiver's box has to stay locked.
    EXPECT_TRUE(editor.cbSampSensS->isEnabled());
    EXPECT_FALSE(editor.cbSampSensR->isEnabled());
}

TEST_F(SamplingParaEditorTest, EachControlWritesItsOwnParameter) {
    using P = TSamplingValues;
    // The change operates the control as a user would, and written tells whether the parameter now
    // has the value that this change stands for.
    struct Case {
        QWidget* control;
        std::function<void()> change;
        std::function<bool(const TSamplingValues&)> written;
    };
    // The targets differ from the defaults, so the check boxes that start ticked expect a false
    // parameter. Cases that use setCurrentIndex depend on the order of the lists: entry 0 of
    // cbSamples has to be 500 and entry 8 of cbSmingPntsFC has to be 75.
    const std::vector<Case> cases = {
        {editor.cb12BitsOnly, [&] { editor.cb12BitsOnly->click(); }, [](const P& p) { return p.Use12bOnly; }},
        {editor.seAvgMin, [&] { editor.seAvgMin->setValue(7); }, [](const P& p) { return p.AvgMin == 7; }},
        {editor.cbFixedAvg, [&] { editor.cbFixedAvg->click(); }, [](const P& p) { return p.FixedAvg; }},
        {editor.seAvgFixed, [&] { editor.seAvgFixed->setValue(9); },
         [](const P& p) { return p.AvgFixed == 9; }},
        {editor.cbCalibration, [&] { editor.cbCalibration->click(); }, [](const P& p) { return !p.CaliAct; }},
        {editor.cbSamples, [&] { editor.cbSamples->setCurrentIndex(0); },
         [](const P& p) { return p.Samples == 500; }},
        {editor.sePrdMin, [&] { editor.sePrdMin->setValue(4); }, [](const P& p) { return p.PrdMin == 4; }},
        {editor.cbFixedPrd, [&] { editor.cbFixedPrd->click(); }, [](const P& p) { return p.FixedPrd; }},
        {editor.sePrdFixed, [&] { editor.sePrdFixed->setValue(12); },
         [](const P& p) { return p.PrdFixed == 12; }},
        {editor.cbSmingPntsZC, [&] { editor.cbSmingPntsZC->setCurrentIndex(4); },
         [](const P& p) { return p.SmingPntsZC == 23; }},
        {editor.cbSmingPntsM, [&] { editor.cbSmingPntsM->setEditText("7"); },
         [](const P& p) { return p.SmingPntsM == 7; }},
        {editor.sePrdMinFC, [&] { editor.sePrdMinFC->setValue(8); },
         [](const P& p) { return p.PrdMinFC == 8; }},
        {editor.cbSamplesFC, [&] { editor.cbSamplesFC->setEditText("12345"); },
         [](const P& p) { return p.SamplesFC == 12345; }},
        {editor.cbSmingPntsFC, [&] { editor.cbSmingPntsFC->setCurrentIndex(8); },
         [](const P& p) { return p.SmingPntsFC == 75; }},
        {editor.cbRampUp, [&] { editor.cbRampUp->click(); }, [](const P& p) { return !p.RampUpAct; }},
        {editor.cbRampDn, [&] { editor.cbRampDn->click(); }, [](const P& p) { return !p.RampDnAct; }},
        {editor.seRampCycle, [&] { editor.seRampCycle->setValue(33); },
         [](const P& p) { return p.RampCycle == 33; }},
        {editor.seRampMinTime, [&] { editor.seRampMinTime->setValue(44); },
         [](const P& p) { return p.RampMinTime == 44; }},
        {editor.cbSampSensS, [&] { editor.cbSampSensS->setCurrentIndex(0); },
         [](const P& p) { return p.SensSrc == 0.2; }},
        {editor.cbSampSensR, [&] { editor.cbSampSensR->setEditText("2.5"); },
         [](const P& p) { return p.SensRcv == 2.5; }},
    };
    for (const Case& c : cases) {
        const std::string name = c.control->objectName().toStdString();
        // Starts every case from the defaults, in the data and in the controls. Otherwise a click
        // could toggle a box that an earlier case had left in another state.
        SystemData->SamplingPara.SetDefaults();
        editor.ShowSamplingPara();
        // Guards the table itself: if a default ever becomes equal to a target, the case would
        // pass without the control writing anything.
        ASSERT_FALSE(c.written(SystemData->SamplingPara)) << name << ": the case would change nothing";
        c.change();
        EXPECT_TRUE(c.written(SystemData->SamplingPara)) << name;
    }
}

TEST_F(SamplingParaEditorTest, ResetToDefaultShowsTheDefaults) {
    para().SamplesFC = 2000;
    para().AutoRangRcv = false;
    para().SensRcv = 0.4;
    para().RampCycle = 3;
    // The parameters above were written past the controls, so they have to be shown before the
    // button is tried.
    editor.ShowSamplingPara();
    // Proves that the controls really left their defaults, so the checks after the click cannot
    // pass by accident.
    ASSERT_EQ(editor.cbSamplesFC->currentText(), "2000");
    ASSERT_TRUE(editor.cbSampSensR->isEnabled());

    editor.btnDefaultMeasPare->click();

    EXPECT_EQ(para().SamplesFC, 8000);
    EXPECT_TRUE(para().AutoRangRcv);
    EXPECT_EQ(editor.cbSamplesFC->currentText(), "8000");
    EXPECT_EQ(editor.cbSampSensR->currentText(), "20");
    EXPECT_TRUE(editor.cbARangingR->isChecked());
    // The reset turns automatic ranging on again, which must also lock the box that was free
    // before.
    EXPECT_FALSE(editor.cbSampSensR->isEnabled());
    EXPECT_EQ(editor.seRampCycle->value(), 10);
}

// The units beside the fields: volts for the ranges, milliseconds for the ramp's time.
TEST_F(SamplingParaEditorTest, FieldsNameTheirUnits) {
    QStringList units;
    // Units are recognised by their length alone: any label of at most two characters counts, so a
    // new short label in the editor also changes this list.
    for (const QLabel* label : editor.findChildren<QLabel*>())
        if (label->text().size() <= 2)
            units << label->text();
    // Sorting makes the result independent of the order of the child widgets. Capitals come first,
    // so both "V" stand before "ms".
    units.sort();
    EXPECT_EQ(units, (QStringList{"V", "V", "ms"}));
}

TEST_F(SamplingParaEditorTest, ReloadFromFileIsThereOnlyWithTheFileAndReadsIt) {
    EXPECT_FALSE(editor.btnReloadMeasPare->isEnabled());
    // The file has just two keys, which lets the test tell values that are read from values that
    // are kept.
    writeFileBytes(TSamplingPara::GetFileName(), "[MeasParam]\r\nPrdFixed=17\r\nSensSrc=0.8\r\n");
    // The button's state is brought up to date when the parameters are shown, not when the file
    // appears.
    editor.ShowSamplingPara();
    ASSERT_TRUE(editor.btnReloadMeasPare->isEnabled());
    // Set in memory only and absent from the file, so it must survive the reload.
    para().AvgMin = 6;

    editor.btnReloadMeasPare->click();

    EXPECT_EQ(para().PrdFixed, 17);
    EXPECT_EQ(para().AvgMin, 6) << "a key the file lacks keeps its value";
    EXPECT_EQ(editor.sePrdFixed->value(), 17);
    EXPECT_EQ(editor.cbSampSensS->currentText(), "0.8");
}

TEST_F(SamplingParaEditorTest, ALetterTypedIntoANumberFieldChangesNothing) {
    struct Case {
        QComboBox* box;
        std::function<double()> value;
    };
    const Case cases[] = {{editor.cbSampSensS, [&] { return para().SensSrc; }},
                          {editor.cbSamples, [&] { return double(para().Samples); }},
                          {editor.cbSmingPntsM, [&] { return double(para().SmingPntsM); }}};
    for (const Case& c : cases) {
        // The source range box is locked while its automatic ranging is on, so it is freed here to
        // take the key.
        c.box->setEnabled(true);
        const double before = c.value();
        const QString shown = c.box->currentText();
        // Puts the cursor at the end with nothing selected. The letter would then be appended, as
        // in "8000x", instead of replacing the text.
        c.box->lineEdit()->end(false);
        typeKey(c.box, 'x');
        EXPECT_EQ(c.box->currentText(), shown) << c.box->objectName().toStdString();
        EXPECT_EQ(c.value(), before);
    }
}

TEST_F(SamplingParaEditorTest, AnUnfinishedNumberIsNotTakenAndLeavingTheFieldShowsTheParameterAgain) {
    QComboBox* box = editor.cbSamples;
    // With the whole text selected, the typed 0 replaces "8000" instead of extending it to
    // "80000".
    box->lineEdit()->selectAll();
    typeKey(box, '0');
    EXPECT_EQ(box->currentText(), "0");
    EXPECT_EQ(para().Samples, 8000) << "a record needs at least one sample";
    // Leaving the field discards the unfinished text and brings back the parameter, which never
    // changed.
    leave(box);
    EXPECT_EQ(box->currentText(), "8000");

    box->setCurrentIndex(box->count() - 1);  // the empty entry
    EXPECT_EQ(para().Samples, 8000);
}

TEST(NumberValidator, TakesNumbersAndTheirBeginningsOnly) {
    // Intermediate marks a text that may stay in the field while typing goes on but gives no value
    // yet, such as "1e" on the way to "1e5".
    struct Case {
        bool integer;
        const char* text;
        QValidator::State state;
    };
    const Case cases[] = {
        {true, "", QValidator::Intermediate},     {true, "12", QValidator::Acceptable},
        {true, "0", QValidator::Intermediate},    {true, "1001", QValidator::Invalid},
        {true, "1x", QValidator::Invalid},        {true, "1.5", QValidator::Invalid},
        {true, "+", QValidator::Intermediate},    {true, "99999999999", QValidator::Invalid},
        {false, "0.2", QValidator::Acceptable},   {false, "-3", QValidator::Acceptable},
        {false, "1e", QValidator::Intermediate},  {false, "1e-", QValidator::Intermediate},
        {false, "2.5E1", QValidator::Acceptable}, {false, "abc", QValidator::Invalid},
        {false, "1,5", QValidator::Invalid},      {false, "-", QValidator::Intermediate},
    };
    for (const Case& c : cases) {
        // Integers are limited to 1 to 1000. That makes "0" merely unfinished, while "1001" is
        // refused because further digits could only make it larger.
        const TNumberValidator validator(
            c.integer, c.integer ? 1.0 : -1e300, c.integer ? 1000.0 : 1e300,
            [] { return QStringLiteral("5"); }, nullptr);
        QString text = QString::fromUtf8(c.text);
        // Both are local variables because validate takes its arguments by non-const reference.
        int position = static_cast<int>(text.size());
        EXPECT_EQ(validator.validate(text, position), c.state) << c.integer << " \"" << c.text << "\"";
        // A value comes back for acceptable texts only, so unfinished input cannot reach a
        // parameter.
        EXPECT_EQ(validator.Value(text).has_value(), c.state == QValidator::Acceptable) << c.text;
    }
}

// In German the decimal comma is what is shown and typed; the program's point reads as well.
TEST(NumberValidator, TakesTheDecimalSeparatorOfTheLanguage) {
    // Set before the validator is built and kept until the end of the test, so every check runs
    // with the German separator.
    const ScopedDisplayNumbers shown(germanNumbers());
    const struct {
        // A lone comma may still become ",5", while a second comma can never lead to a number.
        const char* text;
        QValidator::State state;
    } cases[] = {
        {"1,5", QValidator::Acceptable}, {"1.5", QValidator::Acceptable},   {",", QValidator::Intermediate},
        {"1,5,5", QValidator::Invalid},  {"2,5E1", QValidator::Acceptable},
    };
    const TNumberValidator validator(
        false, -1e300, 1e300, [] { return QStringLiteral("5"); }, nullptr);
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        int position = static_cast<int>(text.size());
        EXPECT_EQ(validator.validate(text, position), c.state) << c.text;
    }
    EXPECT_EQ(validator.Value(QStringLiteral("1,5")), 1.5);
}

}  // namespace
