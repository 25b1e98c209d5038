#pragma once
// Small parts the dialogs' forms are built from.
#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QWidget;

// Gives the component the object name its form knows it by (and translates it under).
template <typename Component>
Component* Named(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

// The buttons at the right end of a row.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);
