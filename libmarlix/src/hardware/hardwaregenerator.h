#pragma once
// The contract between the generator front object and the generator hardware. The front object
// keeps every setting in its settings block and tells the hardware about each change through one hook.
#include "hardware/generatorinfo.h"
#include "hardware/hardware.h"
#include "hardware/hardwaregeneratorverify.h"

#include <atomic>
#include <cstdint>

namespace Marlix {

struct GeneratorSettings;
struct TriggerOutputSettings;  // {enabled, event index} of one trigger output

class AbstractHardwareGenerator : public virtual AbstractHardware {
  public:
    const GeneratorInfo& getGeneratorInfo() const { return info_; }
    AbstractHardwareGeneratorVerify* getGeneratorVerify() const {
        return static_cast<AbstractHardwareGeneratorVerify*>(getVerify());
    }
    // False while the instrument streams: then the generator may not be configured or started.
    virtual bool isControllable() const { return controllable_.load(); }
    // Only a change raises the controllable-changed event, on the calling thread.
    void setControllable(bool controllable);

    virtual void notifyBurstCompleted();
    // Throws std::runtime_error "Not supported".
    virtual void deviceOperation(GeneratorSettings* settings, bool* running, bool* burstActive);
    // The range chosen under amplitude auto ranging.
    virtual std::uint32_t getAmplitudeRangeIndex();
    // Status code s of a running generator; 4 stands for none.
    virtual std::uint32_t getStatus();
    // Failures leave by exception.
    virtual void start(const GeneratorSettings* settings) = 0;
    virtual void stop(const GeneratorSettings* settings) = 0;
    // Called after the front object stored a change; the base ignores them.
    virtual void onOutputOnChanged(const GeneratorSettings* settings);
    virtual void onOutputInvertChanged(const GeneratorSettings* settings);
    virtual void onSignalTypeChanged(const GeneratorSettings* settings);
    virtual void onAmplitudeChanged(const GeneratorSettings* settings);  // also range and auto ranging
    virtual void onFrequencyChanged(const GeneratorSettings* settings);  // also frequency mode
    virtual void onOffsetChanged(const GeneratorSettings* settings);
    virtual void onPhaseChanged(const GeneratorSettings* settings);
    virtual void onSymmetryChanged(const GeneratorSettings* settings);
    virtual void onWidthChanged(const GeneratorSettings* settings);
    virtual void onLeadingEdgeTimeChanged(const GeneratorSettings* settings);
    virtual void onTrailingEdgeTimeChanged(const GeneratorSettings* settings);
    virtual void onDataChanged(const GeneratorSettings* settings);
    virtual void onTriggerOutputChanged(std::uint32_t outputId, const TriggerOutputSettings* output);
    // Fires the output by hand; false when the hardware cannot.
    virtual bool triggerOutput(std::uint32_t outputId);

  protected:
    AbstractHardwareGenerator();
    ~AbstractHardwareGenerator() override;

    GeneratorInfo& generatorInfo() { return info_; }
    void installVerify(AbstractHardwareGeneratorVerify* verify) { AbstractHardware::installVerify(verify); }

  private:
    // Written by the thread that starts or stops a stream, read by callers' threads.
    std::atomic<bool> controllable_{true};
    GeneratorInfo info_;
};

}  // namespace Marlix
