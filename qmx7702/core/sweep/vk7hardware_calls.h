/*
 * Turns a bound library function and its arguments into a logged, checked call. Query, Get, Set
 * and Act build the call text and pass it to Invoke, which makes the call or reports the function
 * missing. Get, Set and Act then run CheckStatus, while Query leaves the status unread. Get and
 * Set store the library's value before that check, so a false result does not mean the argument is
 * unchanged.
 */
#pragma once
// How TVK7Hardware makes a library call: the call text, the value passing and the status check
// shared by all its operations. Included only by its own sources.
#include <array>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/sweep/libmarlix.h"
#include "core/sweep/vk7hardware.h"

// The bound pointer of a library function with its name.
#define LIBMARLIX_BOUND(name) TBound<std::remove_pointer_t<decltype(LibMarlix.name)>>{LibMarlix.name, #name}

namespace vk7hardware {

inline std::string argText(bool value) {
    return value ? "True" : "False";
}
// Six significant digits: 1234567.0 prints as "1.23457e+06", so two close values can look the same
// in the log.
inline std::string argText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
// Keeps std::uint8_t numeric: 16 prints as "16", not as a character.
template <typename T>
    requires std::is_integral_v<T>
std::string argText(T value) {
    return std::to_string(value);
}

// "Name(a, b, c)".
template <typename... A>
std::string callText(const char* name, A... args) {
    const std::array<std::string, sizeof...(A)> parts{argText(args)...};
    std::string text = std::string(name) + "(";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : ", ") + parts[i];
    return text + ")";
}

// Booleans come back true when non-zero; masks and counts narrow to the interface's width.
template <typename V, typename R>
V fromLibrary(R value) {
    // Narrowing drops the upper bits: 256 read into a std::uint8_t becomes 0.
    if constexpr (std::is_same_v<V, bool>)
        return value != 0;
    else
        return static_cast<V>(value);
}

}  // namespace vk7hardware

template <typename R, typename... P, typename... A>
std::optional<TVK7Hardware::TReturned<R>> TVK7Hardware::Invoke(TBound<R(P...)> f, const std::string& callText,
                                                                A... args) {
    if (!f.Function) {
        ReportMissing(f.Name, callText);
        return std::nullopt;
    }
    // A void function still yields an engaged optional, so callers can tell "called" from
    // "missing".
    if constexpr (std::is_void_v<R>) {
        f.Function(args...);
        return std::monostate{};
    } else {
        return f.Function(args...);
    }
}

template <typename R, typename... P, typename... A>
std::optional<TVK7Hardware::TReturned<R>> TVK7Hardware::Query(TBound<R(P...)> f, A... args) {
    return Invoke(f, vk7hardware::callText(f.Name, args...), args...);
}

template <typename V, typename R, typename... P, typename... A>
bool TVK7Hardware::Get(TBound<R(P...)> f, V& value, A... args) {
    const std::string text = vk7hardware::callText(f.Name, args...);
    const auto returned = Invoke(f, text, args...);
    if (!returned)
        return false;
    value = vk7hardware::fromLibrary<V>(*returned);
    return CheckStatus(text);
}

// The test is whether the call was made, not what it returned; a returned 0 still goes on to the
// status check.
template <typename R, typename... P, typename... A>
bool TVK7Hardware::Act(TBound<R(P...)> f, A... args) {
    const std::string text = vk7hardware::callText(f.Name, args...);
    return Invoke(f, text, args...) && CheckStatus(text);
}

template <typename V, typename R, typename... P, typename... A>
bool TVK7Hardware::Set(TBound<R(P...)> f, TExpected expected, V& value, A... args) {
    // Kept because value is about to be overwritten, and the warning needs what was asked for.
    const V requested = value;
    const auto returned = Invoke(f, vk7hardware::callText(f.Name, args..., requested), args..., value);
    if (!returned)
        return false;
    value = vk7hardware::fromLibrary<V>(*returned);
    // The text is rebuilt with the value taken: 1000000 requested and 999999 accepted logs 999999,
    // with "Expected: 1e+06" when the status is VALUE_MODIFIED.
    const std::string text = vk7hardware::callText(f.Name, args..., value);
    if (expected == TExpected::None)
        return CheckStatus(text);
    if constexpr (std::is_floating_point_v<V>)
        return CheckStatusFloat(text, requested);
    else
        return CheckStatusInt(text, static_cast<std::int64_t>(requested));
}
