#pragma once
// The calling thread's last status and the names of the status codes.
#include <cstdint>

#include "libmarlix.h"

namespace Marlix::Api {

// 0 in a thread that has not yet called the library.
int32_t lastStatus() noexcept;
void setLastStatus(int32_t status) noexcept;

// Null for -28, -27 and codes outside -31..2.
const char* statusName(int32_t status) noexcept;
const char* getLastStatusName() noexcept;

}  // namespace Marlix::Api
