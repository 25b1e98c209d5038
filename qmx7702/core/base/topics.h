#pragma once
// Topic numbers of the program's message bus. They keep the window-message numbers the
// program has always used, counted from WM_USER.
#include <cstdint>

constexpr uint32_t WM_USER = 1024;

constexpr uint32_t WM_SYSTEM_STATE = WM_USER + 100;
constexpr uint32_t WM_SWITCH_PAGE = WM_USER + 110;
constexpr uint32_t WM_PAGE_CHANGED = WM_USER + 115;
constexpr uint32_t WM_LIBRARY_ERROR = WM_USER + 120;
constexpr uint32_t WM_TEST_COMMAND = WM_USER + 130;
constexpr uint32_t WM_ANALYSIS_COMMAND = WM_USER + 140;
constexpr uint32_t WM_MEASURE_CONTROL = WM_USER + 150;
constexpr uint32_t WM_ANALYSIS_CONTROL = WM_USER + 160;
constexpr uint32_t WM_TEST_CHANGED = WM_USER + 170;
constexpr uint32_t WM_ANALYSIS_CHANGED = WM_USER + 180;
constexpr uint32_t WM_DEVICE_READY = WM_USER + 190;
constexpr uint32_t WM_THREAD_STATE = WM_USER + 200;
constexpr uint32_t WM_MEAS_TAB_CHANGED = WM_USER + 210;
constexpr uint32_t WM_ANA_TAB_CHANGED = WM_USER + 220;
constexpr uint32_t WM_ANALYSIS_TOOL = WM_USER + 230;
constexpr uint32_t WM_CHART_COLOR = WM_USER + 240;
constexpr uint32_t WM_THREAD_DATA = WM_USER + 250;
constexpr uint32_t WM_POINT_DATA = WM_USER + 260;
constexpr uint32_t WM_RUN_DONE = WM_USER + 270;
constexpr uint32_t WM_MEAS_RECORD = WM_USER + 280;

// Not a bus topic: the instrument library posts it to the main window alone.
constexpr uint32_t WM_DEVICE_REMOVED = 2364;
