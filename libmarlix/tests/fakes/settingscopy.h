#pragma once
// Hardware keeps nothing that points into a settings block it was handed: the block may be a
// temporary copy freed right after the call. A fake that shows what it was given keeps a copy.
#include <optional>

namespace Marlix::Fakes {

template <class Settings>
std::optional<Settings> copyOf(const Settings* settings) {
    return settings != nullptr ? std::optional<Settings>(*settings) : std::nullopt;
}

}  // namespace Marlix::Fakes
