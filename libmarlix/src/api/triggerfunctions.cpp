// The external trigger inputs and the trigger outputs of any device that has them.
#include <cstdint>

#include "api/copyout.h"
#include "api/handlecall.h"
#include "api/setter.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::TriggerInput;
using Marlix::TriggerOutput;

// Returned by the searches by id in place of an index. Valid indices start at 0, so a list whose
// count fits in uint16_t ends at 65534 at the latest and never reaches this value.
constexpr uint16_t kNoIndex = 0xFFFF;
// Bits 0 to 12, or 0x1FFF: the highest kind mask that passes is 0x1000, and 0x2000 is refused.
constexpr uint64_t kKindMasks = (uint64_t{1} << 13) - 1;
// Bits 0 to 5, or 0x3F: event mask 0x20 passes as index 5, while 0x40 is refused.
constexpr uint64_t kEventMasks = (uint64_t{1} << 6) - 1;
// Mask 1 becomes mode index 0 and mask 2 becomes index 1; 3 is refused because it names both modes
// at once.
constexpr uint64_t kMeasureModeMasks = 0b11;

auto inputAt(uint16_t index) {
    // The index is captured by value because the lambda is used after this function has returned;
    // a reference to the parameter would dangle.
    return [index](Marlix::AbstractRefCountObject* object) { return getTriggerInput(object, index); };
}

auto outputAt(uint16_t index) {
    return [index](Marlix::AbstractRefCountObject* object) { return getTriggerOutput(object, index); };
}

// An oscilloscope's own input: another kind of object is an INVALID_HANDLE, not a device without inputs.
auto scopeInputAt(uint16_t index) {
    return [index](Marlix::AbstractRefCountObject* object) -> TriggerInput* {
        Marlix::Oscilloscope* scope = asOscilloscope(object);
        return scope != nullptr ? getTriggerInputOf(scope, index) : nullptr;
    };
}

// records(list) gives the list's count and its record at an index; 0 is no record's id.
template <class List, class RecordAt>
uint16_t indexById(List& list, uint32_t id, RecordAt recordAt) {
    // An id of 0 and an id that is not found both return kNoIndex; only the first sets
    // INVALID_VALUE here, so the status is what tells them apart.
    if (id == 0) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return kNoIndex;
    }
    // A linear search that returns the first match; an empty list falls straight through to
    // kNoIndex.
    for (uint16_t index = 0; index < list.getCount(); ++index) {
        if (recordAt(list, index)->getId() == id)
            return index;
    }
    return kNoIndex;
}

// An input that is not available now answers NOT_AVAILABLE and the fallback instead of its state.
template <class Result, class Body>
Result ifAvailable(TriggerInput& input, Result fallback, Body body) {
    // Availability is asked before body runs, so an unavailable input is neither read nor changed.
    // Result is deduced from the fallback alone, and whatever body returns is converted to it.
    if (!input.isAvailable()) {
        setLastStatus(MARLIX_STATUS_NOT_AVAILABLE);
        return fallback;
    }
    return body();
}

// The inverse of enumIndexFromMask: kind 12 gives 0x1000. The 1 is 64 bits wide so that the shift
// is made in the width of the returned mask; the kind must lie in 0 to 63.
uint64_t kindMask(const TriggerInput& input) {
    return uint64_t{1} << input.getKind();
}

}  // namespace

extern "C" {

MARLIX_API uint16_t DevTrGetInputCount(uint32_t handle) {
    return withHandle(handle, uint16_t{0}, getTriggerInputs,
                      [](Marlix::TriggerInputs& inputs) { return inputs.getCount(); });
}

MARLIX_API uint16_t DevTrGetInputIndexById(uint32_t handle, uint32_t id) {
    return withHandle(handle, kNoIndex, getTriggerInputs, [id](Marlix::TriggerInputs& inputs) {
        return indexById(inputs, id, [](auto& list, uint16_t index) { return list.getInput(index); });
    });
}

MARLIX_API uint8_t DevTrInIsAvailable(uint32_t handle, uint16_t input) {
    // Asked directly and not through ifAvailable: here an unavailable input is an ordinary answer
    // of 0, with no NOT_AVAILABLE status.
    return withHandle(handle, uint8_t{0}, inputAt(input),
                      [](TriggerInput& record) -> uint8_t { return record.isAvailable(); });
}

MARLIX_API uint8_t DevTrInGetEnabled(uint32_t handle, uint16_t input) {
    return withHandle(handle, uint8_t{0}, inputAt(input), [](TriggerInput& record) {
        return ifAvailable(record, uint8_t{0}, [&]() -> uint8_t { return record.getEnabled(); });
    });
}

MARLIX_API uint8_t DevTrInSetEnabled(uint32_t handle, uint16_t input, uint8_t enable) {
    return withHandle(handle, uint8_t{0}, inputAt(input), [enable](TriggerInput& record) {
        // Any nonzero enable counts as true. The result is read back from the input, so a caller
        // sees the state it really has and not the one requested.
        return ifAvailable(record, uint8_t{0}, [&]() -> uint8_t {
            record.setEnabled(enable != 0);
            return record.getEnabled();
        });
    });
}

MARLIX_API uint32_t DevTrInGetId(uint32_t handle, uint16_t input) {
    // Id and name skip the availability check, so an input can still be identified while it is not
    // available.
    return withHandle(handle, 0u, inputAt(input), [](TriggerInput& record) { return record.getId(); });
}

MARLIX_API uint32_t DevTrInGetName(uint32_t handle, uint16_t input, char* buffer, uint32_t length) {
    return withHandle(handle, 0u, inputAt(input), [=](TriggerInput& record) {
        return copyStringOut(record.getName(), buffer, length, false);
    });
}

MARLIX_API uint64_t DevTrInGetKinds(uint32_t handle, uint16_t input) {
    return withHandle(handle, uint64_t{0}, inputAt(input), [](TriggerInput& record) {
        return ifAvailable(record, uint64_t{0}, [&] { return record.getKinds(); });
    });
}

MARLIX_API uint64_t DevTrInGetKind(uint32_t handle, uint16_t input) {
    return withHandle(handle, uint64_t{0}, inputAt(input), [](TriggerInput& record) {
        // The return type is spelled out because the plain 0 and the 64-bit mask would otherwise
        // deduce two different types, which does not compile.
        return ifAvailable(record, uint64_t{0}, [&]() -> uint64_t {
            // An input that offers no kinds has no current one to report, so getKind is not
            // consulted; 0 cannot be mistaken for a kind, whose mask always has one bit set.
            if (record.getKinds() == 0) {
                setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
                return 0;
            }
            return kindMask(record);
        });
    });
}

MARLIX_API uint64_t DevTrInSetKind(uint32_t handle, uint16_t input, uint64_t kind) {
    return withHandle(handle, uint64_t{0}, inputAt(input), [kind](TriggerInput& record) {
        return ifAvailable(record, uint64_t{0}, [&]() -> uint64_t {
            if (record.getKinds() == 0) {
                setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
                return 0;
            }
            // A mask with no bit, several bits or a bit above 12 leaves the input untouched;
            // enumIndexFromMask has then already set INVALID_VALUE. Mask 0x4 goes on as index 2.
            if (const auto index = enumIndexFromMask(kind, kKindMasks)) {
                record.setKind(static_cast<int32_t>(*index));
                // A kind can pass the general mask and still not be taken by this input; reading
                // it back is how that is noticed.
                if (record.getKind() != static_cast<int32_t>(*index))
                    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            }
            // Reached after a refused request too, so the caller gets the kind in force either way
            // and must look at the status to learn of the refusal.
            return kindMask(record);
        });
    });
}

MARLIX_API uint8_t ScpTrInIsTriggered(uint32_t handle, uint16_t input) {
    return withHandle(handle, uint8_t{0}, scopeInputAt(input), [](TriggerInput& record) {
        return ifAvailable(record, uint8_t{0}, [&]() -> uint8_t { return record.isTriggered(); });
    });
}

MARLIX_API uint8_t ScpTrInIsAvailableEx(uint32_t handle, uint16_t input, uint32_t measureMode) {
    return withHandle(handle, uint8_t{0}, scopeInputAt(input),
                      [measureMode](TriggerInput& record) -> uint8_t {
                          // The question is about the mode passed in, not the present state, so
                          // ifAvailable is left out: an input unavailable now may be available in
                          // the other mode.
                          const auto mode = enumIndexFromMask(measureMode, kMeasureModeMasks);
                          // The && keeps the empty optional from being dereferenced. A bad mask
                          // thus returns 0 like an unavailable input, but with INVALID_VALUE set.
                          return mode && record.isAvailableFor(*mode);
                      });
}

MARLIX_API uint64_t ScpTrInGetKindsEx(uint32_t handle, uint16_t input, uint32_t measureMode) {
    return withHandle(handle, uint64_t{0}, scopeInputAt(input),
                      [measureMode](TriggerInput& record) -> uint64_t {
                          const auto mode = enumIndexFromMask(measureMode, kMeasureModeMasks);
                          // A bad mode mask gives 0, an empty set of kinds, with INVALID_VALUE
                          // already set.
                          return mode ? record.getKindsFor(*mode) : 0;
                      });
}

MARLIX_API uint16_t DevTrGetOutputCount(uint32_t handle) {
    return withHandle(handle, uint16_t{0}, asTriggerOutputs,
                      [](Marlix::TriggerOutputs& outputs) { return outputs.getCount(); });
}

MARLIX_API uint16_t DevTrGetOutputIndexById(uint32_t handle, uint32_t id) {
    return withHandle(handle, kNoIndex, asTriggerOutputs, [id](Marlix::TriggerOutputs& outputs) {
        return indexById(outputs, id, [](auto& list, uint16_t index) { return list.getOutput(index); });
    });
}

MARLIX_API uint8_t DevTrOutGetEnabled(uint32_t handle, uint16_t output) {
    return withHandle(handle, uint8_t{0}, outputAt(output),
                      [](TriggerOutput& record) -> uint8_t { return record.getEnabled(); });
}

MARLIX_API uint8_t DevTrOutSetEnabled(uint32_t handle, uint16_t output, uint8_t enable) {
    return withHandle(handle, uint8_t{0}, outputAt(output), [enable](TriggerOutput& record) -> uint8_t {
        const bool request = enable != 0;
        // Writes only on a change, so asking for the state the output already has succeeds even
        // where it cannot be switched. If the state read back after a write still differs, the
        // status becomes NOT_SUPPORTED.
        if (record.getEnabled() != request) {
            record.setEnabled(request);
            if (record.getEnabled() != request)
                setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
        }
        return record.getEnabled();
    });
}

MARLIX_API uint64_t DevTrOutGetEvents(uint32_t handle, uint16_t output) {
    return withHandle(handle, uint64_t{0}, outputAt(output),
                      [](TriggerOutput& record) { return record.getEvents(); });
}

MARLIX_API uint64_t DevTrOutGetEvent(uint32_t handle, uint16_t output) {
    return withHandle(handle, uint64_t{0}, outputAt(output),
                      [](TriggerOutput& record) { return uint64_t{1} << record.getEvent(); });
}

MARLIX_API uint64_t DevTrOutSetEvent(uint32_t handle, uint16_t output, uint64_t event) {
    return withHandle(handle, uint64_t{0}, outputAt(output), [event](TriggerOutput& record) {
        // Works as for input kinds: a refused mask changes nothing, an event that does not stick
        // gives INVALID_VALUE, and the event in force is returned in each case.
        if (const auto index = enumIndexFromMask(event, kEventMasks)) {
            record.setEvent(static_cast<int32_t>(*index));
            if (record.getEvent() != static_cast<int32_t>(*index))
                setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        }
        return uint64_t{1} << record.getEvent();
    });
}

MARLIX_API uint32_t DevTrOutGetId(uint32_t handle, uint16_t output) {
    return withHandle(handle, 0u, outputAt(output), [](TriggerOutput& record) { return record.getId(); });
}

MARLIX_API uint32_t DevTrOutGetName(uint32_t handle, uint16_t output, char* buffer, uint32_t length) {
    return withHandle(handle, 0u, outputAt(output), [=](TriggerOutput& record) {
        return copyStringOut(record.getName(), buffer, length, false);
    });
}

MARLIX_API uint8_t DevTrOutTrigger(uint32_t handle, uint16_t output) {
    return withHandle(handle, uint8_t{0}, outputAt(output), [](TriggerOutput& record) -> uint8_t {
        if (record.trigger())
            return 1;
        // The failure is explained by the selected event: with the manual event the output could
        // be triggered by hand and the attempt itself failed, while with another event selected
        // triggering by call does not apply.
        setLastStatus(record.getEvent() == Marlix::kTriggerEventManual ? MARLIX_STATUS_UNSUCCESSFUL
                                                                       : MARLIX_STATUS_NOT_SUPPORTED);
        return 0;
    });
}

}  // extern "C"
