#pragma once
// A main window under test: the language, scripted dialogs, a queue on the bus for what the
// window broadcasts, and event processing with a watchdog.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "ui/main/mainwin.h"
#include "ui/tests/support/scripted_dialogs.h"

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        Lang = std::make_unique<TLanguage>();
        ApplicationPage = 0;
        RegisterWindow(&bus, true);
    }
    void TearDown() override {
        window.reset();
        RegisterWindow(&bus, false);
        QApplication::processEvents();
    }

    TMainWin& create(const std::vector<std::string>& parameters = {"/sim"}) {
        window = std::make_unique<TMainWin>(parameters);
        return *window;
    }
    // Shows the window and lets its first show run, and what that broadcast.
    void show() {
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->FirstShowDone(); }));
        QApplication::processEvents();  // WM_SYSTEM_STATE (1) reaches the window too
    }
    // Processes events until the condition holds; false after the watchdog's 20 s.
    static bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Delivers a topic to the main window alone and handles it.
    void deliver(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam) {
        PostToWindow(window->Receiver, topic, wparam, lparam);
        QApplication::processEvents();
    }
    std::vector<BusMessage> broadcast(std::uint32_t topic) {
        std::vector<BusMessage> found;
        for (const BusMessage& message : bus.take())
            if (message.topic == topic)
                found.push_back(message);
        return found;
    }
    std::vector<std::string> messages() const {
        return dialogs.Messages();
    }

    ScriptedDialogs dialogs;
    QueueReceiver bus;
    std::unique_ptr<TMainWin> window;
};
