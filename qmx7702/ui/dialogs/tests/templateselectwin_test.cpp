/*
 * Runs the template selection and terminal name windows modally and checks their lists, grids and
 * stored settings. Templates are read from the Templates folder below the program folder, and
 * generic terminal names such as 1U are shown under the names stored in the settings file. Files
 * and names are written before the window is created; an AutoResponder then works the controls
 * while Execute runs. The rows of the grid are also what a sequence is loaded from, so renamed and
 * swapped terminals reach the document.
 */
#include "ui/dialogs/templateselectwin.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <filesystem>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/document/sequencedef.h"
#include "core/tests/support/temp_dir.h"
#include "ui/common/radiogroup.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/dialogs/terminalnamewin.h"
#include "ui/dialogs/tests/test_language.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/language_files.h"
#include "ui/tests/support/program_folder.h"

namespace {

// The first template has an item with all its fields and one with only source and receiver; the
// second has no items and stands for the empty grid.
constexpr const char* sample = R"(<KYRODOC>
  <FraTemplates version="1.0" Winding1="1" Winding2="2" Phase1="U" Phase2="V" Phase3="W" Neutral="N">
    <Template Name="Open circuit" Desc="End to end">
      <Item><Source>1U</Source><Receiver>1N</Receiver><Shorted>2U 2V</Shorted><Grounded>2N</Grounded><Tap>9</Tap></Item>
      <Item><Source>1V</Source><Receiver>2V</Receiver></Item>
    </Template>
    <Template Name="No items" Desc="Nothing yet"/>
  </FraTemplates>
</KYRODOC>
)";

void writeTemplate(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(GetExeFolder() + "Templates");
    writeFileBytes(GetExeFolder() + "Templates/" + name, text);
}

// A key joins the winding number and a letter for the column: W1A is the first phase of winding 1,
// W1N its neutral.
void storeNames(const std::vector<std::pair<std::string, std::string>>& keys) {
    TIniFile settings(GetIniFileName());
    for (const auto& [key, value] : keys)
        ASSERT_TRUE(settings.WriteString("TerminalName", key, value));
    ASSERT_TRUE(settings.UpdateFile());
}

// Cell takes the column first and then the row. Row 0 holds the headings, so the data starts at
// row 1.
QStringList row(const TStringGrid& grid, int r) {
    QStringList cells;
    for (int c = 0; c < grid.columnCount(); ++c)
        cells << grid.Cell(c, r);
    return cells;
}

using SelectSteps = std::function<void(TTemplateSelectWin&)>;

// Nothing here closes the window, so the steps have to click OK or Cancel themselves to end
// Execute.
bool select(TTemplateSelectWin& window, const SelectSteps& steps) {
    AutoResponder responder;
    responder.Answer("TemplateSelectWin",
                     [&](QWidget& dialog) { steps(static_cast<TTemplateSelectWin&>(dialog)); });
    return window.Execute();
}

TEST(TemplateSelectWin, ShowsTheTemplateWithTheInstallationsNamesOnEitherSide) {
    writeTemplate("Sample.xml", sample);
    // Must not appear in the list, which shows one entry: "Sample", without its extension.
    writeTemplate("Readme.txt", "not a template");
    // Only 1U and 1N get a name, H1 and H0. The other terminals in the sample have none stored and
    // keep their generic names.
    storeNames({{"W1A", "H1"}, {"W1N", "H0"}});
    TTemplateSelectWin window;
    ASSERT_TRUE(select(window, [](TTemplateSelectWin& w) {
        EXPECT_EQ(w.windowTitle(), "Template Selection");
        ASSERT_EQ(w.lbFile->count(), 1);
        EXPECT_EQ(w.lbFile->item(0)->text(), "Sample");
        ASSERT_EQ(w.lbClass->count(), 2);
        EXPECT_EQ(w.lbClass->currentRow(), 0);
        EXPECT_EQ(w.edName->text(), "Open circuit");
        EXPECT_EQ(w.edDesc->text(), "End to end");
        EXPECT_EQ(w.rgSourceOn->ItemIndex(), 0);
        EXPECT_EQ(row(*w.sgTemp, 0), (QStringList{"No.", "Source", "Receiver", "Ground", "Short", "Tap"}));
        // The grid has Ground before Short, the reverse of the order in the XML, so 2N belongs in
        // column 3 and 2U 2V in column 4.
        EXPECT_EQ(row(*w.sgTemp, 1), (QStringList{"1", "H1", "H0", "2N", "2U 2V", "9"}));
        EXPECT_EQ(row(*w.sgTemp, 2), (QStringList{"2", "1V", "2V", "", "", ""}))
            << "empty names stay generic";
        EXPECT_TRUE(w.btnOK->isEnabled());

        w.rgSourceOn->SetItemIndex(1);
        // The signal is sent by hand after the index is set, so that the window reacts as it does
        // to a user's click.
        emit w.rgSourceOn->ItemClicked(1);
        // Row 1 swaps H1 and H0 and keeps its ground, short and tap, while row 2, from 1V to 2V,
        // is not turned round.
        EXPECT_EQ(row(*w.sgTemp, 1), (QStringList{"1", "H0", "H1", "2N", "2U 2V", "9"}));
        EXPECT_EQ(row(*w.sgTemp, 2), (QStringList{"2", "1V", "2V", "", "", ""}));

        w.lbClass->setCurrentRow(1);
        EXPECT_EQ(w.edName->text(), "No items");
        EXPECT_EQ(w.sgTemp->rowCount(), 2) << "one empty data row";
        EXPECT_EQ(row(*w.sgTemp, 1), (QStringList{"", "", "", "", "", ""}));
        // The caller gets what the grid shows, so the template with items is selected again before
        // OK. The swap is still in force, which is why the sequence below starts at H0.
        w.lbClass->setCurrentRow(0);
        w.btnOK->click();
    }));
    // The page builds its sequence from the grid.
    TSequenceDef sequence;
    // Execute has returned by now, but the window object still exists and can hand out its rows.
    sequence.LoadFromGrid(window.TemplateRows());
    ASSERT_EQ(sequence.GetCount(), 2);
    EXPECT_EQ(sequence.GetItem(0)->Config.SourceConnected, "H0");
    EXPECT_EQ(sequence.GetItem(0)->Config.ReceiverConnected, "H1");
    EXPECT_EQ(sequence.GetItem(0)->Config.Grounded, "2N");
    EXPECT_EQ(sequence.GetItem(0)->Config.ShortCircuited, "2U 2V");
    EXPECT_EQ(sequence.GetItem(0)->Config.TapPosition, "9");
}

TEST(TemplateSelectWin, SourceOnSurvivesClosingAndReopening) {
    writeTemplate("Sample.xml", sample);
    {
        // The inner scope destroys this window before the setting is read, so the reopened one can
        // only get the choice from what was stored.
        TTemplateSelectWin window;
        select(window, [](TTemplateSelectWin& w) {
            w.rgSourceOn->SetItemIndex(1);
            emit w.rgSourceOn->ItemClicked(1);
            w.btnCancel->click();
        });
    }
    // The default of -1 tells a missing key from a stored 0. The window was left with Cancel, so
    // the choice is kept even then.
    EXPECT_EQ(TIniFile(GetIniFileName()).ReadInteger("Template", "ReverseInjection", -1), 1);
    TTemplateSelectWin reopened;
    select(reopened, [](TTemplateSelectWin& w) {
        EXPECT_EQ(w.rgSourceOn->ItemIndex(), 1);
        w.btnCancel->click();
    });
}

TEST(TemplateSelectWin, WithoutTemplatesOkStaysOffAndCancelCloses) {
    TTemplateSelectWin window;
    EXPECT_FALSE(select(window, [](TTemplateSelectWin& w) {
        EXPECT_EQ(w.lbFile->count(), 0);
        EXPECT_EQ(w.lbClass->count(), 0);
        EXPECT_FALSE(w.btnOK->isEnabled());
        // A click on a disabled button does nothing, so the window has to be open still.
        w.btnOK->click();
        EXPECT_TRUE(w.isVisible());
        w.btnCancel->click();
    }));
}

TEST(TemplateSelectWin, AFileWithoutTemplatesShowsNoneOfTheLastFilesTemplates) {
    writeTemplate("A.xml", sample);
    // The XML breaks off inside a tag and yields no templates. It is row 1 of the list, so the
    // window shows A.xml first and has something to clear.
    writeTemplate("B.xml", "<KYRODOC><FraTemplates");
    TTemplateSelectWin window;
    EXPECT_FALSE(select(window, [](TTemplateSelectWin& w) {
        ASSERT_EQ(w.lbFile->count(), 2);
        EXPECT_EQ(w.edName->text(), "Open circuit");
        w.lbFile->setCurrentRow(1);
        EXPECT_EQ(w.lbClass->count(), 0);
        EXPECT_EQ(w.edName->text(), "");
        EXPECT_EQ(row(*w.sgTemp, 1), (QStringList{"", "", "", "", "", ""}));
        EXPECT_FALSE(w.btnOK->isEnabled());
        w.btnCancel->click();
    }));
}

TEST(TemplateSelectWin, NewTerminalNamesShowAtOnce) {
    writeTemplate("Sample.xml", sample);
    TTemplateSelectWin window;
    select(window, [](TTemplateSelectWin& w) {
        EXPECT_EQ(w.sgTemp->Cell(1, 1), "1U");
        // A second responder inside the first one's steps: the button's handler opens the names
        // window on top and returns only when that is closed.
        AutoResponder names;
        names.Answer("TerminalNameWin", [](QWidget& dialog) {
            auto& n = static_cast<TTerminalNameWin&>(dialog);
            n.sgName->SetCell(1, 1, "A1");
            n.btnOK->click();
        });
        w.btnTerminalNameClick();
        // The grid shows the new name without the template being selected again.
        EXPECT_EQ(w.sgTemp->Cell(1, 1), "A1");
        w.btnCancel->click();
    });
}

TEST(TerminalNameWin, WithoutSettingsShowsTheGenericNamesAndSelectsTheirPreset) {
    BuildProgramFolder(testFolders().program);
    TTerminalNameWin window;
    AutoResponder responder;
    responder.Answer("TerminalNameWin", [](QWidget& dialog) {
        auto& w = static_cast<TTerminalNameWin&>(dialog);
        EXPECT_EQ(w.windowTitle(), "Terminal Name");
        EXPECT_EQ(row(*w.sgName, 0), (QStringList{"", "Phase 1", "Phase 2", "Phase 3", "Neutral"}));
        for (int winding = 1; winding <= 5; ++winding) {
            const QString n = QString::number(winding);
            // Each row joins its number with the four letters, so row 2 reads 2U, 2V, 2W and 2N.
            EXPECT_EQ(row(*w.sgName, winding),
                      (QStringList{"Winding " + n, n + "U", n + "V", n + "W", n + "N"}));
        }
        // Checked with ASSERT because currentItem is null when no row is selected.
        ASSERT_GE(w.lbPreset->currentRow(), 0);
        EXPECT_EQ(w.lbPreset->currentItem()->text(), "1U 1V 1W 1N (generic)");
        w.btnCancel->click();
    });
    EXPECT_FALSE(window.Execute());
    // The generic names were only shown; Cancel must not store them.
    EXPECT_FALSE(TIniFile(GetIniFileName()).SectionExists("TerminalName"));
}

TEST(TerminalNameWin, PresetsFillTheGridAndOkStoresIt) {
    // The section numbers have a gap at 3 and 4. The list still holds three presets, so section 5
    // becomes row 2.
    writeFileBytes(GetExeFolder() + "TerminalName.cfg",
                   "[TerminalName_1]\r\nName=One\r\n[TerminalName_2]\r\nName=Two\r\nW1A=X\r\n"
                   "[TerminalName_5]\r\nName=Five\r\nW1A=H1\r\nW2B=X2\r\nW3C=Y3\r\nW5N=n5\r\n");
    TTerminalNameWin window;
    AutoResponder responder;
    responder.Answer("TerminalNameWin", [](QWidget& dialog) {
        auto& w = static_cast<TTerminalNameWin&>(dialog);
        ASSERT_EQ(w.lbPreset->count(), 3);
        EXPECT_EQ(w.lbPreset->currentRow(), -1) << "no preset has the generic names";
        w.lbPreset->setCurrentRow(2);
        w.lbPresetClick();
        EXPECT_EQ(w.sgName->Cell(1, 1), "H1");
        // The key W2B belongs to column 2, row 2, and W5N to column 4, row 5.
        EXPECT_EQ(w.sgName->Cell(2, 2), "X2");
        EXPECT_EQ(w.sgName->Cell(4, 5), "n5");
        EXPECT_EQ(w.sgName->Cell(2, 1), "") << "names the preset leaves out are empty";
        w.btnOK->click();
    });
    ASSERT_TRUE(window.Execute());
    const TIniFile settings(GetIniFileName());
    // Five windings with four names each make 20 keys, so empty names are stored too.
    EXPECT_EQ(settings.ReadSection("TerminalName").size(), 20u);
    EXPECT_EQ(settings.ReadString("TerminalName", "W1A", ""), "H1");
    EXPECT_EQ(settings.ReadString("TerminalName", "W3C", ""), "Y3");
    // The default "?" would show a missing key; the empty result means that the key is there
    // without a name.
    EXPECT_EQ(settings.ReadString("TerminalName", "W1B", "?"), "");

    // Reopened, the stored names select their preset.
    TTerminalNameWin reopened;
    AutoResponder again;
    again.Answer("TerminalNameWin", [](QWidget& dialog) {
        auto& w = static_cast<TTerminalNameWin&>(dialog);
        EXPECT_EQ(w.lbPreset->currentRow(), 2);
        w.btnCancel->click();
    });
    reopened.Execute();
}

TEST(TemplateDialogs, AreTranslatedWhenCreated) {
    // The hint holds three words separated by a currency sign. The first one, followed by the
    // number, heads the winding rows, so row 2 reads "Wicklung 2".
    UseTestLanguage(
        "[TemplateSelectWin]\nCaption=Vorlagen\n"
        "rgSourceOn.Item[1]=Sternpunkt\n[TerminalNameWin]\nCaption=Klemmen\n"
        "sgName.Hint=Wicklung\u00A4Phase\u00A4Sternpunkt\n");
    TTemplateSelectWin selection;
    EXPECT_EQ(selection.windowTitle(), "Vorlagen");
    EXPECT_EQ(selection.rgSourceOn->ItemText(1), "Sternpunkt");
    TTerminalNameWin names;
    EXPECT_EQ(names.windowTitle(), "Klemmen");
    AutoResponder responder;
    responder.Answer("TerminalNameWin", [](QWidget& dialog) {
        auto& w = static_cast<TTerminalNameWin&>(dialog);
        EXPECT_EQ(w.sgName->Cell(0, 2), "Wicklung 2");
        w.btnCancel->click();
    });
    names.Execute();
}

TEST(ShippedTemplates, ReadAndUseTheGenericNames) {
    BuildProgramFolder(testFolders().program);
    TTemplateSelectWin window;
    select(window, [](TTemplateSelectWin& w) {
        ASSERT_EQ(w.lbFile->count(), 2);
        for (int file = 0; file < 2; ++file) {
            w.lbFile->setCurrentRow(file);
            EXPECT_GT(w.lbClass->count(), 3) << w.lbFile->item(file)->text().toStdString();
            // The first item's source begins with 1, the number of winding 1 in the generic names.
            EXPECT_TRUE(w.sgTemp->Cell(1, 1).startsWith("1")) << w.sgTemp->Cell(1, 1).toStdString();
        }
        w.btnCancel->click();
    });
}

}  // namespace
