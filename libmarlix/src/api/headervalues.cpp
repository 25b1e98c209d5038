// The named values of libmarlix.h and the library's own numbering are one: a change on either side
// that the other does not follow fails the build. Enumerations cross as the bit of their index.
#include "api/copyout.h"
#include "api/scopecall.h"
#include "base/samplescaling.h"
#include "core/devicelistitem.h"
#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"
#include "core/triggeroutputs.h"
#include "hardware/generatorinfo.h"
#include "hardware/hardware.h"
#include "hardware/oscilloscopeinfo.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// True for a value with exactly one bit set, at an index below bound. With bound 3, the value 4
// passes (4 & 3 is 0, and 4 < 8), 6 fails because 6 & 5 leaves 4, and 8 fails because it is not
// below 8.
template <class Bit>
constexpr bool isBitBelow(Bit bit, uint32_t bound) {
    // Widened first, so 32-bit and 64-bit constants go through the same unsigned arithmetic.
    const auto value = static_cast<uint64_t>(bit);
    // Zero needs its own test, since 0 & (0 - 1) is 0 and would pass as a single bit. bound must
    // stay below 64, or the shift is no constant expression.
    return value != 0 && (value & (value - 1)) == 0 && value < (uint64_t{1} << bound);
}

// Equality with a shifted index pins the exact bit: renumbering the internal enumeration breaks
// the build here instead of changing what callers receive.
static_assert(MARLIX_DEVICETYPE_OSCILLOSCOPE == 1u << kDeviceTypeOscilloscope);
static_assert(MARLIX_DEVICETYPE_GENERATOR == 1u << kDeviceTypeGenerator);
static_assert(MARLIX_DEVICETYPE_I2CHOST == 1u << kDeviceTypeI2CHost);

// A device object's own channel passes the hardware's event ids on unchanged.
static_assert(EVENT_SCP_DATA_READY == kHardwareEventDataReady);
static_assert(EVENT_SCP_DATA_OVERFLOW == kHardwareEventDataOverflow);
static_assert(EVENT_SCP_TRIGGERED == kHardwareEventTriggered);
static_assert(EVENT_GEN_BURST_COMPLETED == kHardwareEventBurstCompleted);
static_assert(EVENT_GEN_CONTROLLABLE_CHANGED == kHardwareEventControllableChanged);
static_assert(EVENT_SCP_SAFE_GROUND_ERROR == kHardwareEventSafeGroundError);

static_assert(MARLIX_MEASUREMODE_STREAM == 1u << kMeasureModeStream);
static_assert(MARLIX_MEASUREMODE_BLOCK == 1u << kMeasureModeBlock);
// Bound and count are separate constants; extending one without the other fails here.
static_assert(kMeasureModeBound == kMeasureModeCount);

static_assert(MARLIX_AUTORESOLUTION_DISABLED == 1u << kAutoResolutionOff);
// A looser check than the equality above: the constant must be a single bit inside the bound, but
// its index is not pinned.
static_assert(isBitBelow(MARLIX_AUTORESOLUTION_NATIVE_ONLY, kAutoResolutionBound));
static_assert(isBitBelow(MARLIX_AUTORESOLUTION_ALL, kAutoResolutionBound));

// Compared with the whole mask, so a further source added to the mask fails the build as well.
static_assert(MARLIX_CLOCKSOURCE_EXTERNAL == kClockSourcesWithFrequency);
static_assert(isBitBelow(MARLIX_CLOCKSOURCE_INTERNAL, kClockSourceBound));
static_assert(MARLIX_CLOCKOUTPUT_FIXED == kClockOutputsWithFrequency);
static_assert(isBitBelow(MARLIX_CLOCKOUTPUT_DISABLED, kClockOutputBound));

// Shifted as a 64-bit one, so an index of 32 or more would still be valid; 1u could not be shifted
// that far.
static_assert(MARLIX_COUPLING_RESISTANCE == uint64_t{1} << kCouplingResistance);
// An overlap test, as the mask may hold other couplings too. The parentheses are needed because !=
// binds tighter than &.
static_assert((MARLIX_COUPLING_DC_VOLTS & kBipolarCouplings) != 0);
static_assert((MARLIX_COUPLING_AC_VOLTS & kBipolarCouplings) != 0);
static_assert((MARLIX_COUPLING_RESISTANCE & kUnipolarCouplings) != 0);
static_assert(kCouplingBound == kCouplingCount);

static_assert(isBitBelow(MARLIX_TRIGGERKIND_ANY_EDGE, kTriggerKindBound));
static_assert(kTriggerKindBound == kTriggerKindCount);
static_assert(MARLIX_TRIGGERLEVELMODE_RELATIVE == 1u << kTriggerLevelRelative);
static_assert(MARLIX_TRIGGERLEVELMODE_ABSOLUTE == 1u << kTriggerLevelAbsolute);
static_assert(isBitBelow(MARLIX_TRIGGERCONDITION_LONGER, kConditionBound));
static_assert(kConditionBound == kTriggerConditionCount);
static_assert(MARLIX_TRIGGEREVENT_MANUAL == uint64_t{1} << kTriggerEventManual);

static_assert(MARLIX_CONNECTORTYPE_BNC == connectorTypeMask(1));
// These go through the conversion function itself, so a change in its mapping is caught as well as
// a change in the numbering.
static_assert(MARLIX_DATARAWTYPE_INT16 == dataRawTypeMask(Common::kRawTypeInt16));
static_assert(MARLIX_DATARAWTYPE_UINT8 == dataRawTypeMask(Common::kRawTypeUInt8));
static_assert(MARLIX_DATARAWTYPE_UINT16 == dataRawTypeMask(Common::kRawTypeUInt16));
static_assert(MARLIX_DATARAWTYPE_FLOAT == dataRawTypeMask(Common::kRawTypeFloat));
static_assert(MARLIX_DATARAWTYPE_DOUBLE == dataRawTypeMask(Common::kRawTypeDouble));
// The arguments 0, 1 and 2 fix the order undefined, false, true.
static_assert(MARLIX_TRISTATE_UNDEFINED == triStateValue(0));
static_assert(MARLIX_TRISTATE_FALSE == triStateValue(1));
static_assert(MARLIX_TRISTATE_TRUE == triStateValue(2));

static_assert(MARLIX_SIGNALTYPE_SINE == 1u << kSignalTypeSine);
static_assert(MARLIX_SIGNALTYPE_TRIANGLE == 1u << kSignalTypeTriangle);
static_assert(MARLIX_SIGNALTYPE_SQUARE == 1u << kSignalTypeSquare);
static_assert(MARLIX_SIGNALTYPE_DC == 1u << kSignalTypeDC);
static_assert(MARLIX_SIGNALTYPE_NOISE == 1u << kSignalTypeNoise);
static_assert(MARLIX_SIGNALTYPE_ARBITRARY == 1u << kSignalTypeArbitrary);
static_assert(MARLIX_SIGNALTYPE_PULSE == 1u << kSignalTypePulse);
// Together with the arbitrary check above, this makes the mask exactly that one bit; a second
// signal type with data has to be reconciled here.
static_assert(MARLIX_SIGNALTYPE_ARBITRARY == kSignalTypesWithData);
static_assert(MARLIX_FREQUENCYMODE_SIGNAL == 1u << kFrequencyModeSignal);
static_assert(MARLIX_FREQUENCYMODE_SAMPLE == 1u << kFrequencyModeSample);

// The one mode a DC level runs in; the one mode that counts bursts.
static_assert(MARLIX_GENERATORMODE_CONTINUOUS == kModesPerSignalType[kSignalTypeDC]);
static_assert(MARLIX_GENERATORMODE_BURST_COUNT == kModesWithBurstCount);

}  // namespace
}  // namespace Marlix::Api
