/*
 * Tests how a sample form takes its texts from a language file and which keys the form offers for
 * translation. The fixture writes the files, stores the language code, loads the language and
 * translates first the embedded frame, then the form, so most tests only compare the resulting
 * texts. Two tests use an untranslated form to check the classes and the key list, and one runs
 * without any language file.
 */
#include "ui/common/formtranslation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "core/base/language.h"
#include "ui/tests/support/sample_form.h"
#include "ui/tests/support/language_files.h"
#include "ui/common/radiogroup.h"

namespace {

// Deliberately without "Caption" for the form and without keys for lblNote's neighbours.
constexpr const char* sampleLanguage = R"([General]
Language=Sample

[SampleWin]
Hint=Form hint
miFile.Caption=&Datei
miOpen.Caption=Ö&ffnen...
miOpen.Hint=Opens a file
rgScheme.Caption=Schema
rgScheme.Item[0]=Schwarz
rgScheme.Item[1]=Weiß
lvCurves.Column[0]=Kurve
lvCurves.Column[1]=Datum
lvCurves.Item[0]=Messung
grdData.Column[0]=Frequenz
grdData.Item[0]=Frequenz
grdData.Hint=Data grid
lblNote.Caption=First line¶Second line
imgLogo.Caption=Not a caption
imgLogo.Hint=Company logo
btnPause.Caption=Anhalten¤Fortsetzen
cbMode.Item[0]=Logarithmisch
lbFiles.Item[1]=Zweite Datei
tsSetup.Caption=Einstellung
sbMain.Item[0]=Bereit
btnInFrame.Caption=Wrong section
btnChild.Caption=Wrong window

[TSamplePanel]
btnInFrame.Caption=Rahmenknopf
)";

class FormTranslation : public testing::Test {
  protected:
    // The file is found through the code stored in the settings, beside a file of another code.
    void SetUp() override {
        // This file has the same section and key with another text, so choosing the wrong file
        // would show in the label.
        WriteLanguageFile("xx", "[SampleWin]\nlblNote.Caption=Other language\n");
        WriteLanguageFile("yy", sampleLanguage);
        // The code must be stored before the language object is made, which finds its file through
        // it.
        StoreLanguageCode("yy");
        language_ = std::make_unique<TLanguage>();
        // A fatal failure in SetUp skips the test body, so no test goes on without its language.
        ASSERT_TRUE(language_->HasLanguageFile());
        frame_ = std::make_unique<TSampleWin>();
        // The frame goes first, so the form's section is the current one afterwards and the later
        // form pass has a chance to overwrite the frame's button, which it must not do.
        TranslateFrame(*language_, *form().framePanel);
        TranslateForm(*language_, form());
    }
    TSampleWin& form() { return *frame_; }

    std::unique_ptr<TLanguage> language_;
    std::unique_ptr<TSampleWin> frame_;
};

TEST_F(FormTranslation, MenuItemsRadioGroupItemsAndListViewColumnsComeFromTheFile) {
    EXPECT_EQ(form().miFile->title(), "&Datei");
    EXPECT_EQ(form().miOpen->text(), "Ö&ffnen...");
    // The hint of a menu action goes to its status tip, while the hints of widgets go to their
    // tool tips.
    EXPECT_EQ(form().miOpen->statusTip(), "Opens a file");
    EXPECT_EQ(form().rgScheme->title(), "Schema");
    EXPECT_EQ(form().rgScheme->ItemText(0), "Schwarz");
    EXPECT_EQ(form().rgScheme->ItemText(1), "Weiß");
    // Column keys of a list view change the header item; its Item keys change the first column of
    // the rows.
    EXPECT_EQ(form().lvCurves->headerItem()->text(0), "Kurve");
    EXPECT_EQ(form().lvCurves->headerItem()->text(1), "Datum");
    EXPECT_EQ(form().lvCurves->topLevelItem(0)->text(0), "Messung");
    EXPECT_EQ(form().cbMode->itemText(0), "Logarithmisch");
    EXPECT_EQ(form().lbFiles->item(1)->text(), "Zweite Datei");
    // A page's caption is shown by the tab that belongs to it, so the text is read from the tab
    // widget.
    EXPECT_EQ(form().pcPages->tabText(0), "Einstellung");
    // The status bar's item is a label inside it, found here by type.
    EXPECT_EQ(form().sbMain->findChild<QLabel*>()->text(), "Bereit");
    EXPECT_EQ(form().toolTip(), "Form hint");
}

TEST_F(FormTranslation, StringGridColumnTitlesAreLeftAlone) {
    // The file does have a Column[0] key for this grid, and an Item[0] key too, yet the title must
    // stay. The hint from the same section is applied, which shows that the grid itself was not
    // passed over.
    EXPECT_EQ(form().grdData->horizontalHeaderItem(0)->text(), "Frequency");
    EXPECT_EQ(form().grdData->toolTip(), "Data grid");
}

TEST_F(FormTranslation, MissingKeysKeepTheBuiltInTexts) {
    // The section has a Hint but no Caption for the form, so the title stays while the tool tip
    // changes.
    EXPECT_EQ(form().windowTitle(), "Sample");
    // Keys are looked up one by one: the file names only Item[1] of this list, and Item[0] keeps
    // its text.
    EXPECT_EQ(form().lbFiles->item(0)->text(), "First file");
    EXPECT_EQ(form().cbMode->itemText(1), "Linear");
    EXPECT_EQ(form().btnPause->toolTip(), "Pause the run");
}

TEST_F(FormTranslation, PilcrowBreaksTheLineAndAlternativesStayTogether) {
    EXPECT_EQ(form().lblNote->text(), "First line\nSecond line");
    // The currency sign separates two alternative captions. It is kept in the text, unlike the
    // pilcrow, which becomes a line feed.
    EXPECT_EQ(form().btnPause->text(), "Anhalten\u00A4Fortsetzen");
}

TEST_F(FormTranslation, AnImageHasNoCaptionButItsHintIsTranslated) {
    EXPECT_EQ(form().imgLogo->text(), "");
    // Setting a text on a label removes its picture, so the caption in the file must be ignored
    // for the logo to survive.
    EXPECT_FALSE(form().imgLogo->pixmap().isNull());
    EXPECT_EQ(form().imgLogo->toolTip(), "Company logo");
}

TEST_F(FormTranslation, FramesAndOtherWindowsReadOnlyTheirOwnSections) {
    // The button's key stands in both sections with different texts; only the one from the frame's
    // own section may win.
    EXPECT_EQ(form().framePanel->btnInFrame->text(), "Rahmenknopf");
    // The form's section has a key for this button, but the button belongs to another window and
    // keeps its text.
    EXPECT_EQ(form().btnChild->text(), "Child button");
    EXPECT_EQ(language_->CurrentSection(), "SampleWin");
}

// Does not use the fixture, so no file is written or code stored here. Both calls must still
// switch the section, because later lookups depend on it.
TEST(FormTranslationWithoutFile, ChangesNothingButStillSetsTheSection) {
    TLanguage language;
    ASSERT_FALSE(language.HasLanguageFile());
    TSampleWin form;
    TranslateForm(language, form);
    EXPECT_EQ(language.CurrentSection(), "SampleWin");
    EXPECT_EQ(form.lblNote->text(), "Note");
    TranslateFrame(language, *form.framePanel);
    EXPECT_EQ(language.CurrentSection(), "TSamplePanel");
}

TEST(FormTranslationClasses, TranslatableClassesFollowTheControlKinds) {
    TSampleWin form;
    // The element type is spelled out because the controls have different pointer types, from
    // which no common one can be deduced.
    for (QObject* control : std::initializer_list<QObject*>{
             form.lblNote, form.imgLogo, form.btnPause, form.cbMode, form.lbFiles, form.lvCurves,
             form.grdData, form.rgScheme, form.pcPages, form.tsSetup, form.sbMain})
        EXPECT_TRUE(IsTranslatable(*control)) << control->objectName().toStdString();
    EXPECT_FALSE(IsTranslatable(*form.framePanel));
    // An action is not a control and is refused here, although its caption and hint do appear
    // among the form's keys below.
    EXPECT_FALSE(IsTranslatable(*form.miOpen));
}

TEST(FormTranslationKeys, ListEveryTextOfTheFormInOrder) {
    TSampleWin form;
    std::vector<std::string> keys;
    // Only the key names are collected; the form is untranslated, so the list does not depend on a
    // language file.
    for (const TLanguageKey& key : LanguageKeysOf(form, TWindowKind::Form))
        keys.push_back(key.Key);
    // The order is the form's own texts, then the menu, then the controls, with Caption before
    // Hint and both before columns and items. Lists, the grid, the image, the page control and the
    // status bar offer no Caption, and the grid no columns. The buttons of the frame and of the
    // child window are absent, as they belong to other sections.
    const std::vector<std::string> expected = {"Caption",
                                               "Hint",
                                               "miFile.Caption",
                                               "miFile.Hint",
                                               "miOpen.Caption",
                                               "miOpen.Hint",
                                               "rgScheme.Caption",
                                               "rgScheme.Hint",
                                               "rgScheme.Item[0]",
                                               "rgScheme.Item[1]",
                                               "lvCurves.Hint",
                                               "lvCurves.Column[0]",
                                               "lvCurves.Column[1]",
                                               "lvCurves.Item[0]",
                                               "grdData.Hint",
                                               "lblNote.Caption",
                                               "lblNote.Hint",
                                               "imgLogo.Hint",
                                               "btnPause.Caption",
                                               "btnPause.Hint",
                                               "cbMode.Caption",
                                               "cbMode.Hint",
                                               "cbMode.Item[0]",
                                               "cbMode.Item[1]",
                                               "lbFiles.Hint",
                                               "lbFiles.Item[0]",
                                               "lbFiles.Item[1]",
                                               "pcPages.Hint",
                                               "tsSetup.Caption",
                                               "tsSetup.Hint",
                                               "sbMain.Hint",
                                               "sbMain.Item[0]"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(LanguageSectionOf(*form.framePanel, TWindowKind::Frame), "TSamplePanel");
    const auto frameKeys = LanguageKeysOf(*form.framePanel, TWindowKind::Frame);
    ASSERT_EQ(frameKeys.size(), 3u);
    EXPECT_EQ(frameKeys[1].Key, "btnInFrame.Caption");
    // The key also carries the text built into the control, here still the English one.
    EXPECT_EQ(frameKeys[1].Text, "Frame button");
}

}  // namespace
