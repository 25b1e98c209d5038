/*
 * Shows a fresh 800 x 500 panel for each test and drives its plot with synthetic mouse events.
 * Tests turn data values into widget pixels with pixelOf, then hand those points to click or drag,
 * which both build on mouse. pixelOf reads the live axes, so ranges must be set first.
 */
#pragma once
// A chart panel on screen (offscreen) at a known size, and the mouse over its chart.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "ui/chart/chartpanel.h"

// Two chart panels on the page, one above the other.
struct StackedCharts {
    explicit StackedCharts(QWidget& page) : upper(new TChartPanel(&page)), lower(new TChartPanel(&page)) {
        upper->setGeometry(0, 0, 700, 300);
        lower->setGeometry(0, 300, 700, 200);
    }
    TChartPanel* upper;
    TChartPanel* lower;
};

class ChartPanelTest : public testing::Test {
  protected:
    void SetUp() override {
        panel = std::make_unique<TChartPanel>();
        panel->resize(800, 500);
        panel->show();
        // Deliver the pending show and resize events now, so the axes have their final pixel
        // positions before a test asks for them.
        QApplication::processEvents();
    }

    QCustomPlot& plot() const { return *panel->plotForTests(); }
    QRect plotArea() const { return plot().axisRect()->rect(); }
    // Pixel of a point on the bottom and left axes.
    QPoint pixelOf(double x, double y) const {
        return QPoint(qRound(plot().xAxis->coordToPixel(x)), qRound(plot().yAxis->coordToPixel(y)));
    }

    // held is the button state after the event: a press includes its button, a release passes
    // none. sendEvent returns after delivery, so the effects can be checked at once.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(plot().mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&plot(), &event);
    }
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, from, button, button);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    template <typename Widget>
    Widget& child(const char* name) const {
        auto* widget = panel->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    std::unique_ptr<TChartPanel> panel;
};
