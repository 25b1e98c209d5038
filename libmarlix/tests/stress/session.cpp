/*
 * Drives the library through one seeded run and judges what it answers. open() finds or combines
 * the scenario's instrument, maps channels to members, opens the VK7 generators and makes the base
 * settings; run() then notes, journals and executes one call after another until a check reports a
 * violation. start() writes down in measurement_ what a measurement was set to, and force(),
 * stop(), poll(), await() and fetch() update these notes and use them to decide which checks
 * apply. The calls under test go through timed(), which watches for hangs and slow returns. open()
 * must have succeeded before run().
 */
#include "session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

#include "libmarlix.h"

namespace stress {

// What the run knows of the measurement it started.
struct Session::Measurement {
    // Mode, length, rate and pre-sample ratio as the getters gave them at the start, since the
    // getters later answer for settings made in the meantime.
    uint32_t mode = 0;
    uint64_t recordLength = 0;
    double sampleFrequency = 0.0;
    double preSampleRatio = 0.0;
    Expectation expected;
    bool due = false;  // its record (a stream's next block) must come
    std::chrono::milliseconds wait{0};  // for it once due (recordWait)
    std::chrono::steady_clock::time_point dueSince;
    // Data was seen by a poll, a wait or a fetch. In block mode it stays set; for a stream, a
    // fetch that wrote samples clears it, as the next block has yet to come.
    bool ready = false;
    bool flagsChecked = false;
    bool fetched = false;
    bool settingsChanged = false;   // a setting was made since the start
    bool generatorsChanged = false;  // the VK7 generators changed since the start
    std::vector<bool> enabled;       // the channels on at the start
};

struct Session::FetchRequest {
    uint64_t channelMask = 0;
    uint64_t start = 0;
    uint64_t length = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kEdgeTolerance = 2.0;  // samples

bool refused(int32_t status) {
    return status < 0;
}

std::string statusText(int32_t status) {
    return std::to_string(status);
}

// Seventeen digits tell two different doubles apart, so a mismatch in the last bit shows in the
// report; the longest such text has 24 characters and fits the buffer.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

// Draws the whole plan from the seed, so a saved call list finds the same signal and base settings
// again. The order and number of the draws are part of that: another draw in between gives old
// seeds another plan. The plan points to the scenario, which has to outlive it.
RunPlan planFor(const ScenarioKind& scenario, uint64_t seed) {
    std::mt19937_64 random(seed);
    RunPlan plan;
    plan.scenario = &scenario;
    plan.seed = seed;
    const double frequencies[] = {1e6, 1e6, 5e6, 100e3};
    const uint64_t lengths[] = {1000, 2000, 5000, 5000};
    plan.baseSampleFrequency = frequencies[random() % 4];
    plan.baseRecordLength = lengths[random() % 4];
    // Edges 0.75 records apart: a record holds one or two, and a shift by whole periods is longer
    // than the record.
    plan.signal.squareHertz = plan.baseSampleFrequency / (1.5 * static_cast<double>(plan.baseRecordLength));
    // Moves the edges by half a sample. At 1e6 Hz and 5000 samples the square has 133.3 Hz and a
    // period of 7500 samples; 180 / 7500 is 0.024 degrees, where a whole sample would be 0.048. An
    // edge right on a sampling instant could fall to either side of it.
    plan.signal.phaseDegrees = -180.0 * plan.signal.squareHertz / plan.baseSampleFrequency;
    plan.signal.timeScale = random() % 4 == 0 ? 0.0 : 1.0;
    plan.callCount = 300 + random() % 1701;
    return plan;
}

std::string headerOf(const RunPlan& plan) {
    return "stress " + plan.scenario->name + " " + std::to_string(plan.seed);
}

std::string reportOf(const RunPlan& plan, const Violation& violation, const std::vector<Call>& calls) {
    std::ostringstream text;
    text << "violation " << nameOf(violation.kind) << " scenario " << plan.scenario->name << " seed " << plan.seed
         << " after call " << calls.size() << ": " << violation.detail << "\n";
    text << "calls:\n" << headerOf(plan) << "\n";
    for (const Call& call : calls)
        text << textOf(call) << "\n";
    return text.str();
}

Session::Session(const RunPlan& plan, const RunOptions& options) : plan_(plan), options_(options) {
    // A journal that cannot be opened leaves journal_ null and the run goes on without one. The
    // header is flushed at once, so that even a crash in the first call leaves scenario and seed
    // behind.
    if (!options_.journal.empty()) {
        journal_ = std::fopen(options_.journal.c_str(), "w");
        if (journal_ != nullptr) {
            std::fprintf(journal_, "%s\n", headerOf(plan_).c_str());
            std::fflush(journal_);
        }
    }
    // A call that hangs does not come back to report() or run(), so the violation is put together
    // and printed from here, with the calls made so far; the allowed kinds are not asked.
    watchdog_ = std::make_unique<CallWatchdog>(options_.hangLimit, [this](const std::string& call) {
        const Violation hang{Kind::Hang, call + " did not return within " +
                                             std::to_string(options_.hangLimit.count() / 1000) + " s"};
        std::fputs(reportOf(plan_, hang, made_).c_str(), stdout);
        std::fflush(stdout);
    });
}

// Runs a library call under the watchdog and the call limit and hands on its result. The End
// object does its work in its destructor, after the result is computed, so that calls with and
// without a result share one path. Because the return type is deduced, the definition has to stand
// above the methods that use it.
template <class F>
auto Session::timed(const char* what, F&& call) {
    watchdog_->begin(what);
    const auto began = Clock::now();
    struct End {
        Session& session;
        const char* what;
        Clock::time_point began;
        ~End() {
            session.watchdog_->end();
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
            if (took > session.options_.callLimit)
                session.report(Kind::SlowCall, std::string(what) + " took " + std::to_string(took.count()) + " ms");
        }
    } end{*this, what, began};
    return call();
}

// Closes the instrument and the generators before LibExit, and keeps the watchdog until after it,
// since these calls go through timed() as well. A scope_ of zero means that there is no open
// instrument to close.
Session::~Session() {
    if (scope_ != 0)
        timed("ObjClose", [this] { ObjClose(scope_); });
    for (const uint32_t generator : generators_)
        timed("ObjClose", [generator] { ObjClose(generator); });
    timed("LibExit", [] { LibExit(); });
    watchdog_.reset();
    if (journal_ != nullptr)
        std::fclose(journal_);
}

// Keeps the first violation that is not allowed, so later checks of the same call cannot replace
// it. The calling method goes on unless it returns itself; run() looks at violation_ when the call
// is done.
void Session::report(Kind kind, const std::string& detail) {
    if (violation_ || options_.allowed.count(kind) != 0)
        return;
    violation_ = Violation{kind, detail};
}

uint32_t Session::openScope() {
    return timed("LstOpenOscilloscope", [this] { return LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialToOpen_); });
}

// Brings the session to the state run() needs. The serial number to open comes from the scenario
// for a single instrument, from the library's list for a chain, and from a new combined device for
// a pair. On false, error says why, and handles already kept in members are closed by the
// destructor.
bool Session::open(std::string& error) {
    LibInit();
    timed("LstUpdate", [] { LstUpdate(); });
    const ScenarioKind& kind = *plan_.scenario;
    std::vector<uint32_t> memberSerials = kind.serials;
    if (kind.combination == Combination::Vk12) {
        std::vector<uint32_t> handles;
        for (const uint32_t serial : kind.serials) {
            handles.push_back(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serial));
            if (handles.back() == 0) {
                error = "cannot open " + std::to_string(serial) + ": " + LibGetLastStatusStr();
                return false;
            }
        }
        // The answer is the serial number that openScope() opens the pair by; the members' own
        // handles have then done their work.
        serialToOpen_ = LstCreateCombinedDevice(handles.data(), static_cast<uint32_t>(handles.size()));
        for (const uint32_t handle : handles)
            ObjClose(handle);
    } else if (kind.combination == Combination::Chain) {
        // A chain is looked up in the list as a combined instrument, which its product id tells
        // from the members. None found leaves serialToOpen_ at zero, which is caught below.
        for (uint32_t i = 0; i < LstGetCount(); ++i)
            if (LstDevGetProductId(MARLIX_IDKIND_INDEX, i) == PRODUCT_ID_COMBINED)
                serialToOpen_ = LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, i);
    } else {
        serialToOpen_ = kind.serials.front();
    }
    if (serialToOpen_ == 0) {
        error = "no instrument to open: " + std::string(LibGetLastStatusStr());
        return false;
    }
    scope_ = openScope();
    if (scope_ == 0) {
        error = "cannot open " + std::to_string(serialToOpen_) + ": " + LibGetLastStatusStr();
        return false;
    }
    if (kind.combination != Combination::Single) {
        // The library's own member order replaces the scenario's, because the channels are matched
        // to members by walking this list. Eight places are enough for the three members of the
        // longest scenario.
        std::vector<uint32_t> serials(8);
        const uint32_t count = LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, serialToOpen_,
                                                               serials.data(), static_cast<uint32_t>(serials.size()));
        memberSerials.assign(serials.begin(), serials.begin() + count);
    }
    for (std::size_t member = 0; member < memberSerials.size(); ++member) {
        const uint16_t channels = kind.combination == Combination::Single
                                      ? ScpGetChannelCount(scope_)
                                      : LstCbScpGetChannelCount(MARLIX_IDKIND_SERIAL_NUMBER, serialToOpen_,
                                                                memberSerials[member]);
        // Adds one entry a channel: members with four and two channels would give 0, 0, 0, 0, 1,
        // 1. Later checks find a channel's member by its number here.
        memberOfChannel_.insert(memberOfChannel_.end(), channels, static_cast<uint32_t>(member));
        memberIsVk7_.push_back(isVk7Serial(memberSerials[member]));
        if (memberIsVk7_.back()) {
            const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, memberSerials[member]);
            if (generator == 0) {
                error = "cannot open the generator of " + std::to_string(memberSerials[member]) + ": " +
                        LibGetLastStatusStr();
                return false;
            }
            generators_.push_back(generator);
            // Leaves empty entries for earlier members without a generator: a VK8 before a VK7
            // gives one empty entry and one handle. Members after the last VK7 get none, so this
            // list may be shorter than memberIsVk7_.
            generatorOfMember_.resize(member + 1);
            generatorOfMember_[member] = generator;
        }
    }
    vk7Lag_.assign(memberIsVk7_.size(), std::vector<std::optional<double>>(memberIsVk7_.size()));
    // Has to follow the opening of the generators, which hasGenerators is taken from, and to
    // precede setUp(), which uses the facts.
    readFacts();
    if (memberOfChannel_.size() != facts_.channels) {
        error = "the members' channels do not add up to the instrument's";
        return false;
    }
    setUp();
    return true;
}

void Session::readFacts() {
    // Reads what call generation and the checks need to know of the opened instrument. A count the
    // library answers may exceed the room given, so what is copied is cut to 32 resolutions and 64
    // ranges.
    facts_.channels = ScpGetChannelCount(scope_);
    facts_.measureModes = ScpGetMeasureModes(scope_);
    uint8_t resolutions[32];
    const uint32_t count = ScpGetResolutions(scope_, resolutions, 32);
    facts_.resolutions.assign(resolutions, resolutions + std::min<uint32_t>(count, 32));
    facts_.sampleFrequencyMax = ScpGetSampleFrequencyMax(scope_);
    facts_.recordLengthMax = ScpGetRecordLengthMax(scope_);
    for (uint16_t ch = 0; ch < facts_.channels; ++ch) {
        double ranges[64];
        const uint32_t n = ScpChGetRanges(scope_, ch, ranges, 64);
        facts_.ranges.emplace_back(ranges, ranges + std::min<uint32_t>(n, 64));
        facts_.couplings.push_back(ScpChGetCouplings(scope_, ch));
        facts_.triggerKinds.push_back(ScpChTrGetKindsEx(scope_, ch, MARLIX_MEASUREMODE_BLOCK));
    }
    facts_.hasGenerators = !generators_.empty();
    // Cut to what the instrument can do, while the square keeps the plan's frequency. With 5e6 Hz
    // planned, 5000 samples and a maximum of 1e6 Hz, the square of 666.7 Hz has a period of 1500
    // samples instead of 7500.
    facts_.baseSampleFrequency = std::min(plan_.baseSampleFrequency, facts_.sampleFrequencyMax);
    facts_.baseRecordLength = plan_.baseRecordLength;
    facts_.squareHertz = plan_.signal.squareHertz;
}

// Block mode at the base settings, every channel on at DC over a range that holds the square,
// no trigger; the VK7 generators playing the square.
void Session::setUp() {
    if ((facts_.measureModes & MARLIX_MEASUREMODE_BLOCK) != 0)
        ScpSetMeasureMode(scope_, MARLIX_MEASUREMODE_BLOCK);
    ScpSetSampleFrequency(scope_, facts_.baseSampleFrequency);
    ScpSetRecordLength(scope_, facts_.baseRecordLength);
    for (uint16_t ch = 0; ch < facts_.channels; ++ch) {
        ScpChSetEnabled(scope_, ch, 1);
        ScpChSetCoupling(scope_, ch, MARLIX_COUPLING_DC_VOLTS);
        ScpChSetRange(scope_, ch, 2.0);
        ScpChTrSetEnabled(scope_, ch, 0);
    }
    // With no trigger on, the time-out of 10 ms is what brings a record; start() counts a block
    // with a time-out of up to 1 s as due.
    ScpSetTriggerTimeOut(scope_, 0.01);
    if (!generators_.empty()) {
        setUpGenerators(facts_.squareHertz);
        for (const uint32_t generator : generators_)
            GenStart(generator);
        // Set once the generators are started; until then checkRecord() leaves the square on VK7
        // channels unjudged.
        generatorsPlaySquare_ = true;
    }
}

void Session::setUpGenerators(double hertz) {
    // The offset of zero matters: readSquare() tells the halves of the square by their sign. The
    // generators are only set here, not started.
    for (const uint32_t generator : generators_) {
        timed("GenSetSignalType", [generator] { return GenSetSignalType(generator, MARLIX_SIGNALTYPE_SQUARE); });
        timed("GenSetFrequency", [generator, hertz] { return GenSetFrequency(generator, hertz); });
        timed("GenSetAmplitude", [generator] { return GenSetAmplitude(generator, 1.0); });
        timed("GenSetOffset", [generator] { return GenSetOffset(generator, 0.0); });
        timed("GenSetOutputOn", [generator] { return GenSetOutputOn(generator, 1); });
    }
    // What a generator took may differ from the request, and the period must be worked out from
    // what it plays.
    readGeneratorHertz();
}

void Session::readGeneratorHertz() {
    memberHertz_.assign(memberIsVk7_.size(), 0.0);
    for (std::size_t member = 0; member < generatorOfMember_.size(); ++member)
        if (generatorOfMember_[member])
            memberHertz_[member] = GenGetFrequency(*generatorOfMember_[member]);
}

double Session::squareHertzOf(uint32_t member) const {
    return memberIsVk7_.at(member) ? memberHertz_.at(member) : plan_.signal.squareHertz;
}

// Carries out the calls in order and stops at the first violation. made_ then ends with the call
// that showed it, which is the list the report prints.
std::optional<Violation> Session::run(const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        // Noted and flushed before the call is made, so that a call that hangs or crashes is the
        // last one on the list.
        made_.push_back(call);
        if (journal_ != nullptr) {
            std::fprintf(journal_, "%s\n", textOf(call).c_str());
            std::fflush(journal_);
        }
        execute(call);
        if (violation_)
            return violation_;
    }
    return std::nullopt;
}

// Hands each call to the method that makes and checks it. The three setting methods treat what
// they do not name as PreSampleRatio, MeasureMode or ChTrEnabled, so a new setting needs its own
// case there as well as here.
void Session::execute(const Call& call) {
    switch (call.op) {
        case Op::SampleFrequency:
        case Op::PreSampleRatio:
        case Op::TriggerTimeOut:
            return doubleSetting(call);
        case Op::RecordLength:
        case Op::Resolution:
        case Op::MeasureMode:
            return integerSetting(call);
        case Op::ChEnabled:
        case Op::ChRange:
        case Op::ChCoupling:
        case Op::ChTrKind:
        case Op::ChTrLevel:
        case Op::ChTrEnabled:
            return channelSetting(call);
        case Op::Start:
            return start();
        case Op::Stop:
            return stop();
        case Op::Force:
            return force();
        case Op::Poll:
            return poll();
        case Op::Await:
            return await(call.a);
        case Op::Fetch:
            return fetch(call, false);
        case Op::FetchAsync:
            return fetch(call, true);
        case Op::GenSetUp:
        case Op::GenStart:
        case Op::GenStop:
            return generators(call);
        case Op::Sleep:
            std::this_thread::sleep_for(std::chrono::milliseconds(call.a));
            return;
        case Op::Reopen:
            return reopen();
    }
}

// Called before the setting is made, and so also for one that is refused. From then on the sample
// count and the square of the measurement are no longer judged, and its flags only against each
// other.
void Session::settingsTouched() {
    if (measurement_)
        measurement_->settingsChanged = true;
}

// A setter, its verify call (where it has one) and its getter: the verify call predicts the
// setter, the getter reads what the setter answered, SUCCESS only for the request itself.
void Session::doubleSetting(const Call& call) {
    settingsTouched();
    const double request = call.x;
    const uint32_t scope = scope_;
    double verified = 0.0;
    int32_t verifyStatus = 0;
    bool verifies = true;
    double taken = 0.0;
    double read = 0.0;
    const char* name = "";
    switch (call.op) {
        case Op::SampleFrequency:
            name = "ScpSetSampleFrequency";
            // Verify goes before the setter, while the old setting still stands, and its status is
            // read at once: the setter's own status would take its place.
            verified = timed("ScpVerifySampleFrequency", [&] { return ScpVerifySampleFrequency(scope, request); });
            verifyStatus = LibGetLastStatus();
            taken = timed(name, [&] { return ScpSetSampleFrequency(scope, request); });
            break;
        case Op::TriggerTimeOut:
            name = "ScpSetTriggerTimeOut";
            verified = timed("ScpVerifyTriggerTimeOut", [&] { return ScpVerifyTriggerTimeOut(scope, request); });
            verifyStatus = LibGetLastStatus();
            taken = timed(name, [&] { return ScpSetTriggerTimeOut(scope, request); });
            break;
        default:
            name = "ScpSetPreSampleRatio";
            verifies = false;
            taken = timed(name, [&] { return ScpSetPreSampleRatio(scope, request); });
            break;
    }
    // Read before the getter below, which may set a status of its own.
    const int32_t status = LibGetLastStatus();
    switch (call.op) {
        case Op::SampleFrequency:
            read = ScpGetSampleFrequency(scope);
            break;
        case Op::TriggerTimeOut:
            read = ScpGetTriggerTimeOut(scope);
            break;
        default:
            read = ScpGetPreSampleRatio(scope);
            break;
    }
    const std::string said = std::string(name) + "(" + number(request) + ") took " + number(taken) + " with status " +
                             statusText(status);
    // A sample frequency's verify call answers any difference as VALUE_MODIFIED, a clipped one too.
    const bool sameStatus = verifyStatus == status || (call.op == Op::SampleFrequency &&
                                                       verifyStatus == MARLIX_STATUS_VALUE_MODIFIED &&
                                                       status == MARLIX_STATUS_VALUE_CLIPPED);
    // Both refused means nothing was predicted or taken. Once either accepts, value and status
    // must agree, so a verify call that accepts what the setter refuses is reported too.
    if (verifies && (!refused(status) || !refused(verifyStatus)) && (verified != taken || !sameStatus))
        report(Kind::VerifySet, "verify answered " + number(verified) + " with status " + statusText(verifyStatus) +
                                    ", " + said);
    if (status == MARLIX_STATUS_SUCCESS && !(taken == request))
        report(Kind::Status, said);
    if (!(read == taken))
        report(Kind::SetGet, said + ", the getter reads " + number(read));
    if (call.op == Op::SampleFrequency) {
        const double max = ScpGetSampleFrequencyMax(scope);
        if (taken > max)
            report(Kind::OverMax, said + " above the maximum " + number(max));
    }
}

// The whole-number twin of doubleSetting(), with the same order of verify, set, status and getter.
// Only the record length has a verify call here, and its status must match the setter's without
// exception.
void Session::integerSetting(const Call& call) {
    settingsTouched();
    const uint32_t scope = scope_;
    const uint64_t request = call.a;
    uint64_t verified = 0;
    int32_t verifyStatus = 0;
    bool verifies = false;
    uint64_t taken = 0;
    uint64_t read = 0;
    const char* name = "";
    switch (call.op) {
        case Op::RecordLength:
            name = "ScpSetRecordLength";
            verifies = true;
            verified = timed("ScpVerifyRecordLength", [&] { return ScpVerifyRecordLength(scope, request); });
            verifyStatus = LibGetLastStatus();
            taken = timed(name, [&] { return ScpSetRecordLength(scope, request); });
            break;
        case Op::Resolution:
            name = "ScpSetResolution";
            taken = timed(name, [&] { return ScpSetResolution(scope, static_cast<uint8_t>(request)); });
            break;
        default:
            name = "ScpSetMeasureMode";
            taken = timed(name, [&] { return ScpSetMeasureMode(scope, static_cast<uint32_t>(request)); });
            break;
    }
    const int32_t status = LibGetLastStatus();
    switch (call.op) {
        case Op::RecordLength:
            read = ScpGetRecordLength(scope);
            break;
        case Op::Resolution:
            read = ScpGetResolution(scope);
            break;
        default:
            read = ScpGetMeasureMode(scope);
            break;
    }
    const std::string said = std::string(name) + "(" + std::to_string(request) + ") took " + std::to_string(taken) +
                             " with status " + statusText(status);
    if (verifies && (!refused(status) || !refused(verifyStatus)) && (verified != taken || verifyStatus != status))
        report(Kind::VerifySet, "verify answered " + std::to_string(verified) + " with status " +
                                    statusText(verifyStatus) + ", " + said);
    if (status == MARLIX_STATUS_SUCCESS && taken != request)
        report(Kind::Status, said);
    if (read != taken)
        report(Kind::SetGet, said + ", the getter reads " + std::to_string(read));
    if (call.op == Op::RecordLength) {
        const uint64_t max = ScpGetRecordLengthMax(scope);
        if (taken > max)
            report(Kind::OverMax, said + " above the maximum " + std::to_string(max));
    }
}

void Session::channelSetting(const Call& call) {
    settingsTouched();
    const uint32_t scope = scope_;
    const uint16_t ch = static_cast<uint16_t>(call.a);
    // One double holds the answers of all six settings, so that one set of checks serves them.
    // Masks pass through it unchanged up to 2 to the power of 53.
    double request = 0.0;
    double taken = 0.0;
    double read = 0.0;
    const char* name = "";
    switch (call.op) {
        case Op::ChEnabled:
            name = "ScpChSetEnabled";
            request = static_cast<double>(call.b);
            taken = timed(name, [&] { return ScpChSetEnabled(scope, ch, static_cast<uint8_t>(call.b)); });
            break;
        case Op::ChRange:
            name = "ScpChSetRange";
            request = call.x;
            taken = timed(name, [&] { return ScpChSetRange(scope, ch, call.x); });
            break;
        case Op::ChCoupling:
            name = "ScpChSetCoupling";
            request = static_cast<double>(call.b);
            taken = static_cast<double>(timed(name, [&] { return ScpChSetCoupling(scope, ch, call.b); }));
            break;
        case Op::ChTrKind:
            name = "ScpChTrSetKind";
            request = static_cast<double>(call.b);
            taken = static_cast<double>(timed(name, [&] { return ScpChTrSetKind(scope, ch, call.b); }));
            break;
        case Op::ChTrLevel:
            name = "ScpChTrSetLevel";
            request = call.x;
            taken = timed(name, [&] { return ScpChTrSetLevel(scope, ch, 0, call.x); });
            break;
        default:
            name = "ScpChTrSetEnabled";
            request = static_cast<double>(call.b);
            taken = timed(name, [&] { return ScpChTrSetEnabled(scope, ch, static_cast<uint8_t>(call.b)); });
            break;
    }
    const int32_t status = LibGetLastStatus();
    switch (call.op) {
        case Op::ChEnabled:
            read = ScpChGetEnabled(scope, ch);
            break;
        case Op::ChRange:
            read = ScpChGetRange(scope, ch);
            break;
        case Op::ChCoupling:
            read = static_cast<double>(ScpChGetCoupling(scope, ch));
            break;
        case Op::ChTrKind:
            read = static_cast<double>(ScpChTrGetKind(scope, ch));
            break;
        case Op::ChTrLevel:
            read = ScpChTrGetLevel(scope, ch, 0);
            break;
        default:
            read = ScpChTrGetEnabled(scope, ch);
            break;
    }
    const int32_t readStatus = LibGetLastStatus();
    const std::string said = std::string(name) + "(" + std::to_string(ch) + ", " + number(request) + ") took " +
                             number(taken) + " with status " + statusText(status);
    if (status == MARLIX_STATUS_SUCCESS && !(taken == request))
        report(Kind::Status, said);
    // A getter may itself be refused, and its answer then says nothing about the setting.
    if (!refused(readStatus) && !(read == taken))
        report(Kind::SetGet, said + ", the getter reads " + number(read));
}

// Starts a measurement and writes down what to expect of it. The settings are read before the
// start, as they are what the record will be judged by. measurement_ is replaced when the start
// succeeds; after a refusal it still describes the earlier record, unless a failed synchronisation
// has cleared it.
void Session::start() {
    const uint32_t scope = scope_;
    const uint8_t running = ScpIsRunning(scope);
    const uint64_t length = ScpGetRecordLength(scope);
    if (length > kLongestRecord * facts_.baseRecordLength)
        return;
    auto next = std::make_unique<Measurement>();
    next->mode = ScpGetMeasureMode(scope);
    next->recordLength = length;
    next->sampleFrequency = ScpGetSampleFrequency(scope);
    next->preSampleRatio = ScpGetPreSampleRatio(scope);
    const double timeOut = ScpGetTriggerTimeOut(scope);
    bool anyEnabled = false;
    bool anyTrigger = false;
    bool activeTrigger = false;
    // Each member streams its own channels: the one with the fewest bytes a record decides.
    std::vector<uint64_t> enabledOfMember(memberIsVk7_.size(), 0);
    for (uint16_t ch = 0; ch < facts_.channels; ++ch) {
        const bool enabled = ScpChGetEnabled(scope, ch) != 0;
        enabledOfMember.at(memberOfChannel_.at(ch)) += enabled ? 1 : 0;
        next->enabled.push_back(enabled);
        const bool trigger = next->mode == MARLIX_MEASUREMODE_BLOCK && ScpChTrGetEnabled(scope, ch) != 0;
        anyEnabled = anyEnabled || enabled;
        // A trigger on a channel that is off counts here, so noTriggerEnabled is false, but it
        // does not make activeTrigger true.
        anyTrigger = anyTrigger || trigger;
        activeTrigger = activeTrigger || (enabled && trigger);
    }
    next->expected.neverTimesOut = timeOut < 0.0;
    next->expected.noTriggerEnabled = !anyTrigger;
    next->expected.activeTrigger = activeTrigger;
    // Without a trigger source a time-out of -1 may wait: only a time-out brings the record for sure.
    const bool timesOut = next->mode == MARLIX_MEASUREMODE_BLOCK && timeOut >= 0.0 && timeOut <= 1.0;
    // Decides whether a record that fails to appear is a violation. A block with a longer
    // time-out, or with none, becomes due only through force().
    next->due = next->mode == MARLIX_MEASUREMODE_STREAM || timesOut;
    // The samples are the time-out's and the record's together: 0.01 s at 1e6 Hz and 5000 samples
    // make 15000, for which one member adds 75 ms to the limit.
    next->wait = recordWait(options_.dueLimit,
                            (timesOut ? timeOut : 0.0) * next->sampleFrequency + static_cast<double>(length),
                            memberIsVk7_.size());
    next->dueSince = Clock::now();
    const ClockSetUp clockSetUp{next->sampleFrequency, ScpGetResolution(scope), next->enabled};

    // Asked before the start so that a refused one can be seen to have dropped a record that was
    // ready.
    const uint8_t readyBefore = ScpIsDataReady(scope);
    const uint8_t started = timed("ScpStart", [scope] { return ScpStart(scope); });
    const int32_t status = LibGetLastStatus();
    // A chain's synchronisation measurement runs in the members' memory, so the record before it is
    // gone whether or not it comes within its wait.
    const bool syncFailed = started == 0 && status == MARLIX_STATUS_SYNCHRONIZATION_FAILED;
    if (syncFailed) {
        report(Kind::SyncFailed, "ScpStart could not synchronise the members");
        measurement_.reset();
    } else if (started == 0 && running == 0 && readyBefore != 0 && ScpIsDataReady(scope) == 0) {
        report(Kind::LostRecord,
               "a ScpStart refused with status " + statusText(status) + " dropped the record that was ready");
    }
    // A VK7's generator shares the clock chip that its oscilloscope's start sets, and a start that
    // sets it anew restarts the generator's signal: the members' generators, each restarted by its
    // own member's start, lag each other anew.
    if (started != 0 || status != MARLIX_STATUS_MEASUREMENT_RUNNING) {
        // A first start has nothing to compare with, and one refused because a measurement ran is
        // kept out above. The same rate, resolution and channels as last time leave the lags
        // standing.
        if (lastClockSetUp_ && *lastClockSetUp_ != clockSetUp)
            forgetVk7Lags();
        lastClockSetUp_ = clockSetUp;
    }
    // Answer and status must agree: started with an error status is reported, and so is not
    // started without one.
    if ((started != 0) == refused(status) || (started == 0 && status == MARLIX_STATUS_SUCCESS))
        report(Kind::Status, "ScpStart answered " + std::to_string(started) + " with status " + statusText(status));
    // The header lets a stream record shorter than two USB packets fail where the instrument has
    // no whole multiple of the rate to sample it at; 2048 bytes are two packets of the largest size.
    uint64_t fewestEnabled = 0;
    for (const uint64_t enabled : enabledOfMember)
        if (enabled != 0 && (fewestEnabled == 0 || enabled < fewestEnabled))
            fewestEnabled = enabled;
    // Bytes a sample are rounded up: 12 bits take 2. A stream of 1000 samples with one channel on
    // is then 2000 bytes, below 2048, and may be refused; 2000 samples make 4000 and get no such
    // excuse.
    const uint64_t recordBytes = length * fewestEnabled * ((ScpGetResolution(scope) + 7u) / 8u);
    const bool mayLackRate = next->mode == MARLIX_MEASUREMODE_STREAM && recordBytes < 2048 &&
                             status == MARLIX_STATUS_UNSUCCESSFUL;
    // A refusal counts when nothing ran and a channel was on; a start with every channel off has
    // nothing to measure.
    if (started == 0 && running == 0 && anyEnabled && status != MARLIX_STATUS_MEASUREMENT_RUNNING &&
        !mayLackRate && !syncFailed)
        report(Kind::StartRefused, "ScpStart refused with status " + statusText(status) + " while nothing ran");
    if (started != 0) {
        startedEnabled_ = next->enabled;
        measurement_ = std::move(next);
    }
}

// A channel switched on after the start is not in the record.
bool Session::measuredAtStart(uint16_t channel) const {
    if (measurement_)
        return measurement_->enabled.at(channel);
    // After stop() has dropped the measurement, the channels of the last start still hold. With no
    // start since opening there is nothing to exclude, and each channel counts.
    return startedEnabled_.empty() || startedEnabled_.at(channel);
}

void Session::stop() {
    const uint32_t scope = scope_;
    const uint8_t stopped = timed("ScpStop", [scope] { return ScpStop(scope); });
    const int32_t status = LibGetLastStatus();
    if ((stopped != 0) == refused(status))
        report(Kind::Status, "ScpStop answered " + std::to_string(stopped) + " with status " + statusText(status));
    if (stopped == 0)
        return;
    if (ScpIsRunning(scope) != 0)
        report(Kind::StopRunning, "running after ScpStop answered true");
    // Without data seen, the record is given up and no longer judged. One that was ready can still
    // be fetched and keeps its notes, but no more data must come after the stop.
    if (measurement_ && !measurement_->ready)
        measurement_.reset();
    else if (measurement_)
        measurement_->due = false;
}

void Session::force() {
    const uint32_t scope = scope_;
    const uint8_t forced = timed("ScpForceTrigger", [scope] { return ScpForceTrigger(scope); });
    const int32_t status = LibGetLastStatus();
    if ((forced != 0) == refused(status))
        report(Kind::Status, "ScpForceTrigger answered " + std::to_string(forced) + " with status " +
                                 statusText(status));
    if (!measurement_ || measurement_->ready || measurement_->mode != MARLIX_MEASUREMODE_BLOCK)
        return;
    // A force that was taken makes the record due even with an endless time-out, and flagsFault()
    // will then insist on the forced flag.
    if (forced != 0) {
        measurement_->expected.forceAccepted = true;
        if (!measurement_->due)
            measurement_->dueSince = Clock::now();
        measurement_->due = true;
    } else if (status == MARLIX_STATUS_UNSUCCESSFUL && ScpIsRunning(scope) != 0) {
        // Refused once the measurement has triggered: its record is on its way.
        if (!measurement_->due)
            measurement_->dueSince = Clock::now();
        measurement_->due = true;
    }
}

// Makes the status calls a waiting caller would repeat. Running and overflow are asked for their
// time alone and their answers not judged; ready data sets off the check of the flags.
void Session::poll() {
    const uint32_t scope = scope_;
    const uint8_t ready = timed("ScpIsDataReady", [scope] { return ScpIsDataReady(scope); });
    timed("ScpIsRunning", [scope] { return ScpIsRunning(scope); });
    timed("ScpIsDataOverflow", [scope] { return ScpIsDataOverflow(scope); });
    if (ready != 0 && measurement_) {
        measurement_->ready = true;
        checkFlags();
    }
}

// Asks about once a millisecond, and at least once even with a limit of zero, because the clock is
// looked at after the question. A violation found meanwhile, such as a slow call, also ends the
// wait with false.
bool Session::waitForData(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    const uint32_t scope = scope_;
    while (true) {
        if (timed("ScpIsDataReady", [scope] { return ScpIsDataReady(scope); }) != 0)
            return true;
        if (Clock::now() > deadline || violation_)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Session::await(uint64_t milliseconds) {
    if (!measurement_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(milliseconds, 5)));
        return;
    }
    if (measurement_->ready && measurement_->mode == MARLIX_MEASUREMODE_BLOCK)
        return;
    const bool due = measurement_->due;
    // A record that must come gets the full wait worked out at the start, whatever the call asks;
    // otherwise the call's own time holds and its end is no violation.
    const auto limit = due ? measurement_->wait : std::chrono::milliseconds(milliseconds);
    if (waitForData(limit)) {
        measurement_->ready = true;
        // For a stream this is the next block, whose first fetch is checked for its length again.
        measurement_->fetched = false;
        checkFlags();
    } else if (due) {
        const Expectation& expected = measurement_->expected;
        const uint8_t running = ScpIsRunning(scope_);
        report(Kind::LostRecord, std::string("no data within ") + std::to_string(limit.count() / 1000) +
                                     " s: " +
                                     (measurement_->mode == MARLIX_MEASUREMODE_STREAM ? "stream"
                                      : expected.forceAccepted                        ? "forced"
                                                                                      : "time-out") +
                                     (measurement_->settingsChanged ? ", settings made while it measured" : "") +
                                     ", running " + std::to_string(running));
        // Reported (or allowed) once: later waits for it are short.
        measurement_->due = false;
    }
}

void Session::checkFlags() {
    Measurement& measurement = *measurement_;
    if (measurement.flagsChecked || measurement.mode != MARLIX_MEASUREMODE_BLOCK)
        return;
    measurement.flagsChecked = true;
    TriggerFlags flags;
    flags.triggered = ScpIsTriggered(scope_);
    flags.timedOut = ScpIsTimeOutTriggered(scope_);
    flags.forced = ScpIsForceTriggered(scope_);
    for (uint16_t ch = 0; ch < facts_.channels; ++ch)
        if (ScpChTrIsTriggered(scope_, ch) != 0)
            flags.channelsTriggered.push_back(ch);
    Expectation expected = measurement.expected;
    if (measurement.settingsChanged) {
        // A setting made while it measured may have started it again: the flags only must not
        // contradict each other.
        expected = Expectation{};
        // Taking the flag itself as the expectation keeps that comparison from failing; what
        // remains is that a trigger is named and that a time-out, a force and a channel do not
        // claim the record together.
        expected.forceAccepted = flags.forced != 0;
    }
    if (const auto fault = flagsFault(flags, expected))
        report(Kind::Flags, *fault);
}

// Fetches into fresh buffers, then checks the count, the flags and the samples. The buffers are
// filled with NaN beforehand, so that a sample the library did not write can be told from one it
// did. The state before and after tells whether the fetch took the record even when it wrote
// nothing.
void Session::fetch(const Call& call, bool async) {
    const uint32_t scope = scope_;
    const uint64_t recordLength = ScpGetRecordLength(scope);
    FetchRequest request;
    request.channelMask = call.a;
    // A share of 0.5 of 5000 samples starts at 2500; shares from 1 to 2 start at or past the end,
    // and larger ones are cut to 2.
    request.start = static_cast<uint64_t>(std::floor(std::clamp(call.x, 0.0, 2.0) * static_cast<double>(recordLength)));
    request.length = call.b == kWholeRecord  ? recordLength
                     : call.b == kPastRecord ? recordLength + 100
                                             : call.b;
    if (request.length > kLongestRecord * 4 * facts_.baseRecordLength)
        return;
    const bool readyBefore = measurement_ && measurement_->ready;
    // A fetch takes a completed block measurement even when it writes nothing (a start past the
    // record's end, no measured channel asked for). Whether one was there to take: running read
    // before ready, so that one completing in between counts as there.
    const bool mayTake = measurement_ && !measurement_->ready && measurement_->mode == MARLIX_MEASUREMODE_BLOCK;
    const bool runningBefore = mayTake && ScpIsRunning(scope) != 0;
    const bool offeredBefore = mayTake && ScpIsDataReady(scope) != 0;
    std::vector<std::vector<float>> data(facts_.channels);
    std::vector<float*> buffers(facts_.channels, nullptr);
    for (uint16_t ch = 0; ch < facts_.channels; ++ch)
        if ((request.channelMask >> ch) & 1u) {
            data[ch].assign(request.length, std::numeric_limits<float>::quiet_NaN());
            buffers[ch] = data[ch].data();
        }
    uint64_t written = 0;
    if (!async) {
        written = timed("ScpGetData", [&] {
            return ScpGetData(scope, buffers.data(), facts_.channels, request.start, request.length);
        });
        const int32_t status = LibGetLastStatus();
        if ((written == 0 && status == MARLIX_STATUS_SUCCESS) || (written > 0 && refused(status)))
            report(Kind::Status, "ScpGetData wrote " + std::to_string(written) + " samples with status " +
                                     statusText(status));
        if (written > 0 && written < request.length && status == MARLIX_STATUS_SUCCESS)
            report(Kind::Status, "ScpGetData wrote " + std::to_string(written) + " of " +
                                     std::to_string(request.length) + " samples with SUCCESS");
    } else {
        const uint8_t began = timed("ScpStartGetDataAsync", [&] {
            return ScpStartGetDataAsync(scope, buffers.data(), facts_.channels, request.start, request.length);
        });
        if (began == 0)
            return;
        const auto deadline = Clock::now() + options_.dueLimit;
        while (timed("ScpIsGetDataAsyncCompleted", [scope] { return ScpIsGetDataAsyncCompleted(scope); }) == 0) {
            if (Clock::now() > deadline) {
                report(Kind::LostRecord, "an asynchronous fetch did not complete within the wait");
                // The buffers end with this method, so the fetch is called off before it returns.
                timed("ScpCancelGetDataAsync", [scope] { return ScpCancelGetDataAsync(scope); });
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The samples written: those up to the first that kept its NaN, in any fetched channel.
        for (uint16_t ch = 0; ch < facts_.channels; ++ch)
            if (buffers[ch] != nullptr && ScpChGetEnabled(scope, ch) != 0 && measuredAtStart(ch)) {
                uint64_t n = 0;
                while (n < request.length && !std::isnan(data[ch][n]))
                    ++n;
                // The longest channel counts. One that got fewer samples still has a NaN before
                // that point, and checkRecord() reports it.
                written = std::max(written, n);
            }
    }
    if (written == 0) {
        // The record counts as taken if it was ready before, or if the measurement ended during
        // the fetch and left nothing to offer. From here on it is neither awaited nor expected to
        // be whole.
        if (offeredBefore || (runningBefore && ScpIsRunning(scope) == 0 && ScpIsDataReady(scope) == 0)) {
            measurement_->ready = true;
            measurement_->fetched = true;
            checkFlags();
        }
        return;
    }
    // A stream's record is as whole as a block's: the first fetch after its data ready gets all of it.
    if (measurement_ && readyBefore && !measurement_->fetched && !measurement_->settingsChanged && !async) {
        // Cut at the record's end: 5100 samples asked from 2500 of a record of 5000 make 2500. The
        // start is tested first, as the unsigned difference would wrap for one past the end.
        const uint64_t expected = request.start >= measurement_->recordLength
                                      ? 0
                                      : std::min(request.length, measurement_->recordLength - request.start);
        if (written != expected)
            report(Kind::Data, "ScpGetData wrote " + std::to_string(written) + " samples of a record of " +
                                   std::to_string(measurement_->recordLength) + " from " +
                                   std::to_string(request.start) + "; " + std::to_string(expected) + " expected");
    }
    if (measurement_ && measurement_->mode == MARLIX_MEASUREMODE_BLOCK && !measurement_->ready) {
        // A fetch that took a record found it ready.
        measurement_->ready = true;
        checkFlags();
    }
    // Goes before the changes below: clearing a stream's ready first would make checkRecord() skip
    // its square.
    checkRecord(request, data, written);
    if (measurement_) {
        measurement_->fetched = true;
        if (measurement_->mode == MARLIX_MEASUREMODE_STREAM)
            measurement_->ready = false;
    }
}

// The samples inside the range's span, and each channel's square whole and aligned with the others.
void Session::checkRecord(const FetchRequest& request, const std::vector<std::vector<float>>& data, uint64_t written) {
    const uint32_t scope = scope_;
    // With no measurement on record, or settings made since, the rate and coupling to judge by are
    // uncertain; then the range check alone is made.
    const bool known = measurement_ && !measurement_->settingsChanged && measurement_->ready;
    const bool block = known && measurement_->mode == MARLIX_MEASUREMODE_BLOCK;
    uint64_t validFrom = 0;
    if (block) {
        const double preSamples = measurement_->preSampleRatio * static_cast<double>(measurement_->recordLength);
        const double valid = static_cast<double>(ScpGetValidPreSampleCount(scope));
        // Skips the pre-samples the instrument does not count as valid, and two more as a margin.
        // With a ratio of 0.5, 5000 samples and 2000 valid pre-samples, 500 are void and judging
        // begins at 502.
        validFrom = static_cast<uint64_t>(std::max(0.0, std::ceil(preSamples - valid) + 2.0));
    }
    std::vector<std::optional<SquareReading>> readings(facts_.channels);
    for (uint16_t ch = 0; ch < facts_.channels; ++ch) {
        if (data[ch].empty() || ScpChGetEnabled(scope, ch) == 0 || !measuredAtStart(ch))
            continue;
        double minimum = 0.0;
        double maximum = 0.0;
        ScpChGetDataValueRange(scope, ch, &minimum, &maximum);
        const double slack = 1e-6 * std::max(1.0, maximum - minimum);
        for (uint64_t i = 0; i < written; ++i) {
            const double value = data[ch][i];
            // A NaN left from the fill fails here too, so a sample the library claims but did not
            // write is reported.
            if (!std::isfinite(value) || value < minimum - slack || value > maximum + slack) {
                report(Kind::Data, "channel " + std::to_string(ch) + " sample " + std::to_string(request.start + i) +
                                       " is " + number(value) + " outside [" + number(minimum) + ", " +
                                       number(maximum) + "]");
                return;
            }
        }
        if (!known)
            continue;
        const uint64_t coupling = ScpChGetCoupling(scope, ch);
        if (coupling != MARLIX_COUPLING_DC_VOLTS && coupling != MARLIX_COUPLING_AC_VOLTS)
            continue;
        const uint32_t member = memberOfChannel_.at(ch);
        // A VK7 sees its own generator, so its square cannot be judged when a generator is
        // stopped, plays another signal or was changed after the start.
        if (memberIsVk7_.at(member) && (!generatorsPlaySquare_ || measurement_->generatorsChanged))
            continue;
        const double period = measurement_->sampleFrequency / squareHertzOf(member);
        // Below 16 samples a period, two samples of tolerance are too large a part of a half
        // period of eight to judge the edges by.
        if (period < 8.0 * kEdgeTolerance)
            continue;
        std::vector<float> samples(data[ch].begin(), data[ch].begin() + static_cast<std::ptrdiff_t>(written));
        SquareReading reading = readSquare(samples, request.start, validFrom, period, kEdgeTolerance);
        if (!reading.fault.empty()) {
            report(Kind::Splice, "channel " + std::to_string(ch) + ": " + reading.fault);
            return;
        }
        if (reading.edges > 0)
            readings[ch] = reading;
    }
    if (known)
        checkAlignment(readings, measurement_->sampleFrequency);
}

// Channels of one member on one square; members on the scenario's square aligned with each other;
// VK7 members, each on its own generator's square, keep the lag they first showed. The members of a
// VK12 stream each stream from their own start, which the header leaves unaligned.
void Session::checkAlignment(const std::vector<std::optional<SquareReading>>& readings, double sampleFrequency) {
    const bool membersApart =
        plan_.scenario->combination == Combination::Vk12 && measurement_->mode == MARLIX_MEASUREMODE_STREAM;
    const std::size_t members = memberIsVk7_.size();
    std::vector<std::optional<std::pair<uint16_t, double>>> memberPhase(members);
    std::optional<std::pair<uint16_t, double>> sourced;
    for (uint16_t ch = 0; ch < readings.size(); ++ch) {
        if (!readings[ch])
            continue;
        const uint32_t member = memberOfChannel_[ch];
        const bool vk7 = memberIsVk7_[member];
        const double period = sampleFrequency / squareHertzOf(member);
        const double phase = readings[ch]->phase;
        auto& own = memberPhase[member];
        // Measured round the circle: phases 7499 and 1 of a period of 7500 are 2 apart, not 7498,
        // and pass.
        if (own && phaseDistance(own->second, phase, period) > kEdgeTolerance) {
            report(Kind::Align, "channel " + std::to_string(ch) + " is " +
                                    number(phaseDistance(own->second, phase, period)) +
                                    " samples off channel " + std::to_string(own->first) + " of its member");
            return;
        }
        if (own)
            continue;
        own = std::make_pair(ch, phase);
        // Members other than VK7 share one source, so each is held against the first of them seen.
        // VK7 members are left to checkVk7Lags() after the loop.
        if (!vk7) {
            if (membersApart)
                continue;
            if (sourced && phaseDistance(sourced->second, phase, period) > kEdgeTolerance) {
                report(Kind::Align, "member " + std::to_string(member) + " (channel " + std::to_string(ch) + ") is " +
                                        number(phaseDistance(sourced->second, phase, period)) +
                                        " samples off channel " + std::to_string(sourced->first));
                return;
            }
            if (!sourced)
                sourced = own;
            continue;
        }
    }
    checkVk7Lags(memberPhase, sampleFrequency);
}

// Each pair of VK7 members seen together keeps the lag it first showed. A fetch of a channel subset
// may leave any member out, so the lag is kept per pair rather than behind whichever came first.
// Members that play different squares have no lag to keep.
void Session::checkVk7Lags(const std::vector<std::optional<std::pair<uint16_t, double>>>& memberPhase,
                           double sampleFrequency) {
    for (std::size_t earlier = 0; earlier < memberPhase.size(); ++earlier) {
        if (!memberIsVk7_[earlier] || !memberPhase[earlier])
            continue;
        const double hertz = memberHertz_[earlier];
        const double period = sampleFrequency / hertz;
        // The lag in seconds modulo the period, so that another sample frequency keeps it.
        const double periodSeconds = 1.0 / hertz;
        for (std::size_t later = earlier + 1; later < memberPhase.size(); ++later) {
            if (!memberIsVk7_[later] || !memberPhase[later] || memberHertz_[later] != hertz)
                continue;
            // The second fmod, after adding a period, makes a negative difference positive: -1000
            // samples at 1e6 Hz are -1 ms, which with a period of 7.5 ms becomes 6.5 ms.
            const double lag =
                std::fmod(std::fmod((memberPhase[later]->second - memberPhase[earlier]->second) / sampleFrequency,
                                    periodSeconds) +
                              periodSeconds,
                          periodSeconds);
            // The first lag seen stays the reference and is not updated, so a slow drift adds up
            // until it passes the tolerance.
            std::optional<double>& known = vk7Lag_[earlier][later];
            if (!known) {
                known = lag;
                continue;
            }
            const double off = phaseDistance(*known * sampleFrequency, lag * sampleFrequency, period);
            if (off > kEdgeTolerance) {
                report(Kind::Align, "VK7 member " + std::to_string(later) + " (channel " +
                                        std::to_string(memberPhase[later]->first) + ") is " + number(off) +
                                        " samples off the lag it had behind member " + std::to_string(earlier));
                return;
            }
        }
    }
}

void Session::forgetVk7Lags() {
    for (auto& lags : vk7Lag_)
        std::fill(lags.begin(), lags.end(), std::nullopt);
}

// Changes the VK7 generators together, then looks at what they really play. Instruments without
// one ignore the call.
void Session::generators(const Call& call) {
    if (generators_.empty())
        return;
    if (measurement_)
        measurement_->generatorsChanged = true;
    forgetVk7Lags();
    switch (call.op) {
        case Op::GenSetUp:
            setUpGenerators(call.x);
            break;
        case Op::GenStart:
            for (const uint32_t generator : generators_)
                timed("GenStart", [generator] { return GenStart(generator); });
            break;
        default:
            for (const uint32_t generator : generators_)
                timed("GenStop", [generator] { return GenStop(generator); });
            break;
    }
    // One generator that stands still or plays another signal is enough to stop judging the square
    // on every VK7 channel.
    bool running = true;
    for (const uint32_t generator : generators_)
        running = running && GenIsRunning(generator) != 0 && GenGetSignalType(generator) == MARLIX_SIGNALTYPE_SQUARE;
    readGeneratorHertz();
    generatorsPlaySquare_ = running;
}

// Closes the instrument and opens it by the same serial number; the generators stay open. Notes on
// the old measurement go, as they belong to the closed object. setUp() is not run again, so
// start() has to read the settings in force from the instrument and cannot rely on the base ones.
void Session::reopen() {
    const uint32_t scope = scope_;
    timed("ObjClose", [scope] { ObjClose(scope); });
    measurement_.reset();
    startedEnabled_.clear();
    scope_ = openScope();
    if (scope_ == 0)
        report(Kind::Status, "reopening failed with status " + statusText(LibGetLastStatus()));
}

}  // namespace stress
