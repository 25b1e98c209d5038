#pragma once
// A group box whose radio buttons are a list of texts chosen by index, as the forms' option groups
// are laid out. The buttons are parts of the group, not components of the form: they carry no
// object name, and the group's items are translated through the group.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    int ItemCount() const;
    QString ItemText(int index) const;
    void SetItemText(int index, const QString& text);

    // -1 when no button is checked.
    int ItemIndex() const;
    void SetItemIndex(int index);

  signals:
    // Only for a click by the person, not for SetItemIndex.
    void ItemClicked(int index);

  private:
    QButtonGroup* buttons_;
    QVBoxLayout* layout_;
};
