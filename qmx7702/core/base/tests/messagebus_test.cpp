/*
 * Checks how messages travel from the bus to receivers. Registering puts a receiver on a
 * process-wide list, a broadcast posts to each entry of that list in order, and a direct post goes
 * to one receiver without using the list. The list holds plain pointers and outlives a single
 * test, so each test must take its receivers off before they are destroyed. Receivers here either
 * note their name in a shared log or queue the messages for comparison.
 */
#include "core/base/messagebus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/queuereceiver.h"
#include "core/base/topics.h"

namespace {

// Writes its name into a log shared by several receivers, so the order of posts across
// receivers shows.
class NamedReceiver : public MessageReceiver {
  public:
    // The log is held by reference and must outlive the receiver.
    NamedReceiver(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void post(uint32_t, uint32_t, uint32_t) override { log_.push_back(name_); }

  private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Keeps a failing test from leaving a dangling receiver on the process-wide list.
class Registration {
  public:
    // The receiver must be declared before its Registration, so that it is still alive when the
    // destructor takes it off the list.
    explicit Registration(MessageReceiver& receiver) : receiver_(receiver) {
        RegisterWindow(&receiver_, true);
    }
    ~Registration() { RegisterWindow(&receiver_, false); }
    // A copy would remove the receiver a second time on destruction and could take away another
    // registration of it.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  private:
    MessageReceiver& receiver_;
};

}  // namespace

TEST(MessageBus, BroadcastWithNobodyRegisteredReachesNobody) {
    QueueReceiver bystander;
    BroadcastMessage(WM_THREAD_STATE, 3, 3);
    RegisterWindow(&bystander, false);  // never registered: no effect
    // The second broadcast shows that removing an unknown receiver does not add it.
    BroadcastMessage(WM_THREAD_STATE, 3, 3);
    EXPECT_TRUE(bystander.take().empty());
}

// The list may hold a receiver more than once, and one removal takes only its earliest entry: A,
// B, A without the first A leaves B, A.
TEST(MessageBus, BroadcastFollowsRegistrationOrderAndCountsEachRegistration) {
    struct Step {
        char receiver;
        bool add;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"in order of registration", {{'A', true}, {'B', true}, {'C', true}}, {"A", "B", "C"}},
        {"a second registration posts twice", {{'A', true}, {'B', true}, {'A', true}}, {"A", "B", "A"}},
        {"removal takes the first occurrence",
         {{'A', true}, {'B', true}, {'A', true}, {'A', false}},
         {"B", "A"}},
        {"removing an absent receiver changes nothing", {{'A', true}, {'C', false}}, {"A"}},
        {"everyone removed", {{'A', true}, {'B', true}, {'B', false}, {'A', false}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        NamedReceiver a("A", log), b("B", log), cr("C", log);
        // Any letter other than A or B picks the third receiver.
        auto pick = [&](char name) -> MessageReceiver* { return name == 'A' ? &a : name == 'B' ? &b : &cr; };
        // Records additions but not removals, so the cleanup may remove more often than needed.
        // That works because removing an absent receiver changes nothing.
        std::vector<MessageReceiver*> registered;
        for (const Step& step : c.steps) {
            RegisterWindow(pick(step.receiver), step.add);
            if (step.add)
                registered.push_back(pick(step.receiver));
        }
        BroadcastMessage(WM_TEST_CHANGED, 1, 0);
        EXPECT_EQ(log, c.expected) << c.name;
        // Whatever is left on the list goes before the receivers do.
        for (MessageReceiver* r : registered)
            RegisterWindow(r, false);
        // Emptied so that the next broadcast shows whether the cleanup took every entry off the
        // list.
        log.clear();
        BroadcastMessage(WM_TEST_CHANGED, 1, 0);
        EXPECT_TRUE(log.empty()) << c.name;
    }
}

TEST(MessageBus, ArgumentsArriveWithAllThirtyTwoBits) {
    QueueReceiver window;
    Registration registration(window);
    // A negative handle travels as its unsigned bit pattern: -3 arrives as 0xFFFFFFFD.
    const int32_t invalidHandle = -3;
    BroadcastMessage(WM_LIBRARY_ERROR, static_cast<uint32_t>(invalidHandle), 0);
    BroadcastMessage(WM_DEVICE_READY, 0xFFFFFFFFu, 0x80000001u);
    const std::vector<BusMessage> expected = {{WM_LIBRARY_ERROR, 0xFFFFFFFDu, 0},
                                              {WM_DEVICE_READY, 0xFFFFFFFFu, 0x80000001u}};
    EXPECT_EQ(window.take(), expected);
    // The first take emptied the queue.
    EXPECT_TRUE(window.take().empty());
}

TEST(MessageBus, PostToWindowReachesOnlyThatReceiver) {
    QueueReceiver mainWin, serviceWin;
    Registration registration(mainWin);
    PostToWindow(&serviceWin, WM_SYSTEM_STATE, 1, 0);  // not registered, still reached
    // A null receiver is accepted, and the message reaches neither of the two windows.
    PostToWindow(nullptr, WM_SYSTEM_STATE, 1, 0);
    EXPECT_EQ(serviceWin.take(), (std::vector<BusMessage>{{WM_SYSTEM_STATE, 1, 0}}));
    EXPECT_TRUE(mainWin.take().empty());
}

// Pins the numeric value of each topic, so that renumbering one by accident fails here.
// WM_SYSTEM_STATE, for example, lies 100 above WM_USER: 1024 + 100 = 1124.
TEST(MessageBus, TopicNumbersAreTheProgramsWindowMessages) {
    const std::vector<std::pair<uint32_t, uint32_t>> topics = {
        {WM_USER, 1024},
        {WM_SYSTEM_STATE, 1124},
        {WM_SWITCH_PAGE, 1134},
        {WM_PAGE_CHANGED, 1139},
        {WM_LIBRARY_ERROR, 1144},
        {WM_TEST_COMMAND, 1154},
        {WM_ANALYSIS_COMMAND, 1164},
        {WM_MEASURE_CONTROL, 1174},
        {WM_ANALYSIS_CONTROL, 1184},
        {WM_TEST_CHANGED, 1194},
        {WM_ANALYSIS_CHANGED, 1204},
        {WM_DEVICE_READY, 1214},
        {WM_THREAD_STATE, 1224},
        {WM_MEAS_TAB_CHANGED, 1234},
        {WM_ANA_TAB_CHANGED, 1244},
        {WM_ANALYSIS_TOOL, 1254},
        {WM_CHART_COLOR, 1264},
        {WM_THREAD_DATA, 1274},
        {WM_POINT_DATA, 1284},
        {WM_RUN_DONE, 1294},
        {WM_MEAS_RECORD, 1304},
        {WM_DEVICE_REMOVED, 2364},
    };
    // The index in the failure message counts from 0 in the table above.
    for (std::size_t i = 0; i < topics.size(); ++i)
        EXPECT_EQ(topics[i].first, topics[i].second) << "entry " << i;
}
