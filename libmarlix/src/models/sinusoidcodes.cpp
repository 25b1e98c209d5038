/*
 * Gives the library's own sine or cosine, whichever the part selects.
 */
#include "models/sinusoidcodes.h"

namespace Marlix::SinusoidCodes {

double exactSinusoid(SinusoidPart part, double angle) {
    return part == SinusoidPart::Sine ? std::sin(angle) : std::cos(angle);
}

}  // namespace Marlix::SinusoidCodes
