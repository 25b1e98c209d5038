#pragma once
// A large buffer let go by one user for the next to fill: a fresh buffer of megabytes costs more in
// page faults than working out its values.
#include <mutex>
#include <vector>

namespace Marlix::Emulator {

class SpareBuffer {
  public:
    // The buffer kept, with whatever size and values it had; empty when none is kept.
    std::vector<double> take();
    // Keeps buffer when it holds more than the one kept; buffer is then left with the other.
    void give(std::vector<double>& buffer);

  private:
    std::mutex mutex_;
    std::vector<double> buffer_;
};

// Never destroyed: an emulated instrument may die on a thread still running while the program's
// statics go.
SpareBuffer& spareCheckpoints();
SpareBuffer& spareLevels();
SpareBuffer& spareTableRows();

}  // namespace Marlix::Emulator
