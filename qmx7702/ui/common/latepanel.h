#pragma once
// A part of a window that is built when it is first shown (or first asked for) rather than with
// its window, so that start-up pays only for what it shows. Until then it holds the part's place
// on the message bus and keeps, in order, the messages that reach it and the calls its window
// makes on the part; once built, the part takes all of them before anything later, so it shows
// exactly what it would have shown had it been built at once.
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/common/busreceiver.h"

class TLatePanelHost : public QWidget {
    Q_OBJECT
  public:
    // The built part and its bus receivers in bus order, none of them registered.
    struct TBuilt {
        QWidget* Panel = nullptr;
        std::vector<TBusReceiver*> Receivers;
    };
    using Build = std::function<TBuilt(QWidget* parent)>;

    TLatePanelHost(Build build, QWidget* parent);
    ~TLatePanelHost() override;

    // Joins the bus (at its end) or leaves it, for the part built or not.
    void RegisterOnBus(bool add);
    bool IsBuilt() const { return built_.Panel != nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;
    QWidget* panel();
    // Runs at once on a built part, else in its turn once the part is built.
    void callPanel(std::function<void()> call);

  private:
    // A message for the part's receivers, or a call when Call is set.
    struct TPending {
        TBusMessage Message;
        std::function<void()> Call;
    };

    // Runs the entry on a built part, else keeps it for the part's build.
    void take(TPending entry);
    void run(const TPending& entry);

    Build build_;
    TBuilt built_;
    TBusReceiver* receiver_;
    std::vector<TPending> pending_;
};

template <typename TPanel>
class TLatePanel final : public TLatePanelHost {
  public:
    using TLatePanelHost::TLatePanelHost;

    // Builds the part when it is not yet built.
    TPanel& Panel() { return *static_cast<TPanel*>(panel()); }
    void Call(std::function<void(TPanel&)> call) {
        callPanel([this, call = std::move(call)] { call(Panel()); });
    }
};
