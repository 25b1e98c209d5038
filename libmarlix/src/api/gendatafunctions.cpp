// A generator's arbitrary waveform through its handle: its raw codes, its length and loading it.
#include <cstdint>
#include <optional>

#include "api/copyout.h"
#include "api/generatorcall.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::Generator;

// Kept apart from hasDataLength: each asks its own set of types, so one answer must not stand in
// for the other.
bool hasData(uint32_t signalType) {
    return Marlix::isSignalTypeIn(Marlix::kSignalTypesWithData, signalType);
}

bool hasDataLength(uint32_t signalType) {
    return Marlix::isSignalTypeIn(Marlix::kSignalTypesWithDataLength, signalType);
}

// A signal-type argument that has a data length; NOT_SUPPORTED for one without.
std::optional<uint32_t> dataLengthTypeArgument(const Generator& g, uint32_t signalType) {
    // A bad type skips the support test and returns empty below, so the status signalTypeArgument
    // set is not overwritten.
    const auto type = signalTypeArgument(g, signalType);
    if (type && !supportedHere(hasDataLength(*type)))
        return std::nullopt;
    return type;
}

// read is not called for a type without a data length; the answer is then 0 with NOT_SUPPORTED.
uint64_t dataLengthGetter(uint32_t handle, uint64_t (Generator::*read)() const) {
    return withGenerator(handle, uint64_t{0}, [=](Generator& g) {
        return supportedHere(hasDataLength(g.getSignalType())) ? (g.*read)() : 0;
    });
}

// Samples and count come together or not at all.
bool samplesConsistent(const void* samples, uint64_t count) {
    // Null with 0 passes and asks for the shortest waveform; a pointer with 0, or null with 100,
    // is INVALID_VALUE.
    if ((samples == nullptr) == (count == 0))
        return true;
    setLastStatus(MARLIX_STATUS_INVALID_VALUE);
    return false;
}

// Loads the waveform of signalType; a load without samples sets the shortest one at the zero code.
template <class Load>
void loadData(Generator& g, const void* samples, uint64_t count, uint32_t signalType, Load load) {
    if (!supportedHere(hasData(signalType)))
        return;
    // A refused load says nothing of its cause, so control over the generator is asked afterwards
    // to choose the status.
    if (!load()) {
        setLastStatus(g.isControllable() ? MARLIX_STATUS_UNSUCCESSFUL : MARLIX_STATUS_NOT_CONTROLLABLE);
        return;
    }
    // Giving 1000 samples when the generator ends up with a length of 512 reports VALUE_MODIFIED.
    // A load without samples is left out, since its count of 0 would differ from any real length.
    if (samples != nullptr && g.getDataLengthFor(signalType) != count)
        setLastStatus(MARLIX_STATUS_VALUE_MODIFIED);
}

// The load captures its own copy of samples and count, so callers must pass the same pair here for
// the checks to hold.
template <class Load>
void setCurrentData(uint32_t handle, const void* samples, uint64_t count, Load load) {
    withGenerator(handle, [&](Generator& g) {
        if (samplesConsistent(samples, count))
            loadData(g, samples, count, g.getSignalType(), [&] { return load(g); });
    });
}

// The reserved word must stay 0.
template <class Load>
void setDataOfType(uint32_t handle, const void* samples, uint64_t count, uint32_t signalType,
                   uint32_t reserved, Load load) {
    withGenerator(handle, [&](Generator& g) {
        // All arguments are judged before the load runs, so a bad one leaves the waveform as it
        // was. With several bad ones the type is reported first, then samples and count, then the
        // reserved word.
        const auto type = signalTypeArgument(g, signalType);
        if (!type || !samplesConsistent(samples, count))
            return;
        if (reserved != 0) {
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return;
        }
        // The load gets the checked type, not the caller's raw argument.
        loadData(g, samples, count, *type, [&] { return load(g, *type); });
    });
}

}  // namespace

extern "C" {

// 0 is an ordinary answer here, so no NOT_SUPPORTED is raised for a type without data.
MARLIX_API uint8_t GenHasData(uint32_t handle) {
    return withGenerator(handle, uint8_t{0},
                         [](Generator& g) -> uint8_t { return hasData(g.getSignalType()); });
}

MARLIX_API uint8_t GenHasDataEx(uint32_t handle, uint32_t signalType) {
    return withGenerator(handle, uint8_t{0}, [signalType](Generator& g) -> uint8_t {
        // An invalid type also answers 0; only the status tells it from a type without data.
        const auto type = signalTypeArgument(g, signalType);
        return type && hasData(*type);
    });
}

MARLIX_API uint32_t GenGetDataRawType(uint32_t handle) {
    return withGenerator(handle, 0u, [](Generator& g) {
        const uint32_t mask = dataRawTypeMask(g.getDataRawType());
        // Called for the status alone: a mask of 0 is returned as it is, with NOT_SUPPORTED.
        supportedHere(mask != 0);
        return mask;
    });
}

MARLIX_API void GenGetDataRawValueRange(uint32_t handle, int64_t* minimum, int64_t* zero, int64_t* maximum) {
    // The codes are widened to 64 bits whatever their own type, and the signal type in use is not
    // asked, so no type is refused.
    withGenerator(handle, [=](Generator& g) {
        writeUnlessNull(minimum, static_cast<int64_t>(g.getDataRawValueMin()));
        writeUnlessNull(zero, static_cast<int64_t>(g.getDataRawValueZero()));
        writeUnlessNull(maximum, static_cast<int64_t>(g.getDataRawValueMax()));
    });
}

MARLIX_API int64_t GenGetDataRawValueMin(uint32_t handle) {
    return withGenerator(handle, int64_t{0},
                         [](Generator& g) { return static_cast<int64_t>(g.getDataRawValueMin()); });
}

MARLIX_API int64_t GenGetDataRawValueZero(uint32_t handle) {
    return withGenerator(handle, int64_t{0},
                         [](Generator& g) { return static_cast<int64_t>(g.getDataRawValueZero()); });
}

MARLIX_API int64_t GenGetDataRawValueMax(uint32_t handle) {
    return withGenerator(handle, int64_t{0},
                         [](Generator& g) { return static_cast<int64_t>(g.getDataRawValueMax()); });
}

MARLIX_API void GenGetDataLengthMinMaxEx(uint32_t handle, uint32_t signalType, uint64_t* minimum,
                                         uint64_t* maximum) {
    withGenerator(handle, [=](Generator& g) {
        // For a refused type neither output is written.
        if (const auto type = dataLengthTypeArgument(g, signalType)) {
            writeUnlessNull(minimum, g.getDataLengthMinFor(*type));
            writeUnlessNull(maximum, g.getDataLengthMaxFor(*type));
        }
    });
}

MARLIX_API uint64_t GenGetDataLengthMin(uint32_t handle) {
    return dataLengthGetter(handle, &Generator::getDataLengthMin);
}

MARLIX_API uint64_t GenGetDataLengthMax(uint32_t handle) {
    return dataLengthGetter(handle, &Generator::getDataLengthMax);
}

MARLIX_API uint64_t GenGetDataLength(uint32_t handle) {
    return dataLengthGetter(handle, &Generator::getDataLength);
}

MARLIX_API uint64_t GenVerifyDataLength(uint32_t handle, uint64_t length) {
    return withGenerator(handle, uint64_t{0}, [length](Generator& g) -> uint64_t {
        // A length of 0 is refused before the type is looked at, so it gives INVALID_VALUE even
        // where a length is not supported.
        if (length == 0) {
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return 0;
        }
        if (!supportedHere(hasDataLength(g.getSignalType())))
            return 0;
        return reportTaken(length, g.verifyDataLength(length), g.getDataLengthMin(), g.getDataLengthMax());
    });
}

MARLIX_API uint64_t GenVerifyDataLengthEx(uint32_t handle, uint64_t length, uint32_t signalType) {
    return withGenerator(handle, uint64_t{0}, [=](Generator& g) -> uint64_t {
        const auto type = signalTypeArgument(g, signalType);
        if (!type)
            return 0;
        // In the Ex form an invalid type wins over a length of 0, and that wins over
        // NOT_SUPPORTED.
        if (length == 0) {
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return 0;
        }
        if (!supportedHere(hasDataLength(*type)))
            return 0;
        // Limits come from the given type, not the current one, to match the verified value.
        return reportTaken(length, g.verifyDataLengthFor(length, *type), g.getDataLengthMinFor(*type),
                           g.getDataLengthMaxFor(*type));
    });
}

MARLIX_API void GenSetData(uint32_t handle, const float* samples, uint64_t count) {
    setCurrentData(handle, samples, count, [=](Generator& g) { return g.setData(samples, count); });
}

MARLIX_API void GenSetDataEx(uint32_t handle, const float* samples, uint64_t count, uint32_t signalType,
                             uint32_t reserved) {
    setDataOfType(handle, samples, count, signalType, reserved,
                  [=](Generator& g, uint32_t type) { return g.setDataFor(samples, count, type); });
}

// count is compared with the data length after the load, so it counts samples, not bytes, although
// the pointer is untyped.
MARLIX_API void GenSetDataRaw(uint32_t handle, const void* samples, uint64_t count) {
    setCurrentData(handle, samples, count, [=](Generator& g) { return g.setDataRaw(samples, count); });
}

MARLIX_API void GenSetDataRawEx(uint32_t handle, const void* samples, uint64_t count, uint32_t signalType,
                                uint32_t reserved) {
    setDataOfType(handle, samples, count, signalType, reserved,
                  [=](Generator& g, uint32_t type) { return g.setDataRawFor(samples, count, type); });
}

}  // extern "C"
