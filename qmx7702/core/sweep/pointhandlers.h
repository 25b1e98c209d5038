#pragma once
// The main window's part of a sweep, free of any toolkit: it follows the device thread's state,
// copies each handed-over record, drives the transform through the steps of WM_POINT_DATA, stores
// finished points through the data processing and releases the device thread after each step.
// The main window (and the headless sweep runner) feeds it the bus messages it receives, in the
// user-interface thread.
#include <cstdint>

#include "core/sweep/scopedata.h"

class TSweepMessageHandler {
  public:
    // Dispatches WM_THREAD_STATE, WM_THREAD_DATA and WM_POINT_DATA; other topics are ignored.
    void HandleMessage(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam);

    // Keeps the new state (wparam) and the run mode (lparam).
    void WMThreadState(std::uint32_t wparam, std::uint32_t lparam);
    // 1, 2: copies the device thread's record into ScopeData and posts WM_POINT_DATA with the
    // same sub-command; 3: posts WM_POINT_DATA 3.
    void WMThreadData(std::uint32_t wparam);
    // 1: presampling amplitudes; 2: one repetition (then posts 4); 3: the point's means (then
    // posts 5); 5: stores the point by the run mode. 1, 2 and 5 then clear the data-pending flag;
    // 3 leaves it set, so the thread waits until the point has been stored.
    void WMPointData(std::uint32_t wparam);
    // Hands the point's smaller mean amplitude back to the device thread for its averaging rule;
    // a value that is not a positive number leaves the thread's previous one.
    void PassMinAmplitude();

    std::uint8_t GetRunMode() const { return runMode_; }
    std::uint8_t GetThreadState() const { return threadState_; }

  private:
    std::uint8_t runMode_ = 0;
    std::uint8_t threadState_ = 0;
};

// The copy of the device thread's last record that the transform reads.
extern TScopeData ScopeData;
