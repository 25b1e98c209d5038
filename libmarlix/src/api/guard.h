#pragma once
// Every export body runs inside one of these: no exception leaves the library. Those exports that
// report a status turn one into UNSUCCESSFUL; the few that report none stay silent.
#include <type_traits>

#include "api/status.h"

namespace Marlix::Api {

template <class Body>
auto guarded(std::invoke_result_t<Body> failureValue, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return failureValue;
    }
}

template <class Body>
void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
    }
}

template <class Body>
auto silentlyGuarded(std::invoke_result_t<Body> failureValue, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failureValue;
    }
}

}  // namespace Marlix::Api
