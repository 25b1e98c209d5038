/*
 * Keeps a queue of expected dialogs behind an event filter on the whole application. Click and
 * Answer append steps, eventFilter notices modal windows as they are shown, and respond runs the
 * front step. Steps must be scripted in the order the dialogs appear, and before the call that
 * opens them, because exec does not return until the dialog closes.
 */
#include "ui/tests/support/auto_responder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

void closeUnanswered(QWidget& dialog) {
    if (auto* modal = qobject_cast<QDialog*>(&dialog))
        modal->reject();
    else
        dialog.close();
}

}  // namespace

AutoResponder::AutoResponder() {
    qApp->installEventFilter(this);
}

AutoResponder::~AutoResponder() {
    qApp->removeEventFilter(this);
    for (const Step& step : script_)
        ADD_FAILURE() << "the dialog \"" << step.DialogName.toStdString() << "\" never appeared";
}

void AutoResponder::Click(const QString& dialogName, const QString& buttonName) {
    // The name is captured by value, since the action runs long after Click has returned.
    Answer(dialogName, [buttonName](QWidget& dialog) {
        auto* button = dialog.findChild<QAbstractButton*>(buttonName);
        if (!button) {
            ADD_FAILURE() << "no button \"" << buttonName.toStdString() << "\" on \""
                          << dialog.objectName().toStdString() << "\"";
            closeUnanswered(dialog);
            return;
        }
        button->click();
    });
}

void AutoResponder::Answer(const QString& dialogName, Action action) {
    script_.push_back({dialogName, std::move(action)});
}

bool AutoResponder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Answered from the dialog's own event loop, once it runs.
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, this, [this, dialog = QPointer<QWidget>(widget)] { respond(dialog); });
    }
    return QObject::eventFilter(watched, event);
}

void AutoResponder::respond(QWidget* dialog) {
    // The dialog may have been closed or deleted before the timer fired. The QPointer then yields
    // null.
    if (!dialog || !dialog->isVisible())
        return;
    if (script_.empty() || script_.front().DialogName != dialog->objectName()) {
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->objectName().toStdString() << "\"";
        closeUnanswered(*dialog);
        return;
    }
    // Taken off the queue before it runs: the action may open another dialog, whose answer has to
    // be at the front by then.
    const Step step = std::move(script_.front());
    script_.pop_front();
    answered_.append(step.DialogName);
    step.Run(*dialog);
}
