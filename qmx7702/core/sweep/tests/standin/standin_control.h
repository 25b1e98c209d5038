#pragma once
// The script of the tests' stand-in instrument library and what it recorded. The stand-in exports
// every bound name; the functions the program calls answer from this script, every other one
// reports "UNSUCCESSFUL". The tests reach the state through the one function only the stand-in
// exports, StandInControl.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One entry of the device list.
struct TStandInDevice {
    std::uint32_t ProductId = 22;
    std::uint32_t OpenableTypes = 3;  // device-type bits it can be opened as: 1 oscilloscope, 2 generator
    std::uint32_t ScopeHandle = 1;
    std::uint32_t GeneratorHandle = 2;
    std::uint32_t SerialNumber = 0;
    std::uint32_t CalibrationDate = 0;  // year × 65536 + month × 256 + day
};

// How one function answers. Without a value, a setter takes the request and a getter reports what
// its setter took last (0 before).
struct TStandInAnswer {
    std::int32_t Status = 0;
    std::optional<double> Value;
};

struct TStandInScript {
    std::uint64_t Version = 0x0000000700020002;
    bool Initialized = true;  // LibIsInitialized's answer
    std::vector<TStandInDevice> Devices{TStandInDevice{}};
    std::map<std::string, TStandInAnswer> Answers;  // by function name
    bool DataReady = true;
    // The receiver sine against the source sine in the records ScpGetData2Ch delivers.
    double ReceiverGain = 0.1;
    double ReceiverPhase = -0.25;  // radians
};

struct TStandInRecord {
    std::int32_t LibInitCalls = 0;
    std::int32_t LibExitCalls = 0;
    std::vector<std::uint32_t> OpenHandles;
    std::vector<std::uint32_t> ClosedHandles;  // DevClose, in order
    std::vector<std::uint32_t> RemovedHandles;
    std::int32_t RemovedNotifyWindow = 0;       // the last LstSetMessageDeviceRemoved
    std::map<std::string, double> Settings;     // what the setters took, by setting and channel
};

struct TStandInState {
    std::mutex Mutex;  // guards Script and Record; the stand-in's functions hold it while they run
    TStandInScript Script;
    TStandInRecord Record;
    // Unplugs device entry i: its handles report removal, and {2364, device types, serial number}
    // goes to the removal window as one 12-byte datagram.
    void (*Unplug)(std::size_t entry) = nullptr;
};

extern "C" TStandInState* StandInControl();
