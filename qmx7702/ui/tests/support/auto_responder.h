#pragma once
// Answers the program's own modal dialogs in tests, inside their nested event loops
// (QDialog::exec, QMessageBox::exec): when a modal window is shown, the next scripted answer is
// checked against the window's object name and run from the event loop that window runs.
// A modal window that nothing was scripted for fails the test and is rejected, so that no test
// hangs on it; answers left unused fail the test when the responder dies.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

class QWidget;

class AutoResponder final : public QObject {
    Q_OBJECT
  public:
    using Action = std::function<void(QWidget& dialog)>;

    AutoResponder();
    ~AutoResponder() override;

    // Clicks the dialog's button with the given object name.
    void Click(const QString& dialogName, const QString& buttonName);
    // Runs an action on the dialog, which must close it (accept, reject or a click).
    void Answer(const QString& dialogName, Action action);

    // Object names of the dialogs answered so far, in order.
    const QStringList& Answered() const { return answered_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void respond(QWidget* dialog);

    struct Step {
        QString DialogName;
        Action Run;
    };
    std::deque<Step> script_;
    QStringList answered_;
};
