/*
 * Compares keys matrix by matrix on the doubles' bit patterns, so 0.0 and -0.0 differ while
 * identical NaNs match.
 */
#include "emulator/responsetables.h"

#include <cstring>

namespace Marlix::Emulator {
namespace {

bool sameBits(const Matrix& a, const Matrix& b) {
    if (a.rows() != b.rows() || a.columns() != b.columns())
        return false;
    const std::size_t values = a.rows() * a.columns();
    // One memcmp relies on rows stored back to back; empty matrices skip row 0.
    return values == 0 || std::memcmp(a.row(0), b.row(0), values * sizeof(double)) == 0;
}

}  // namespace

bool sameBits(const ResponseTableKey& a, const ResponseTableKey& b) {
    return sameBits(a.generator, b.generator) && sameBits(a.c, b.c) && sameBits(a.d, b.d);
}

}  // namespace Marlix::Emulator
