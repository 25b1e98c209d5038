/*
 * Assembles the repeated pieces of a form from Qt widgets and layouts. A dialog creates its
 * controls first and passes them in; the group boxes and grids made here then arrange them.
 * GroupGrid prepares a box, after which AddFieldRow and AddEditRow append to its grid one row at a
 * time.
 */
#include "ui/dialogs/formparts.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

// The stretch comes first and takes the spare width, which pushes the buttons right. The row has
// no parent, so the caller must add it to a layout, which then owns it.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    return row;
}

QGroupBox* ItemGroup(QWidget* parent, const char* name, const char* title, Qt::Orientation orientation,
                     std::initializer_list<QWidget*> items) {
    auto* box = Named(new QGroupBox(QString::fromUtf8(title), parent), name);
    // Made on the box, this layout moves the items into it whatever parent they were created with.
    // Radio buttons in different groups therefore exclude only their own neighbours.
    auto* layout = new QBoxLayout(
        orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    for (QWidget* item : items)
        layout->addWidget(item);
    layout->addStretch();
    return box;
}

QGridLayout* GroupGrid(QGroupBox* group) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    return grid;
}

void AddFieldRow(QGridLayout* grid, QWidget* parent, const char* captionName, const char* caption, QWidget* field) {
    // An empty Qt grid already counts one row, so the first field lands in row 1 and the next in
    // row 2.
    const int row = grid->rowCount();
    grid->addWidget(Named(new QLabel(QString::fromUtf8(caption), parent), captionName), row, 0);
    grid->addWidget(field, row, 1);
}

QLineEdit* AddEditRow(QGridLayout* grid, QWidget* parent, const char* captionName, const char* caption,
                      const char* fieldName) {
    auto* edit = Named(new QLineEdit(parent), fieldName);
    AddFieldRow(grid, parent, captionName, caption, edit);
    return edit;
}

void SetFieldColour(QWidget* field, bool readOnly) {
    QPalette colours = field->palette();
    // The standard colour comes from the application, not from the field, so an earlier grey can
    // be undone.
    const QPalette standard = QApplication::palette(field);
    colours.setColor(QPalette::Base, standard.color(readOnly ? QPalette::Button : QPalette::Base));
    field->setPalette(colours);
}

void SetTabHeight(QTabWidget* tabs, int pixels) {
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(pixels));
}
