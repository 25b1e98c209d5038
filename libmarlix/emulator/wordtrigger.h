#pragma once
// The edge and window comparisons an emulated oscilloscope's trigger makes on the 16-bit words its
// sample memory takes, whatever model reads them from its registers:
//   rising    a word at or below reset arms, then a word at or above level fires
//   falling   a word at or above reset arms, then a word at or below level fires
//   either    at or below low arms for a rise, at or above high for a fall; level fires the armed one
//   inside    a word from low to high fires; outside: a word below low or above high
#include <cstdint>

namespace Marlix::Emulator {

class WordTrigger {
  public:
    enum class Kind { Off, Rising, Falling, Either, Inside, Outside };
    struct Words {
        uint16_t reset = 0;  // also the window's and the either edge's low
        uint16_t high = 0;   // the window's and the either edge's high
        uint16_t level = 0;
    };

    WordTrigger(Kind kind, Words words) : kind_(kind), words_(words) {}

    // False for Off, which never fires.
    bool evaluates() const { return kind_ != Kind::Off; }
    // Every word the memory takes passes here, armed or not; true when this word is the trigger.
    // Before the hold-off has passed the words still arm the edges, but an edge then fires nothing.
    bool take(uint16_t word, bool armed);
    // True when no word from low to high changes the state or fires it, armed or not: a run of
    // such words can pass unseen.
    bool stillFor(uint16_t low, uint16_t high) const;

  private:
    enum class Arm { None, Low, High };

    // Rising or falling: beyond the reset threshold arms, reaching the level fires.
    bool edge(bool beyondReset, bool reachesLevel, bool armed);

    Kind kind_;
    Words words_;
    Arm arm_ = Arm::None;
};

// The kind as the emulator's setup log writes it.
const char* triggerKindName(WordTrigger::Kind kind);

}  // namespace Marlix::Emulator
