#pragma once
// The VK8 of the shipped vk8.ini opened through the C interface, for its own device requests: the
// emulator's board and controller held to see what the requests did.
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/emulatedfx3.h"
#include "emulator/vk8/vk8board.h"
#include "scenarioapi.h"

namespace modelapi {

class Vk8DeviceIo : public ScenarioApi {
  protected:
    void SetUp() override {
        board = plug<Emulator::Vk8Board>(Marlix::Testing::shippedScenario("vk8.ini"));
        ASSERT_NE(board, nullptr);
        controller = std::dynamic_pointer_cast<Emulator::EmulatedFx3>(served->bus->devices().at(0)->controller());
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    // The request's status: 0 for success, else the library's last status.
    int32_t io(uint32_t id, const std::vector<uint8_t>& input, void* output, uint32_t* outputLength) {
        const uint8_t done = ObjIO(scope, id, input.empty() ? nullptr : input.data(),
                                   static_cast<uint32_t>(input.size()), output, outputLength);
        return done != 0 ? 0 : LibGetLastStatus();
    }

    std::shared_ptr<Emulator::Vk8Board> board;
    std::shared_ptr<Emulator::EmulatedFx3> controller;
};

}  // namespace modelapi
