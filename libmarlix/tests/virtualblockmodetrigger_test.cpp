/*
 * Runs the trigger evaluators over hand-made and random sample blocks and checks on which sample
 * they first fire. An evaluator keeps its arming or its run of samples from one call to the next,
 * so blocks go in stream order and each table row or random round gets a new evaluator. The tests
 * build evaluators in two ways: directly from raw codes, to check the firing rules, and through
 * the factory from fractions of the code span, to check the conversion of levels, hysteresis and
 * time. The last test joins both and compares block-wise evaluation with a reference that sees the
 * whole sequence at once.
 */
#include "hardware/virtualblockmodetrigger.h"
#include "virtualblockmodereference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Marlix;

namespace {

using Blocks = std::vector<std::vector<std::int16_t>>;

// The index counts within its own block, not from the start of the stream: a trigger on the first
// sample of the second block is {1, 0}.
struct Hit {
    std::size_t block;
    std::uint32_t index;
    bool operator==(const Hit&) const = default;
};

// Feeds the blocks in order and answers where the evaluator first fires.
std::optional<Hit> firstHit(AbstractVirtualBlockModeTrigger& trigger, const Blocks& blocks) {
    // Stops at the first hit, so later blocks stay unread. The evaluator has changed state by
    // then; a second pass with the same one would not start afresh.
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::uint32_t index = 0;
        if (trigger.evaluate(blocks[b].data(), static_cast<std::uint32_t>(blocks[b].size()), index)) {
            return Hit{b, index};
        }
    }
    return std::nullopt;
}

// The reset level comes first. A sample at or below it arms the evaluator, and an armed evaluator
// fires on a sample at or above the trigger level.
std::unique_ptr<AbstractVirtualBlockModeTrigger> rising(std::int16_t reset, std::int16_t level) {
    return std::make_unique<VirtualBlockModeTriggerRisingEdge>(reset, level);
}
// The mirror image of the rising edge: the reset level lies above the trigger level, and the
// samples must come down from it.
std::unique_ptr<AbstractVirtualBlockModeTrigger> falling(std::int16_t reset, std::int16_t level) {
    return std::make_unique<VirtualBlockModeTriggerFallingEdge>(reset, level);
}
// The upper limit still belongs to the inside: the cases below expect 16383 to count as inside,
// 16384 and -16385 as outside.
constexpr VirtualBlockModeWindow kWindow{-16384, 16383};
std::unique_ptr<AbstractVirtualBlockModeTrigger> inside() {
    return std::make_unique<VirtualBlockModeTriggerInsideWindow>(kWindow);
}
std::unique_ptr<AbstractVirtualBlockModeTrigger> outside() {
    return std::make_unique<VirtualBlockModeTriggerOutsideWindow>(kWindow);
}
// The duration is in samples and must be exceeded: with 2, the third sample of an unbroken run
// inside fires; with 0, the first one does.
std::unique_ptr<AbstractVirtualBlockModeTrigger> insideLonger(std::uint32_t d) {
    return std::make_unique<VirtualBlockModeTriggerInsideWindowLongerThan>(kWindow, d);
}
// The run must stay on one side of the window. Two samples below followed by three above, with a
// duration of 2, fire on the third one above.
std::unique_ptr<AbstractVirtualBlockModeTrigger> outsideLonger(std::uint32_t d) {
    return std::make_unique<VirtualBlockModeTriggerOutsideWindowLongerThan>(kWindow, d);
}

}  // namespace

// The rows aim at the borders of each rule. With equal reset and trigger levels one sample both
// arms and fires, so {0, 5} hits at index 0. A jump from -20000 to 20000 counts as entering the
// window although no sample lies in it. A run of samples goes on over block borders, while a
// sample that breaks it starts the count again.
TEST(VirtualBlockModeTrigger, FindsTheTriggerSampleAcrossBlocks) {
    const struct {
        const char* name;
        std::unique_ptr<AbstractVirtualBlockModeTrigger> trigger;
        Blocks blocks;
        std::optional<Hit> expected;
    } cases[] = {
        {"rising", rising(-3277, 0), {{5000, 100, -4000, -3277, -10, 0, 50}}, Hit{0, 5}},
        {"rising never armed", rising(-3277, 0), {{100, 200, 300}}, std::nullopt},
        {"rising armed at the reset level", rising(-3277, 0), {{100, -3277, 0}}, Hit{0, 2}},
        {"rising not down to the reset level", rising(-3277, 0), {{100, -100, 50, -2000, 10}}, std::nullopt},
        {"rising armed in the block before", rising(-3277, 0), {{100, -5000}, {20, 40}}, Hit{1, 0}},
        {"rising without hysteresis", rising(0, 0), {{0, 5}}, Hit{0, 0}},
        {"falling", falling(3277, 0), {{-100, 4000, 3277, 10, 0}}, Hit{0, 4}},
        {"inside at once", inside(), {{0}}, Hit{0, 0}},
        {"inside by a jump across", inside(), {{-20000, -20000, 20000}}, Hit{0, 2}},
        {"inside from above", inside(), {{20000, 16383}}, Hit{0, 1}},
        {"outside above", outside(), {{0, 16383, 16384}}, Hit{0, 2}},
        {"outside below", outside(), {{-16385}}, Hit{0, 0}},
        {"outside later", outside(), {{100, -20000}}, Hit{0, 1}},
        {"inside longer", insideLonger(2), {{-20000, 0, 1, 2, 3}}, Hit{0, 3}},
        {"inside longer over blocks", insideLonger(2), {{-20000, 0}, {1}, {2, 3}}, Hit{2, 0}},
        {"inside longer broken run", insideLonger(2), {{0, 1, -20000, 0, 1, 2}}, Hit{0, 5}},
        {"inside longer than 0", insideLonger(0), {{-20000, 5}}, Hit{0, 1}},
        {"outside longer over blocks", outsideLonger(2), {{-20000, -20000}, {-20000}}, Hit{1, 0}},
        {"outside longer side change restarts",
         outsideLonger(2),
         {{-20000, -20000, 20000, 20000, 20000}},
         Hit{0, 4}},
        {"outside longer broken run",
         outsideLonger(2),
         {{-20000, -20000, 0, -20000, -20000, -20000}},
         Hit{0, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstHit(*c.trigger, c.blocks), c.expected) << c.name;
    }
}

TEST(VirtualBlockModeTrigger, EmptyBlockChangesNothing) {
    // Each evaluator is left one sample short of firing; an empty block in between must not matter.
    const std::int16_t none = 0;
    // The outside evaluator needs no history, as its first sample outside fires; its block before
    // is therefore empty too. The one for a jump across the window needs -20000 first, and those
    // with a duration of 1 need one sample of the run.
    const struct {
        std::unique_ptr<AbstractVirtualBlockModeTrigger> trigger;
        std::vector<std::int16_t> before;
        std::int16_t next;
    } cases[] = {
        {rising(-3277, 0), {-5000}, 10}, {falling(3277, 0), {5000}, -10}, {inside(), {-20000}, 20000},
        {outside(), {}, 20000},          {insideLonger(1), {0}, 1},       {outsideLonger(1), {20000}, 20000},
    };
    for (const auto& c : cases) {
        // An arbitrary mark: it must survive both calls that find nothing, which shows that the
        // index is written on a hit only.
        std::uint32_t index = 77;
        EXPECT_FALSE(
            c.trigger->evaluate(c.before.data(), static_cast<std::uint32_t>(c.before.size()), index));
        EXPECT_FALSE(c.trigger->evaluate(&none, 0, index));
        EXPECT_EQ(index, 77u);
        EXPECT_TRUE(c.trigger->evaluate(&c.next, 1, index));
        EXPECT_EQ(index, 0u);
    }
}

namespace {

constexpr std::int16_t kCodeMin = -32768;
constexpr std::int16_t kCodeMax = 32767;

// Fills only the first level and hysteresis, the ones an edge uses. Kind 0 is the rising edge, 1
// the falling one; the other settings keep their defaults.
VirtualBlockModeTriggerSettings edge(std::uint32_t kind, double level, double hysteresis) {
    VirtualBlockModeTriggerSettings settings;
    settings.kind = kind;
    settings.levels[0] = level;
    settings.hystereses[0] = hysteresis;
    return settings;
}

// Takes edge evaluators only: the pointer cast gives null for a type that does not match, but the
// reference cast after it throws std::bad_cast.
std::pair<std::int16_t, std::int16_t> edgeLevels(const AbstractVirtualBlockModeTrigger& trigger) {
    if (const auto* r = dynamic_cast<const VirtualBlockModeTriggerRisingEdge*>(&trigger)) {
        return {r->resetLevel(), r->triggerLevel()};
    }
    const auto& f = dynamic_cast<const VirtualBlockModeTriggerFallingEdge&>(trigger);
    return {f.resetLevel(), f.triggerLevel()};
}

}  // namespace

// Level and hysteresis are each scaled by the span and rounded. Over the full range, 0.75 gives
// 49151.25, so 49151 - 32768 = 16383, and a hysteresis of 0.05 gives 3276.75, so 3277 counts.
// These go below the trigger level for a rising edge and above it for a falling one, limited to
// the raw range: -31457 - 3277 would be -34734 and becomes -32768.
TEST(VirtualBlockModeTrigger, EdgeLevelsFromFractionsOfTheSpan) {
    const struct {
        std::uint32_t kind;
        double level;
        double hysteresis;
        std::int16_t rawMin;
        std::int16_t rawMax;
        std::int16_t reset;
        std::int16_t trigger;
    } cases[] = {
        {0, 0.5, 0.0, kCodeMin, kCodeMax, 0, 0},  // 32767.5 rounds to 32768
        {0, 0.5, 0.05, kCodeMin, kCodeMax, -3277, 0},
        {1, 0.5, 0.05, kCodeMin, kCodeMax, 3277, 0},
        {0, 0.75, 0.0, kCodeMin, kCodeMax, 16383, 16383},
        {0, 0.25, 0.0, kCodeMin, kCodeMax, -16384, -16384},
        {0, 1.0, 0.0, kCodeMin, kCodeMax, 32767, 32767},
        {0, 0.0, 0.0, kCodeMin, kCodeMax, -32768, -32768},
        {0, 0.02, 0.05, kCodeMin, kCodeMax, -32768, -31457},  // reset level limited to the lowest code
        {0, 0.5, 0.1, -750, 750, -150, 0},
        // A hysteresis of half the span or more is a count beyond 16 bits, never a negative one.
        {0, 0.5, 0.5, kCodeMin, kCodeMax, -32768, 0},
        {0, 0.5, 0.8, kCodeMin, kCodeMax, -32768, 0},
        {1, 0.5, 0.5, kCodeMin, kCodeMax, 32767, 0},
        {1, 0.5, 0.8, kCodeMin, kCodeMax, 32767, 0},
        {0, 0.5, 1.0, kCodeMin, kCodeMax, -32768, 0},
    };
    for (const auto& c : cases) {
        const auto trigger =
            makeVirtualBlockModeTrigger(edge(c.kind, c.level, c.hysteresis), c.rawMin, c.rawMax, 1e6);
        EXPECT_EQ(edgeLevels(*trigger), std::make_pair(c.reset, c.trigger))
            << "kind " << c.kind << " level " << c.level << " hysteresis " << c.hysteresis;
    }
}

// The reset level ends on the lowest code, so only -32768 arms: the first 0 must pass, and 1000
// fires. A hysteresis count wrapped to a negative number would put the reset level above the
// trigger level, and the first 0 would arm it.
TEST(VirtualBlockModeTrigger, WideHysteresisStillArmsBelowTheTriggerLevel) {
    for (const double hysteresis : {0.5, 0.8}) {
        const auto trigger = makeVirtualBlockModeTrigger(edge(0, 0.5, hysteresis), kCodeMin, kCodeMax, 1e6);
        EXPECT_EQ(firstHit(*trigger, {{0, -32768, 1000}}), (Hit{0, 2})) << hysteresis;
    }
}

TEST(VirtualBlockModeTrigger, WindowKindsAndTheirDuration) {
    VirtualBlockModeTriggerSettings settings;
    settings.levels[0] = 0.75;
    settings.levels[1] = 0.25;  // the smaller level is the lower one whatever its index
    settings.times[0] = 2.5e-6;
    for (const std::uint32_t kind : {2u, 3u}) {
        for (const std::uint32_t condition : {0u, 2u}) {
            settings.kind = kind;
            settings.condition = condition;
            const auto trigger = makeVirtualBlockModeTrigger(settings, kCodeMin, kCodeMax, 1e6);
            VirtualBlockModeWindow window{};
            // A value the factory is not expected to produce; it is compared only for condition 2,
            // which asks for a duration.
            std::uint32_t duration = 99;
            // The reference casts also check the type built: another evaluator than the expected
            // one throws std::bad_cast and fails the test.
            if (kind == 2 && condition == 2) {
                const auto& t = dynamic_cast<const VirtualBlockModeTriggerInsideWindowLongerThan&>(*trigger);
                window = t.window();
                duration = t.duration();
            } else if (kind == 3 && condition == 2) {
                const auto& t = dynamic_cast<const VirtualBlockModeTriggerOutsideWindowLongerThan&>(*trigger);
                window = t.window();
                duration = t.duration();
            } else if (kind == 2) {
                window = dynamic_cast<const VirtualBlockModeTriggerInsideWindow&>(*trigger).window();
            } else {
                window = dynamic_cast<const VirtualBlockModeTriggerOutsideWindow&>(*trigger).window();
            }
            EXPECT_EQ(window.lower, -16384) << kind << "/" << condition;
            EXPECT_EQ(window.upper, 16383) << kind << "/" << condition;
            if (condition == 2) {
                EXPECT_EQ(duration, 3u) << kind;  // 2.5 samples, halves away from zero
            }
        }
    }
}

// Kinds 0 to 3 exist, so 4 is the first one beyond them.
TEST(VirtualBlockModeTrigger, UnknownKindIsRefused) {
    try {
        makeVirtualBlockModeTrigger(edge(4, 0.5, 0.0), kCodeMin, kCodeMax, 1e6);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Trigger kind not supported!");
    }
}

TEST(VirtualBlockModeTrigger, MatchesTheDefinitionsOnRandomBlocks) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be found again
    // by its number.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    const int rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        for (std::uint32_t kind = 0; kind < 4; ++kind) {
            for (const std::uint32_t condition : {0u, 2u}) {
                VirtualBlockModeTriggerSettings settings;
                settings.kind = kind;
                settings.condition = condition;
                settings.levels[0] = fraction(random);
                settings.levels[1] = fraction(random);
                // The product of two fractions favours small hystereses, which leave the reset
                // level within the code range more often, yet still reaches the wide ones.
                settings.hystereses[0] = fraction(random) * fraction(random);
                // Whole microseconds at 1 MHz: durations of 0 to 5 samples, short enough for runs
                // to complete within at most 60 samples.
                settings.times[0] = std::uniform_int_distribution<int>(0, 5)(random) * 1e-6;
                const auto trigger = makeVirtualBlockModeTrigger(settings, kCodeMin, kCodeMax, 1e6);
                // Codes near the levels as well as anywhere.
                std::vector<std::int16_t> near;
                if (kind < 2) {
                    const auto [reset, level] = edgeLevels(*trigger);
                    near = {reset, level};
                } else {
                    // Works out the window limits from the settings, with the smaller level as the
                    // lower one. A fraction from 0 to 1 gives -32768 to 32767, which fits the
                    // cast.
                    const auto lower = static_cast<std::int16_t>(
                        std::round(65535 * std::min(settings.levels[0], settings.levels[1])) - 32768);
                    const auto upper = static_cast<std::int16_t>(
                        std::round(65535 * std::max(settings.levels[0], settings.levels[1])) - 32768);
                    near = {lower, upper};
                }
                std::vector<std::int16_t> x(std::uniform_int_distribution<int>(1, 60)(random));
                for (auto& v : x) {
                    const int pick = std::uniform_int_distribution<int>(0, 3)(random);
                    if (pick == 0) {
                        v = static_cast<std::int16_t>(
                            std::uniform_int_distribution<int>(kCodeMin, kCodeMax)(random));
                    } else {
                        // Picks 1 and 3 take the second entry, pick 2 the first: half of the
                        // samples lie around the trigger level or upper limit, a quarter around
                        // the other one.
                        const int base = near[static_cast<std::size_t>(pick) % 2];
                        // The sum is formed and limited as int before the cast; 32767 + 2 would
                        // otherwise wrap to a negative code.
                        v = static_cast<std::int16_t>(
                            std::clamp(base + std::uniform_int_distribution<int>(-2, 2)(random),
                                       int{kCodeMin}, int{kCodeMax}));
                    }
                }
                const auto expected = TestReference::firstTrigger(TestReference::shapeOf(*trigger), x);
                Blocks blocks;
                // Cuts the sequence into blocks of 0 to 8 samples. A size of 0 adds an empty block
                // and leaves the position where it is, so empty blocks are covered as well; the
                // last block is cut to what remains.
                for (std::size_t at = 0; at < x.size();) {
                    const std::size_t n = std::min<std::size_t>(
                        x.size() - at, std::uniform_int_distribution<std::size_t>(0, 8)(random));
                    blocks.emplace_back(x.begin() + static_cast<std::ptrdiff_t>(at),
                                        x.begin() + static_cast<std::ptrdiff_t>(at + n));
                    at += n;
                }
                std::optional<std::size_t> found;
                std::size_t start = 0;
                for (const auto& block : blocks) {
                    std::uint32_t index = 0;
                    if (trigger->evaluate(block.data(), static_cast<std::uint32_t>(block.size()), index)) {
                        // The reference answers with a position in the whole sequence, so the
                        // samples of the blocks before are added: after blocks of 8 and 0 samples,
                        // index 1 is position 9.
                        found = start + index;
                        break;
                    }
                    start += block.size();
                }
                ASSERT_EQ(found, expected)
                    << "round " << round << " kind " << kind << " condition " << condition;
            }
        }
    }
}
