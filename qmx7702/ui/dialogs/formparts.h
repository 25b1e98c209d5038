#pragma once
// Small parts the dialogs' forms are built from.
#include <QString>
#include <Qt>
#include <initializer_list>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QTabWidget;
class QWidget;

// Gives the component the object name its form knows it by (and translates it under).
template <typename Component>
Component* Named(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

// The buttons at the right end of a row.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);

// A group of the items in a row (Qt::Horizontal) or a column, packed at its start.
QGroupBox* ItemGroup(QWidget* parent, const char* name, const char* title, Qt::Orientation orientation,
                     std::initializer_list<QWidget*> items);

// A group's grid: captions in the first column, fields stretching in the second.
QGridLayout* GroupGrid(QGroupBox* group);
// The caption and the field as the grid's next row.
void AddFieldRow(QGridLayout* grid, QWidget* parent, const char* captionName, const char* caption, QWidget* field);
// A one-line field with its caption as the grid's next row.
QLineEdit* AddEditRow(QGridLayout* grid, QWidget* parent, const char* captionName, const char* caption,
                      const char* fieldName);
// Read-only fields have the grey of buttons, editable ones the usual field colour.
void SetFieldColour(QWidget* field, bool readOnly);
// Every tab of the page control this many pixels high, whatever the style would make it.
void SetTabHeight(QTabWidget* tabs, int pixels);
