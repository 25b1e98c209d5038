/* A caller that knows the library only through its installed header and pkg-config. */
#include <inttypes.h>
#include <stdio.h>

#include "libmarlix.h"

int main(void) {
    printf("version=0x%016" PRIx64 "\n", LibGetVersion());
    return LibGetVersion() == MARLIX_LIBRARY_VERSION ? 0 : 1;
}
