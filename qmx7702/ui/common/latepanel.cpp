#include "ui/common/latepanel.h"

#include <QVBoxLayout>
#include <utility>

TLatePanelHost::TLatePanelHost(Build build, QWidget* parent)
    : QWidget(parent),
      build_(std::move(build)),
      receiver_(new TBusReceiver([this](const TBusMessage& message) { take({message, {}}); }, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TLatePanelHost::~TLatePanelHost() {
    // No message may reach a part that is half gone.
    receiver_->Unregister();
}

void TLatePanelHost::RegisterOnBus(bool add) {
    receiver_->SetRegistered(add);
}

void TLatePanelHost::showEvent(QShowEvent* event) {
    panel();
    QWidget::showEvent(event);
}

QWidget* TLatePanelHost::panel() {
    if (IsBuilt())
        return built_.Panel;
    built_ = build_(this);
    layout()->addWidget(built_.Panel);
    // Shown with the host, not an event later.
    if (isVisible())
        built_.Panel->show();
    // Calls made while catching up run at once, as the part now stands.
    std::vector<TPending> pending;
    pending.swap(pending_);
    for (const TPending& entry : pending)
        run(entry);
    return built_.Panel;
}

void TLatePanelHost::callPanel(std::function<void()> call) {
    take({{}, std::move(call)});
}

void TLatePanelHost::take(TPending entry) {
    if (IsBuilt())
        run(entry);
    else
        pending_.push_back(std::move(entry));
}

// The part's receivers take each message in the order the bus would have posted it to them.
void TLatePanelHost::run(const TPending& entry) {
    if (entry.Call) {
        entry.Call();
        return;
    }
    for (TBusReceiver* receiver : built_.Receivers)
        receiver->Deliver(entry.Message);
}
