#pragma once
// Software trigger evaluators of the block mode emulated over streaming. Each scans signed 16-bit
// codes block by block and keeps its state in between, so a condition that spans a block boundary
// is found without looking back.
#include <cstdint>
#include <memory>

namespace Marlix {

class AbstractVirtualBlockModeTrigger {
  public:
    virtual ~AbstractVirtualBlockModeTrigger() = default;
    // True when the trigger sample lies in this block, its index then in index (untouched otherwise).
    virtual bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) = 0;
};

// Armed by a sample at or below the reset level, fires on the first sample at or above the trigger level.
class VirtualBlockModeTriggerRisingEdge final : public AbstractVirtualBlockModeTrigger {
  public:
    VirtualBlockModeTriggerRisingEdge(std::int16_t resetLevel, std::int16_t triggerLevel)
        : resetLevel_(resetLevel), triggerLevel_(triggerLevel) {}
    bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) override;
    std::int16_t resetLevel() const { return resetLevel_; }
    std::int16_t triggerLevel() const { return triggerLevel_; }

  private:
    std::int16_t resetLevel_;
    std::int16_t triggerLevel_;
    std::uint32_t state_ = 0;  // 0 nothing seen, 1 above the reset level, 2 below it, 3 armed
};

// The mirror image of the rising edge.
class VirtualBlockModeTriggerFallingEdge final : public AbstractVirtualBlockModeTrigger {
  public:
    VirtualBlockModeTriggerFallingEdge(std::int16_t resetLevel, std::int16_t triggerLevel)
        : resetLevel_(resetLevel), triggerLevel_(triggerLevel) {}
    bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) override;
    std::int16_t resetLevel() const { return resetLevel_; }
    std::int16_t triggerLevel() const { return triggerLevel_; }

  private:
    std::int16_t resetLevel_;
    std::int16_t triggerLevel_;
    std::uint32_t state_ = 0;  // 0 nothing seen, 1 below the reset level, 2 above it, 3 armed
};

// Levels of the window kinds; lower <= upper.
struct VirtualBlockModeWindow {
    std::int16_t lower = 0;
    std::int16_t upper = 0;
};

// Fires on the first sample inside the window, or on one that jumps across it.
class VirtualBlockModeTriggerInsideWindow final : public AbstractVirtualBlockModeTrigger {
  public:
    explicit VirtualBlockModeTriggerInsideWindow(VirtualBlockModeWindow window) : window_(window) {}
    bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) override;
    VirtualBlockModeWindow window() const { return window_; }

  private:
    VirtualBlockModeWindow window_;
    std::uint32_t state_ = 0;  // 0 nothing seen, 1 below, 2 above
};

class VirtualBlockModeTriggerOutsideWindow final : public AbstractVirtualBlockModeTrigger {
  public:
    explicit VirtualBlockModeTriggerOutsideWindow(VirtualBlockModeWindow window) : window_(window) {}
    bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) override;
    VirtualBlockModeWindow window() const { return window_; }

  private:
    VirtualBlockModeWindow window_;
};

// Fires on the (duration + 1)-th consecutive sample inside the window.
class VirtualBlockModeTriggerInsideWindowLongerThan final : public AbstractVirtualBlockModeTrigger {
  public:
    VirtualBlockModeTriggerInsideWindowLongerThan(VirtualBlockModeWindow window, std::uint32_t duration)
        : window_(window), duration_(duration) {}
    bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) override;
    VirtualBlockModeWindow window() const { return window_; }
    std::uint32_t duration() const { return duration_; }

  private:
    VirtualBlockModeWindow window_;
    std::uint32_t state_ = 0;  // 0 nothing seen, 1 inside, 2 outside
    std::uint32_t duration_;
    std::uint32_t runCount_ = 0;
};

// Fires on the (duration + 1)-th consecutive sample on one side outside the window; crossing from
// one side to the other starts a new run.
class VirtualBlockModeTriggerOutsideWindowLongerThan final : public AbstractVirtualBlockModeTrigger {
  public:
    VirtualBlockModeTriggerOutsideWindowLongerThan(VirtualBlockModeWindow window, std::uint32_t duration)
        : window_(window), duration_(duration) {}
    bool evaluate(const std::int16_t* samples, std::uint32_t count, std::uint32_t& index) override;
    VirtualBlockModeWindow window() const { return window_; }
    std::uint32_t duration() const { return duration_; }

  private:
    VirtualBlockModeWindow window_;
    std::uint32_t state_ = 0;  // 0 nothing seen, 1 inside, 2 below, 3 above
    std::uint32_t duration_;
    std::uint32_t runCount_ = 0;
};

// A channel's trigger settings as the emulation keeps them: levels and hysteresis as fractions of
// the channel's raw code span, times in seconds.
struct VirtualBlockModeTriggerSettings {
    std::uint32_t kind = 0;  // 0 rising, 1 falling, 2 inside window, 3 outside window
    double levels[2] = {0.0, 0.0};
    double hystereses[2] = {0.0, 0.0};
    std::uint32_t condition = 0;  // 2: longer than
    double times[2] = {0.0, 0.0};
};

// The evaluator for a channel whose raw codes run from rawMin to rawMax. Throws std::runtime_error
// "Trigger kind not supported!" for a kind above 3.
std::unique_ptr<AbstractVirtualBlockModeTrigger> makeVirtualBlockModeTrigger(
    const VirtualBlockModeTriggerSettings& settings, std::int16_t rawMin, std::int16_t rawMax,
    double sampleFrequency);

}  // namespace Marlix
