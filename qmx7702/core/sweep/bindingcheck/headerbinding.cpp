// The binding's table against the library's own header: every bound function's address, taken
// through the header, must have the type of the binding's pointer for it, so a name, a width or an
// argument order that differs fails the build. Compiled only, never linked.
#include <type_traits>

#include "core/sweep/libmarlix.h"
#include "libmarlix.h"

#define LIBMARLIX_HEADER_MATCHES(R, name, params)                          \
    static_assert(std::is_same_v<decltype(&::name), decltype(TLibMarlix::name)>, \
                  #name ": libmarlix.h and the binding differ");
LIBMARLIX_FUNCTIONS(LIBMARLIX_HEADER_MATCHES)
#undef LIBMARLIX_HEADER_MATCHES
