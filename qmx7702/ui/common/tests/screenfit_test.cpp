/*
 * Shows real widgets on the primary screen and checks that the installed fitter brings their
 * frames inside the available area, yet leaves a window alone that already fits. The fixture
 * installs the fitter before each test, and showNow handles pending events so that the geometry is
 * settled when it is checked.
 */
#include "ui/common/screenfit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace screenfit_test {

QRect area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

class ScreenFit : public testing::Test {
  protected:
    void SetUp() override { InstallScreenFitter(); }
    void showNow(QWidget& window) {
        window.show();
        QApplication::processEvents();
    }
};

TEST_F(ScreenFit, AWindowLargerThanTheScreenShrinksAndMovesIn) {
    QWidget window;
    window.resize(area().width() * 3, area().height() * 2);
    window.move(area().center());
    showNow(window);
    EXPECT_TRUE(area().contains(window.frameGeometry()));
}

TEST_F(ScreenFit, AMinimumLargerThanTheScreenGivesWay) {
    QWidget window;
    window.setMinimumSize(area().size() * 2);
    showNow(window);
    EXPECT_TRUE(area().contains(window.frameGeometry()));
}

TEST_F(ScreenFit, AWindowThatGrowsWhileShownStaysOnTheScreen) {
    QWidget window;
    window.resize(200, 100);
    // The 200 by 100 window starts 300 left of and 200 above the corner, so it fits at first; the
    // later growth to nearly full height takes it over the lower edge.
    window.move(area().bottomRight() - QPoint(300, 200));
    showNow(window);
    const QPoint placed = window.pos();
    window.resize(area().width() / 2, area().height() - 20);
    QApplication::processEvents();
    EXPECT_TRUE(area().contains(window.frameGeometry()));
    EXPECT_NE(window.pos(), placed) << "moved in rather than left over the edge";
}

TEST_F(ScreenFit, AWindowThatFitsStaysWhereItIs) {
    QWidget window;
    window.resize(200, 100);
    window.move(area().topLeft() + QPoint(40, 30));
    showNow(window);
    EXPECT_EQ(window.pos(), area().topLeft() + QPoint(40, 30));
    EXPECT_EQ(window.size(), QSize(200, 100));
}

}  // namespace screenfit_test
