/*
 * Turns a window into a flat list of text slots and, for translation, runs each slot through the
 * language object. windowSlots() walks the object tree with collectOwnedComponents(), and
 * addComponent() adds caption, hint and item slots for each object found. TranslateForm() and
 * TranslateFrame() apply the list, while LanguageKeysOf() only reads keys and texts from it, so
 * the keys written to a template are those looked up later. The language's current section is
 * shared state: translateWindow() sets it, and TranslateComponent() relies on it.
 */
#include "ui/common/formtranslation.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>

#include "core/base/language.h"
#include "ui/common/radiogroup.h"
#include "ui/common/widgettext.h"

namespace {

// One translatable text: its key, its present text and how to change it.
struct TTextSlot {
    // The key within the section, for example "lblPage.Caption".
    QString Key;
    QString Text;
    // Holds bare pointers or references to widgets and items, so a slot must be used while they
    // still exist.
    std::function<void(const QString&)> Apply;
};
using TTextSlots = std::vector<TTextSlot>;

// Qt names the parts it builds inside its widgets "qt_..."; they are not the form's components.
bool isComponent(const QObject& object) {
    const QString name = object.objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

bool isFrame(const QObject& object) {
    // className() gives the frame's own name only if the class is declared with Q_OBJECT;
    // otherwise it gives the nearest base that is, and the frame would be searched as part of its
    // form.
    const QLatin1String className(object.metaObject()->className());
    return object.isWidgetType() && className.startsWith(QLatin1Char('T')) &&
           className.endsWith(QLatin1String("Panel"));
}

// Menus are popup windows in Qt, yet they belong to the form that holds them.
bool isOtherWindow(const QObject& object) {
    const auto* widget = qobject_cast<const QWidget*>(&object);
    return widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget);
}

// Controls that Qt builds from named parts of its own (a tab bar's scroll buttons, a spin box's
// edit field); none of those parts is a component of the form.
bool isBuiltFromParts(const QObject& object) {
    static constexpr const char* classes[] = {"QAbstractButton", "QTabBar",          "QAbstractSpinBox",
                                              "QComboBox",       "QLineEdit",        "QTextEdit",
                                              "QPlainTextEdit",  "QAbstractItemView"};
    // inherits() matches derived classes too: a QSpinBox is caught by "QAbstractSpinBox".
    for (const char* className : classes) {
        if (object.inherits(className))
            return true;
    }
    return false;
}

// Embedded frames and other windows own their components and translate them themselves.
void collectOwnedComponents(const QObject& parent, std::vector<QObject*>& components) {
    for (QObject* child : parent.children()) {
        // Skips the whole subtree, not just this object.
        if (isFrame(*child) || isOtherWindow(*child))
            continue;
        // An unnamed container is not listed, but its children are still searched, so layout
        // helpers need no name. A named control built from parts is listed, then not entered.
        // Parents come before their children, which fixes the order of the keys.
        if (isComponent(*child))
            components.push_back(child);
        if (!isBuiltFromParts(*child))
            collectOwnedComponents(*child, components);
    }
}

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent. Gives null for anything that is not a page.
QTabWidget* tabWidgetOfPage(const QObject& object) {
    const auto* page = qobject_cast<const QWidget*>(&object);
    const auto* stack = page ? qobject_cast<const QStackedWidget*>(page->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// A menu's title belongs to the action that opens it, so menus and plain actions can be handled
// alike.
QAction* menuItemAction(QObject& object) {
    if (auto* menu = qobject_cast<QMenu*>(&object))
        return menu->menuAction();
    return qobject_cast<QAction*>(&object);
}

// Adds at most one caption slot. The order of the tests matters: a page may itself be a group box
// or label, yet its caption is the text on its tab, so the page test comes first. A widget of no
// listed kind gets no caption.
void addCaption(QWidget& widget, const QString& key, TTextSlots& texts) {
    if (QTabWidget* tabs = tabWidgetOfPage(widget)) {
        const int index = tabs->indexOf(&widget);
        texts.push_back(
            {key, tabs->tabText(index), [tabs, index](const QString& t) { tabs->setTabText(index, t); }});
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        // A label that shows a picture is an image: it has no caption.
        if (label->pixmap().isNull())
            texts.push_back({key, label->text(), [label](const QString& t) { label->setText(t); }});
    } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        texts.push_back({key, edit->text(), [edit](const QString& t) { edit->setText(t); }});
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        texts.push_back({key, button->text(), [button](const QString& t) { button->setText(t); }});
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        texts.push_back({key, group->title(), [group](const QString& t) { group->setTitle(t); }});
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        texts.push_back({key, combo->currentText(), [combo](const QString& t) { combo->setCurrentText(t); }});
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(&widget)) {
        texts.push_back({key, memo->toPlainText(), [memo](const QString& t) { memo->setPlainText(t); }});
    } else if (auto* richMemo = qobject_cast<QTextEdit*>(&widget)) {
        texts.push_back(
            {key, richMemo->toPlainText(), [richMemo](const QString& t) { richMemo->setPlainText(t); }});
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(&widget)) {
        texts.push_back({key, spin->text(), [spin](const QString& t) {
                             // A spin box offers no public way to set its text, so the text goes
                             // into its inner edit field; interpretText() then makes the value
                             // follow it.
                             if (auto* spinEdit = spin->findChild<QLineEdit*>()) {
                                 spinEdit->setText(t);
                                 spin->interpretText();
                             }
                         }});
    }
}

QString indexedKey(const QString& name, const char* kind, int index) {
    // The first arg() call fills the name and kind together, the second the index: "cmbMode",
    // "Item" and 2 give "cmbMode.Item[2]".
    return QStringLiteral("%1.%2[%3]").arg(name, QLatin1String(kind)).arg(index);
}

// Indexes count from 0 in the present order of the entries, so inserting or reordering entries in
// the code shifts the keys that translations use. An empty list adds nothing.
void addItems(QWidget& widget, const QString& name, TTextSlots& texts) {
    if (auto* group = qobject_cast<TRadioGroup*>(&widget)) {
        for (int i = 0; i < group->ItemCount(); ++i)
            texts.push_back({indexedKey(name, "Item", i), group->ItemText(i),
                             [group, i](const QString& t) { group->SetItemText(i, t); }});
    } else if (auto* list = qobject_cast<QListWidget*>(&widget)) {
        for (int i = 0; i < list->count(); ++i) {
            // The slot keeps the item rather than its row, so it still reaches the right entry if
            // a sorted list moves it while texts change.
            QListWidgetItem* item = list->item(i);
            texts.push_back(
                {indexedKey(name, "Item", i), item->text(), [item](const QString& t) { item->setText(t); }});
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        for (int i = 0; i < combo->count(); ++i)
            texts.push_back({indexedKey(name, "Item", i), combo->itemText(i),
                             [combo, i](const QString& t) { combo->setItemText(i, t); }});
    } else if (auto* view = qobject_cast<QTreeWidget*>(&widget)) {
        QTreeWidgetItem* header = view->headerItem();
        for (int c = 0; c < view->columnCount(); ++c)
            texts.push_back({indexedKey(name, "Column", c), header->text(c),
                             [header, c](const QString& t) { header->setText(c, t); }});
        // Only top-level items are listed, and only their first column; nested items and further
        // columns keep their texts.
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            texts.push_back({indexedKey(name, "Item", i), item->text(0),
                             [item](const QString& t) { item->setText(0, t); }});
        }
    } else if (auto* statusBar = qobject_cast<QStatusBar*>(&widget)) {
        // The status bar's panels are the labels placed on it.
        const auto panels = statusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        // The index is the label's place among the bar's direct child labels. A label with an
        // object name of its own is also listed as a component, after the bar, so its own key is
        // applied last.
        for (int i = 0; i < panels.size(); ++i) {
            QLabel* panel = panels[i];
            texts.push_back({indexedKey(name, "Item", i), panel->text(),
                             [panel](const QString& t) { panel->setText(t); }});
        }
    }
}

void addComponent(QObject& component, TTextSlots& texts) {
    const QString name = component.objectName();
    // Must come before the IsTranslatable() test, which does not accept menus or actions. Their
    // hint is the status tip, while a widget's hint is its tooltip.
    if (QAction* action = menuItemAction(component)) {
        texts.push_back(
            {name + ".Caption", action->text(), [action](const QString& t) { action->setText(t); }});
        texts.push_back(
            {name + ".Hint", action->statusTip(), [action](const QString& t) { action->setStatusTip(t); }});
        return;
    }
    if (!IsTranslatable(component))
        return;
    // The cast holds because IsTranslatable() accepts only widget classes and tab pages.
    auto& widget = static_cast<QWidget&>(component);
    addCaption(widget, name + ".Caption", texts);
    texts.push_back(
        {name + ".Hint", widget.toolTip(), [&widget](const QString& t) { widget.setToolTip(t); }});
    addItems(widget, name, texts);
}

TTextSlots windowSlots(QWidget& window, TWindowKind kind) {
    TTextSlots texts;
    // The window's own texts carry no component name. A frame has no title bar, so it gets only
    // "Hint".
    if (kind == TWindowKind::Form)
        texts.push_back(
            {"Caption", window.windowTitle(), [&window](const QString& t) { window.setWindowTitle(t); }});
    texts.push_back({"Hint", window.toolTip(), [&window](const QString& t) { window.setToolTip(t); }});
    std::vector<QObject*> components;
    collectOwnedComponents(window, components);
    for (QObject* component : components)
        addComponent(*component, texts);
    return texts;
}

void translate(const TLanguage& language, const TTextSlots& texts) {
    const std::string& section = language.CurrentSection();
    for (const TTextSlot& slot : texts) {
        // The present text goes along as the fallback for a key the file does not have.
        const QString text =
            ToWidgetText(language.Translate(section, slot.Key.toStdString(), slot.Text.toStdString()));
        // Only real changes: setting a combo box's text, for one, runs its change handlers.
        if (text != slot.Text)
            slot.Apply(text);
    }
}

void translateWindow(TLanguage& language, QWidget& window, TWindowKind kind) {
    // Set before the test for a file, so the section is right for later calls even when nothing is
    // translated. Without a file the widget tree is not walked at all.
    language.SetCurrentSection(LanguageSectionOf(window, kind));
    if (language.HasLanguageFile())
        translate(language, windowSlots(window, kind));
}

}  // namespace

void TranslateForm(TLanguage& language, QWidget& form) {
    translateWindow(language, form, TWindowKind::Form);
}

void TranslateFrame(TLanguage& language, QWidget& frame) {
    translateWindow(language, frame, TWindowKind::Frame);
}

bool IsTranslatable(const QObject& component) {
    // "QFrame" also covers labels, lists, trees and text edits, because Qt derives them from it.
    static constexpr const char* classes[] = {"QFrame",    "QGroupBox",  "QAbstractButton",  "QComboBox",
                                              "QLineEdit", "QTabWidget", "QAbstractSpinBox", "QStatusBar"};
    for (const char* className : classes) {
        if (component.inherits(className))
            return true;
    }
    // A page is often a plain QWidget, which no class above matches, but its tab has a text.
    return tabWidgetOfPage(component) != nullptr;
}

void TranslateComponent(const TLanguage& language, QObject& component) {
    // Handles this object only, not its children. If another window has been translated since, the
    // current section is that window's and must be set back first.
    TTextSlots texts;
    addComponent(component, texts);
    translate(language, texts);
}

std::string LanguageSectionOf(const QWidget& window, TWindowKind kind) {
    // A form is found by its object name, so that must be set before translation. A frame is found
    // by its class, so all instances of one class share a section.
    return kind == TWindowKind::Form ? window.objectName().toStdString() : window.metaObject()->className();
}

std::vector<TLanguageKey> LanguageKeysOf(QWidget& window, TWindowKind kind) {
    std::vector<TLanguageKey> keys;
    for (const TTextSlot& slot : windowSlots(window, kind))
        keys.push_back({slot.Key.toStdString(), slot.Text.toStdString()});
    return keys;
}
