// The chart panel's buttons and click areas: tools panel, logarithmic click areas, the Frequency
// Range dialog and the tiled background.
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/chart/tests/chartpanel_fixture.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/chart/freqrangewin.h"

// The second half opens the panel again to try the other way of closing it, the sbtnShowOff
// button.
TEST_F(ChartPanelTest, ToolsImageOpensTheToolsPanelAndAnyPressOnTheChartClosesIt) {
    panel->Initialize(false, false, false, true, true, true, true, true);
    // The posted layout requests must be handled before positions are compared below, or the
    // widgets still have their old geometry.
    QApplication::processEvents();
    const QToolButton& tools = child<QToolButton>("ImgTools");
    QFrame& toolsPanel = child<QFrame>("pnTools");
    ASSERT_FALSE(tools.isHidden());
    // The button is fetched again because tools is a const reference and click() is not a const
    // method.
    child<QToolButton>("ImgTools").click();
    // Stops the test here if the panel never opened, since a panel that stayed hidden would pass
    // the closing check below.
    ASSERT_FALSE(toolsPanel.isHidden());
    // QRect::right() is the last column inside the rectangle, so a button at x 0 and 24 wide has
    // right() 23 and the panel starts at 24.
    EXPECT_EQ(toolsPanel.geometry().left(), tools.geometry().right() + 1);
    // center() is rounded to whole pixels, so an odd and an even height may differ by one.
    EXPECT_NEAR(toolsPanel.geometry().center().y(), tools.geometry().center().y(), 1);
    click(plotArea().center());
    EXPECT_TRUE(toolsPanel.isHidden());

    child<QToolButton>("ImgTools").click();
    child<QToolButton>("sbtnShowOff").click();
    EXPECT_TRUE(toolsPanel.isHidden());
}

TEST_F(ChartPanelTest, ClickAreasBesideTheAxesToggleTheirLogarithmicScale) {
    // Both axes start logarithmic in each case; the Toggles columns tell whether a click on the
    // area turns that axis linear.
    const struct {
        bool LeftEnabled, BottomEnabled;
        bool LeftToggles, BottomToggles;
    } cases[] = {{true, true, true, true}, {false, false, false, false}};
    for (const auto& c : cases) {
        panel->Initialize(false, false, false, true, false, false, c.LeftEnabled, c.BottomEnabled);
        panel->SetupLeftAxis("Impedance [Ohm]", true, 1.0, 1000.0, 1.0);
        QApplication::processEvents();
        QWidget& left = child<QWidget>("imgDummyL");
        QWidget& bottom = child<QWidget>("imgDummyB");
        EXPECT_EQ(left.isHidden(), !c.LeftEnabled);
        // Unlike the left area, the bottom one stays visible when it is disabled, so the second
        // case does click it and expects no effect.
        EXPECT_FALSE(bottom.isHidden());
        EXPECT_EQ(left.geometry().right() + 1, plotArea().left());
        EXPECT_EQ(bottom.geometry().top(), plotArea().bottom() + 1);
        for (QWidget* area : {&left, &bottom}) {
            if (area->isHidden())
                continue;  // nothing there to click
            const QPoint at = area->rect().center();
            // The press lists the left button as held and the release lists none, as for a real
            // click. sendEvent delivers at once, so the scales can be checked straight after the
            // loop.
            QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(area, &press);
            QApplication::sendEvent(area, &release);
        }
        EXPECT_EQ(panel->IsLeftAxisLog(), !c.LeftToggles);
        EXPECT_EQ(panel->IsBottomAxisLog(), !c.BottomToggles);
        // The first case leaves the bottom axis linear. The left axis needs no such reset because
        // SetupLeftAxis runs again for each case.
        panel->SetBottomAxisLog(true);
    }
}

TEST_F(ChartPanelTest, FrequencyRangeDialogSetsTheBottomAxisExactly) {
    // The dialog opens at 10 Hz..10 MHz, the whole decades around this range, while Full Curve
    // later brings back 20 Hz..2 MHz itself.
    panel->SetBottomAxisRange(20.0, 2e6);
    AutoResponder responder;
    // The answer has to be in place before the click that opens the dialog.
    responder.Answer("FreqRangeWin", [](QWidget& dialog) {
        auto& window = static_cast<TFreqRangeWin&>(dialog);
        EXPECT_EQ(window.edStart->text(), "10 Hz");
        EXPECT_EQ(window.edStop->text(), "10 MHz");
        window.edStart->setText("150");
        window.edStop->setText("4.5k");
        window.btnOK->click();
    });
    child<QToolButton>("sbtnFreRange").click();
    // A range typed in the dialog is taken as it is: 150 is not widened to 100, nor 4500 to 10000.
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMin(), 150.0);
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMax(), 4500.0);

    responder.Answer("FreqRangeWin", [](QWidget& dialog) {
        auto& window = static_cast<TFreqRangeWin&>(dialog);
        // Full Curve only fills the two fields. Leaving with Close discards them, so the axis
        // keeps 150..4500.
        window.btnFullCurve->click();
        EXPECT_EQ(window.edStart->text(), "20 Hz");
        EXPECT_EQ(window.edStop->text(), "2 MHz");
        window.btnClose->click();
    });
    child<QToolButton>("sbtnFreRange").click();
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMin(), 150.0);
    EXPECT_DOUBLE_EQ(panel->GetBottomAxisMax(), 4500.0);
}

TEST_F(ChartPanelTest, BackgroundImageIsTiledBehindTheWholeChart) {
    // Only the tile's top row has the second colour, so the row at which each copy starts can be
    // read from the rendered image.
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(10, 200, 30));
    for (int i = 0; i < 8; ++i)
        tile.setPixel(i, 0, qRgb(250, 0, 250));
    panel->SetBackgroundImage(QPixmap::fromImage(tile));
    const QImage image = RenderChartImage(panel->Renderer(), plot().size());
    // Every eighth row repeats the tile's first one, in the corner as well as far from it.
    for (const QPoint at : {QPoint(1, 0), QPoint(1, 8), QPoint(plot().width() - 2, 8 * 40)})
        EXPECT_EQ(image.pixel(at), qRgb(250, 0, 250)) << at.x() << "," << at.y();
    EXPECT_EQ(image.pixel(1, 3), qRgb(10, 200, 30));

    // A null pixmap takes the image away: the pixel at (1, 8), part of a marked row before, now
    // shows the scheme's background.
    panel->SetBackgroundImage(QPixmap());
    const QImage plain = RenderChartImage(panel->Renderer(), plot().size());
    EXPECT_EQ(plain.pixel(1, 8), ToQColor(ColorSchemes[0].Background).rgb());
}
