#pragma once
// The oscilloscopes' asynchronous fetches as a whole, for the library's shut-down.
namespace Marlix {

// Cancels every oscilloscope's fetch under way; returns once none writes a caller's buffers.
void cancelEveryGetDataAsync();

}  // namespace Marlix
