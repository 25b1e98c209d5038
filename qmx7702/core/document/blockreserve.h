#pragma once
// Huge store blocks made ready ahead. The kernel clears fresh memory on its first touch, slowly:
// a long list filling one block after another would wait for that in every block. Once a store
// takes a huge block, a background thread allocates and touches the next ones while the store
// fills it, so that the next take finds one ready. A few are kept ready at most, and only after a
// take; those left at the end of the process are freed.
#include <cstddef>

// A block of kHugeBlockBytes as AllocateStoreBlock gives it, ready if one was; freed with
// FreeStoreBlock. Any thread may take.
void* TakeHugeStoreBlock();
