#pragma once
// Verification base of the generators: the value a requested setting would take, from the
// capability record alone. Models replace the quantisers they know better.
#include "hardware/generatorinfo.h"
#include "hardware/hardwareverify.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareGeneratorVerify : public AbstractHardwareVerify {
  public:
    explicit AbstractHardwareGeneratorVerify(const GeneratorInfo* info, std::uint32_t typeCode = 0)
        : AbstractHardwareVerify(typeCode), info_(info) {}

    std::uint32_t getVersion() const override { return AbstractHardwareVerify::getVersion() + 1; }

    // 0 for any type but pulse; both edges together fit into the shorter part of the period.
    virtual double verifyEdgeTime(double edgeTime, std::uint32_t signalType, double frequency,
                                  double symmetry, double width, double otherEdgeTime) const;
    virtual double verifyAmplitude(double amplitude, std::uint32_t signalType, bool autoRanging,
                                   std::uint32_t rangeIndex, double offset) const;
    // 0 for a frequency mode or signal type the record has no limits for (frequency mode 2: none).
    virtual double verifyFrequency(double frequency, std::uint32_t frequencyMode, std::uint32_t signalType,
                                   std::uint64_t dataLength, double width) const;
    virtual double verifyOffset(double offset, std::uint32_t signalType, double amplitude) const;
    virtual double verifyPhase(double phase, std::uint32_t signalType) const;
    virtual double verifySymmetry(double symmetry, std::uint32_t signalType) const;
    virtual double verifyWidth(double width, std::uint32_t signalType, double frequency) const;
    virtual double verifyLeadingEdgeTime(double edgeTime, std::uint32_t signalType, double frequency,
                                         double symmetry, double width, double trailingEdgeTime) const;
    virtual double verifyTrailingEdgeTime(double edgeTime, std::uint32_t signalType, double frequency,
                                          double symmetry, double width, double leadingEdgeTime) const;
    virtual std::uint64_t verifyDataLength(std::uint64_t length, std::uint32_t signalType) const;
    // The segment count that divides the data length evenly and lies nearest to the request.
    virtual std::uint64_t verifyBurstSegmentCount(std::uint64_t count, std::uint32_t signalType,
                                                  std::uint32_t frequencyMode, double frequency,
                                                  std::uint64_t dataLength) const;

    const GeneratorInfo& info() const { return *info_; }

  private:
    const GeneratorInfo* info_;
};

}  // namespace Marlix
