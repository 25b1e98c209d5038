#pragma once
// Plays the user-interface thread of a device-thread run: starts the run, takes every record the
// way the main window does and collects what was posted until the thread is back in standby.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/sweep/devicethread.h"
#include "core/base/queuereceiver.h"
#include "core/document/samplingpara.h"
#include "core/base/topics.h"

// Small records and no ramps or auto ranging: quick runs that are easy to count.
inline void UseQuickSampling(TSamplingPara& para) {
    para.Samples = 1000;
    para.RampUpAct = false;
    para.RampDnAct = false;
    para.AutoRangSrc = false;
    para.AutoRangRcv = false;
}

struct UiPlay {
    bool takeRecords = true;
    // Called for every message before it is handled, so a request can be made while the
    // thread still waits for the record.
    std::function<void(const BusMessage&)> onMessage = {};
};

struct RunOutcome {
    std::vector<BusMessage> messages;
    std::vector<TScopeData> records;  // copied at every presampling and repetition notice
    std::uint8_t result = kResultNone;
    bool pendingAtEveryNotice = true;  // the thread never took back a record before we did
    bool ended = false;

    std::vector<std::uint32_t> wparams(std::uint32_t topic) const {
        std::vector<std::uint32_t> out;
        for (const BusMessage& m : messages)
            if (m.topic == topic)
                out.push_back(m.wparam);
        return out;
    }
    std::vector<std::uint32_t> states() const { return wparams(WM_THREAD_STATE); }
    // "S<state>", "R" (device ready) and "D<kind>" in the order posted.
    std::string trace() const {
        std::string out;
        for (const BusMessage& m : messages) {
            std::string item;
            if (m.topic == WM_THREAD_STATE)
                item = "S" + std::to_string(m.wparam);
            else if (m.topic == WM_DEVICE_READY)
                item = "R";
            else if (m.topic == WM_THREAD_DATA)
                item = "D" + std::to_string(m.wparam);
            if (!item.empty())
                out += (out.empty() ? "" : " ") + item;
        }
        return out;
    }
    std::vector<std::uint32_t> dataNotices() const { return wparams(WM_THREAD_DATA); }
    std::int64_t count(std::uint32_t topic, std::uint32_t wparam) const {
        const auto w = wparams(topic);
        return std::count(w.begin(), w.end(), wparam);
    }
};

// Generous: they catch hangs, never slowness.
inline constexpr std::chrono::seconds kRunLimit{120};

inline RunOutcome PlayRun(TDeviceThread& thread, QueueReceiver& bus, std::uint8_t mode,
                          const TMeasConfig* config, const UiPlay& ui = {}) {
    RunOutcome run;
    EXPECT_TRUE(thread.SetMode(mode));
    if (config) {
        EXPECT_TRUE(thread.SetConfig(*config));
    }
    thread.SetNextState(kStatePreparing);
    thread.Resume();
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!run.ended) {
        const std::vector<BusMessage> messages = bus.take(std::chrono::milliseconds(100));
        if (messages.empty() && std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the run did not return to standby";
            return run;
        }
        for (const BusMessage& m : messages) {
            run.messages.push_back(m);
            if (ui.onMessage)
                ui.onMessage(m);
            if (m.topic == WM_THREAD_DATA) {
                run.pendingAtEveryNotice = run.pendingAtEveryNotice && thread.IsDataPending();
                if (m.wparam != 3) {
                    run.records.emplace_back();
                    thread.GetScopeData(run.records.back());
                }
                if (ui.takeRecords)
                    thread.SetDataPending(false);
            }
            if (m.topic == WM_THREAD_STATE && m.wparam == kStateStandby)
                run.ended = true;
        }
    }
    EXPECT_TRUE(thread.WaitSuspended(std::chrono::duration_cast<std::chrono::milliseconds>(kRunLimit)));
    run.result = thread.GetResult();
    return run;
}
