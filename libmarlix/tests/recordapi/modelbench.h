#pragma once
// Every emulated oscilloscope model on a scenario the test writes itself, reached only through the
// exported functions: the library finds it with its own product table. Each model's inputs sit at
// the terminal and at the output node of a circuit of the test's own; a model without a generator
// of its own is driven by the scenario's source, which the test retunes on the emulator's side, the
// VK7 by its own generator through the C interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulatedscenario.h"
#include "emulator/lq930/scenariolq930.h"
#include "emulator/rn4/scenariorn4.h"
#include "emulator/scenario.h"
#include "emulator/vk1/scenariovk1.h"
#include "emulator/vk2/scenariovk2.h"
#include "emulator/vk8/vk8board.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "sinefit.h"

namespace recordapi {

namespace Emulator = Marlix::Emulator;
using Complex = std::complex<double>;

// The exported functions take enumerations as single-bit masks.
using modelapi::kBlock;
using modelapi::kDcVolts;
using modelapi::kStream;
constexpr uint32_t kSine = 1u << 0;
constexpr double kSourceVolts = 1.5;
constexpr double kSourceOhms = 50.0;

struct Model {
    const char* name;
    std::string section;      // the scenario's instrument keys but for circuit and wiring
    std::string inputs;       // the wiring keys: terminal and output
    int terminal;             // channel at the terminal; -1: the model has one input only
    int output;               // channel at the output node
    double inputOhms;         // each input's load on its node
    bool ownGenerator;        // the VK7: driven by its generator, not by the scenario's source
};

inline std::vector<Model> allModels() {
    const std::string common = "FirmwareVersion=2.2.12.0\nNoiseRms=100e-6\nNoiseSeed=1\n";
    return {
        {"VK7",
         "[Instrument VK7]\nProductId=0x1B\nSerialNumber=27001\nModel=VK7\nEepromSerialNumber=27001\n"
         "EepromVariant=Valid\n" + common,
         "ReceiverNode=out\n", 1, 0, 1e6, true},
        {"VK1",
         "[Instrument VK1]\nProductId=0x09\nSerialNumber=13001\nModel=VK1\nEepromSerialNumber=13001\nVk1Type=8\n"
         "HighestSampleFrequency=50e6\nResistanceVariant=2\n" + common,
         "Input1=out\nInput2=terminal\n", 1, 0, 1e6, false},
        {"VK2",
         "[Instrument VK2]\nProductId=0x0B\nSerialNumber=15001\nModel=VK2\nEepromSerialNumber=15001\nVendorId=2\n"
         "OffsetType=2\nMaxSampleFrequency=50e6\nResistanceItems=1\nExternalReference=100e6\n" + common,
         "Input1=terminal\nInput2=out\nInput3=open\nInput4=open\n", 0, 1, 1e6, false},
        {"VK2D",
         "[Instrument VK2D]\nProductId=0x0F\nSerialNumber=20001\nModel=VK2D\nEepromSerialNumber=20001\nVendorId=1\n"
         "OffsetType=1\nMaxSampleFrequency=50e6\nResistanceItems=1\nExternalReference=100e6\n" + common,
         "Input1=terminal\nInput2=out\nInput3=open\nInput4=open\n", 0, 1, 2e6, false},
        {"RN4",
         "[Instrument RN4]\nProductId=0x13\nSerialNumber=18001\nModel=RN4\nEepromSerialNumber=18001\n"
         "EepromVariant=Valid\nFirmwareVersion=2.2.16.0\nNoiseRms=100e-6\nNoiseSeed=1\n",
         "Input1=out\n", -1, 0, 2.1e6, false},
        {"LQ930",
         "[Instrument LQ930]\nProductId=0x40\nSerialNumber=19001\nModel=LQ930\nEepromSerialNumber=19001\n"
         "EepromVariant=Valid\nFirmwareVersion=2.2.16.0\nNoiseRms=100e-6\nNoiseSeed=1\n",
         "Input1=out\n", -1, 0, 1e6, false},
        {"VK8",
         "[Instrument VK8]\nProductId=0x21\nSerialNumber=25001\nPacketSize=1024\nFirmwareVersion=1.1.3.0\n"
         "Model=VK8\nEepromSerialNumber=25001\nNoiseRms=100e-6\nNoiseSeed=1\n",
         "Input1=terminal\nInput2=out\nInput3=open\nInput4=open\n", 0, 1, 2e6, false},
    };
}

// The scenario of one model: its keys, the circuit and its wiring, the source for a model without
// a generator.
inline Emulator::Scenario scenarioOf(const Model& model, const std::string& circuit, double hertz) {
    std::string text = "[Bus]\nUpperCasePaths=0\n\n" + model.section + "Circuit=" + circuit + "\n" + model.inputs;
    if (!model.ownGenerator)
        text += "SourceWave=sine\nSourceAmplitude=" + std::to_string(kSourceVolts) +
                "\nSourceFrequency=" + std::to_string(hertz) + "\nSourceOhms=" + std::to_string(kSourceOhms) + "\n";
    std::string error;
    auto scenario = Emulator::parseScenario(text, error);
    if (!scenario)
        throw std::runtime_error(model.name + std::string(": ") + error);
    return *scenario;
}

class ModelBench : public modelapi::ScenarioApi {
  protected:
    void TearDown() override { unplugAll(); }

    void unplugAll() {
        if (generator != 0) {
            GenSetOutputOn(generator, 0);
            ObjClose(generator);
        }
        generator = 0;
        unplug();
        model = nullptr;
    }

    // Plugs the model on the circuit, opens its oscilloscope (and the VK7's generator, playing
    // the source's sine) and enables the channels it is wired with.
    void plug(const Model& m, const std::string& circuit, double hertz) {
        unplugAll();
        model = &m;
        served = std::make_unique<Marlix::Testing::ServedScenario>(scenarioOf(m, circuit, hertz));
        ASSERT_EQ(served->plugged.size(), 1u);
        LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), 1u) << m.name;
        ASSERT_NE(openOscilloscope(), 0u) << m.name;
        if (m.ownGenerator) {
            generator = LstOpenGenerator(MARLIX_IDKIND_INDEX, 0);
            ASSERT_NE(generator, 0u) << LibGetLastStatusStr();
            GenSetSignalType(generator, kSine);
            GenSetAmplitude(generator, kSourceVolts);
            GenSetFrequency(generator, hertz);
            GenSetOutputOn(generator, 1);
            ASSERT_EQ(GenStart(generator), 1) << LibGetLastStatusStr();
        }
        const uint16_t channels = ScpGetChannelCount(scope);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const bool wired = ch == m.output || ch == m.terminal;
            ScpChSetEnabled(scope, ch, wired ? 1 : 0);
            if (wired)
                ScpChSetCoupling(scope, ch, kDcVolts);
            ScpChTrSetEnabled(scope, ch, 0);
        }
    }

    // The source's frequency as it plays: the generator's own, or the scenario's source retuned.
    double tune(double hertz) {
        if (model->ownGenerator) {
            GenSetFrequency(generator, hertz);
            return GenGetFrequency(generator);
        }
        Emulator::ScenarioSource source;
        source.amplitude = kSourceVolts;
        source.frequencyHz = hertz;
        source.sourceOhms = kSourceOhms;
        pathOf().setSource(source);
        return hertz;
    }

    Emulator::AnaloguePath& pathOf() {
        const auto& behind = served->plugged.at(0);
        if (auto vk1 = std::dynamic_pointer_cast<Emulator::ScenarioVk1>(behind))
            return vk1->path();
        if (auto vk2 = std::dynamic_pointer_cast<Emulator::ScenarioVk2>(behind))
            return vk2->path();
        if (auto rn4 = std::dynamic_pointer_cast<Emulator::ScenarioRn4>(behind))
            return rn4->path();
        if (auto lq930 = std::dynamic_pointer_cast<Emulator::ScenarioLq930>(behind))
            return lq930->path();
        if (auto vk8 = std::dynamic_pointer_cast<Emulator::Vk8Board>(behind))
            return vk8->path();
        throw std::runtime_error("no scenario source on this model");
    }

    // The records of the channels asked for, in the order asked; empty when the fetch falls short.
    std::vector<std::vector<float>> fetch(const std::vector<int>& channels, uint64_t length) {
        const uint16_t count = ScpGetChannelCount(scope);
        std::vector<std::vector<float>> records(channels.size(), std::vector<float>(length));
        std::vector<float*> buffers(count, nullptr);
        for (std::size_t i = 0; i < channels.size(); ++i)
            buffers[static_cast<std::size_t>(channels[i])] = records[i].data();
        if (ScpGetData(scope, buffers.data(), count, 0, length) != length)
            return {};
        return records;
    }

    const Model* model = nullptr;
    uint32_t generator = 0;
};

inline double decibels(Complex ratio) {
    return 20.0 * std::log10(std::abs(ratio));
}
inline double degrees(Complex ratio) {
    return std::arg(ratio) * 180.0 / std::numbers::pi;
}

}  // namespace recordapi
