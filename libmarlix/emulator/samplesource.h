#pragma once
// The analogue side of one input: the value at each sample time, counted on the instrument's clock
// (on the chain clock for a chained instrument). A measuring instrument turns the
// values into codes through its input stage; the models' sources carry physics (a generator's
// output through a network), the generic instrument's give exactly known codes.
#include <cstdint>
#include <memory>
#include <vector>

namespace Marlix::Emulator {

class SampleSource {
  public:
    virtual ~SampleSource() = default;
    // Sample `sample` of the acquisition, taken at sample / sampleFrequency seconds.
    virtual double valueAt(uint64_t sample, double sampleFrequency) const = 0;
};

// (sample + offset) modulo 65536. On chained instruments it is the chain ramp: they pass the samples
// of the chain clock, so records taken at the same moments hold the same codes.
class RampSource : public SampleSource {
  public:
    explicit RampSource(uint64_t offset = 0) : offset_(offset) {}
    double valueAt(uint64_t sample, double sampleFrequency) const override;

  private:
    const uint64_t offset_;
};

// 32768 + amplitude x sin(2 pi sample / period).
class SineSource : public SampleSource {
  public:
    SineSource(double amplitude, double periodSamples) : amplitude_(amplitude), period_(periodSamples) {}
    double valueAt(uint64_t sample, double sampleFrequency) const override;

  private:
    const double amplitude_;
    const double period_;
};

class ConstantSource : public SampleSource {
  public:
    explicit ConstantSource(double value) : value_(value) {}
    double valueAt(uint64_t, double) const override { return value_; }

  private:
    const double value_;
};

// Plays the given 16-bit words in order (a signed code as its two's-complement word), then starts
// over or holds the last one; an empty list plays 0.
class CodeListSource : public SampleSource {
  public:
    enum class AtEnd { repeat, holdLast };
    CodeListSource(std::vector<uint16_t> words, AtEnd atEnd) : words_(std::move(words)), atEnd_(atEnd) {}
    double valueAt(uint64_t sample, double sampleFrequency) const override;

  private:
    const std::vector<uint16_t> words_;
    const AtEnd atEnd_;
};

}  // namespace Marlix::Emulator
