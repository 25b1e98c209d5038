/*
 * Wraps a button group and a vertical layout so that a radio button's id equals its position in
 * the list. Reads and writes by index therefore go through the group's ids, and the group's click
 * signal is forwarded unchanged as the item index.
 */
#include "ui/common/radiogroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), layout_(new QVBoxLayout(this)) {
    connect(buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemClicked);
}

void TRadioGroup::SetItems(const QStringList& items) {
    // The loop runs over a returned copy of the list, so removing and deleting buttons does not
    // disturb it.
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        layout_->addWidget(button);
        buttons_->addButton(button, i);
    }
}

int TRadioGroup::ItemCount() const {
    return static_cast<int>(buttons_->buttons().size());
}

QString TRadioGroup::ItemText(int index) const {
    const QAbstractButton* button = buttons_->button(index);
    return button ? button->text() : QString();
}

void TRadioGroup::SetItemText(int index, const QString& text) {
    if (QAbstractButton* button = buttons_->button(index))
        button->setText(text);
}

int TRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    // An index without a button, such as -1, falls through and clears the selection.
    if (QAbstractButton* button = buttons_->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its checked button directly.
    if (QAbstractButton* checked = buttons_->checkedButton()) {
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
}
