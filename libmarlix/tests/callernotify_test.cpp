/*
 * Checks the two calls that notify a caller through its own descriptors: postCallerMessage, which
 * sends a record over a datagram socket, and setCallerEvent, which adds one to an eventfd. The
 * tests hold one end of a socket pair, or the eventfd itself, and read back what arrived.
 * Descriptors owns what a test opens, while the small probes below it tell whether a refused call
 * left its target alone. The last two tests fill a socket and a counter to show that neither call
 * waits for room, with a watchdog to bound a hang.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/callernotify.h"
#include "watchdog.h"

using namespace Marlix;

namespace {

// Descriptors closed at the end of the test.
class Descriptors {
  public:
    // Temporary files are closed through their FILE only, which closes the descriptor beneath too;
    // that is why emptyFile() does not pass its descriptor to keep().
    ~Descriptors() {
        for (int descriptor : open_)
            ::close(descriptor);
        for (std::FILE* file : files_)
            std::fclose(file);
    }
    int keep(int descriptor) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot stand in a function that
        // returns a value; the test goes on with the bad descriptor.
        EXPECT_GE(descriptor, 0) << std::strerror(errno);
        open_.push_back(descriptor);
        return descriptor;
    }
    std::pair<int, int> socketPair(int type) {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, type, 0, ends), 0);
        return {keep(ends[0]), keep(ends[1])};
    }
    // The read end comes first, the write end second.
    std::pair<int, int> pipe() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe(ends), 0);
        return {keep(ends[0]), keep(ends[1])};
    }
    int eventFd() { return keep(::eventfd(0, EFD_NONBLOCK)); }
    int emptyFile() {
        std::FILE* file = std::tmpfile();
        EXPECT_NE(file, nullptr);
        if (file == nullptr)
            return -1;
        files_.push_back(file);
        return ::fileno(file);
    }

  private:
    std::vector<int> open_;
    std::vector<std::FILE*> files_;
};

// Consumes a byte if there is one. A pipe refuses recv with ENOTSOCK, so it is switched to
// non-blocking, and stays so, before a plain read. Only EAGAIN counts as empty: end of file, where
// the read returns 0, gives false.
bool nothingToRead(int descriptor) {
    char byte;
    const ssize_t got = ::recv(descriptor, &byte, 1, MSG_DONTWAIT);
    if (got < 0 && errno == ENOTSOCK) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
        return ::read(descriptor, &byte, 1) < 0 && errno == EAGAIN;
    }
    return got < 0 && errno == EAGAIN;
}

// Needs a non-blocking eventfd, as from eventFd(): reading a counter of zero then fails with
// EAGAIN instead of waiting. A successful read would also reset the counter.
bool eventFdUntouched(int descriptor) {
    uint64_t value = 0;
    return ::read(descriptor, &value, sizeof value) < 0 && errno == EAGAIN;
}

off_t openFileSize(int descriptor) {
    struct stat status {};
    ::fstat(descriptor, &status);
    return status.st_size;
}

}  // namespace

TEST(CallerNotify, PostedMessagesArriveAsTwelveByteRecordsInOrder) {
    Descriptors fds;
    const auto [library, caller] = fds.socketPair(SOCK_DGRAM);
    ASSERT_TRUE(postCallerMessage(library, 2364, 1, 123456));
    ASSERT_TRUE(postCallerMessage(library, 2371, 0xFFFFFFFFu, 0));

    const PostedMessageRecord expected[] = {{2364, 1, 123456}, {2371, 0xFFFFFFFFu, 0}};
    for (const PostedMessageRecord& want : expected) {
        // Larger than a record, so that an overlong datagram shows in the length instead of being
        // cut to 12 bytes.
        unsigned char bytes[64];
        ASSERT_EQ(::recv(caller, bytes, sizeof bytes, MSG_DONTWAIT), 12);
        PostedMessageRecord got{};
        std::memcpy(&got, bytes, sizeof got);
        EXPECT_EQ(got.message, want.message);
        EXPECT_EQ(got.wParam, want.wParam);
        EXPECT_EQ(got.lParam, want.lParam);
    }
    EXPECT_TRUE(nothingToRead(caller));
}

TEST(CallerNotify, SettingAnEventAddsOneToTheEventFd) {
    Descriptors fds;
    const int event = fds.eventFd();
    EXPECT_TRUE(setCallerEvent(event));
    EXPECT_TRUE(setCallerEvent(event));
    uint64_t value = 0;
    // A read returns the sum of the sets since the last read, here 1 + 1 = 2, and resets the
    // counter to zero.
    ASSERT_EQ(::read(event, &value, sizeof value), 8);
    EXPECT_EQ(value, 2u);
}

TEST(CallerNotify, DescriptorsOfTheWrongKindAreSkippedAndNeverWritten) {
    Descriptors fds;
    // Plain variables: clang before 16 cannot capture a structured binding in a lambda.
    int streamLibrary = -1, streamCaller = -1, pipeRead = -1, pipeWrite = -1, dgramLibrary = -1, dgramCaller = -1;
    std::tie(streamLibrary, streamCaller) = fds.socketPair(SOCK_STREAM);
    std::tie(pipeRead, pipeWrite) = fds.pipe();
    std::tie(dgramLibrary, dgramCaller) = fds.socketPair(SOCK_DGRAM);
    const int event = fds.eventFd();
    const int file = fds.emptyFile();
    const int closedRead = fds.pipe().first;
    ::close(closedRead);

    // One refused call: notify must return false, and untouched, run after it, must find nothing
    // written to the target. Cases with no target to inspect return true there.
    struct Case {
        std::string name;
        std::function<bool()> notify;
        std::function<bool()> untouched;
    };
    const std::vector<Case> cases = {
        {"message to a stream socket", [&] { return postCallerMessage(streamLibrary, 1, 2, 3); },
         [&] { return nothingToRead(streamCaller); }},
        {"message to a pipe", [&] { return postCallerMessage(pipeWrite, 1, 2, 3); },
         [&] { return nothingToRead(pipeRead); }},
        {"message to an eventfd", [&] { return postCallerMessage(event, 1, 2, 3); },
         [&] { return eventFdUntouched(event); }},
        {"message to a file", [&] { return postCallerMessage(file, 1, 2, 3); },
         [&] { return openFileSize(file) == 0; }},
        {"event on a datagram socket", [&] { return setCallerEvent(dgramLibrary); },
         [&] { return nothingToRead(dgramCaller); }},
        {"event on a pipe", [&] { return setCallerEvent(pipeWrite); },
         [&] { return nothingToRead(pipeRead); }},
        {"event on a file", [&] { return setCallerEvent(file); }, [&] { return openFileSize(file) == 0; }},
        {"message to none", [] { return postCallerMessage(0, 1, 2, 3); }, [] { return true; }},
        {"event on none", [] { return setCallerEvent(0); }, [] { return true; }},
        {"negative descriptors", [] { return postCallerMessage(-1, 1, 2, 3) || setCallerEvent(-1); },
         [] { return true; }},
        {"closed descriptors",
         [&] { return postCallerMessage(closedRead, 1, 2, 3) || setCallerEvent(closedRead); },
         [] { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.notify());
        EXPECT_TRUE(c.untouched());
    }
}

TEST(CallerNotify, AFullSocketFailsThePostWithoutBlocking) {
    Descriptors fds;
    const auto [library, caller] = fds.socketPair(SOCK_DGRAM);
    const int libraryEnd = library;  // clang before 16 cannot capture a binding in a lambda
    int accepted = 0;
    withWatchdog("filling a socket", kHangLimit, [&] {
        // The library's end is a blocking socket, so a post that waited for room would hang here.
        // The count travels as wParam, which makes the oldest queued record carry 0; the limit
        // ends the loop if the socket never fills.
        while (accepted < 1000000 && postCallerMessage(libraryEnd, 2361, static_cast<uint32_t>(accepted), 0))
            ++accepted;
    });
    ASSERT_GT(accepted, 0);
    ASSERT_LT(accepted, 1000000) << "the socket never filled";

    PostedMessageRecord first{};
    ASSERT_EQ(::recv(caller, &first, sizeof first, 0), 12);
    EXPECT_EQ(first.wParam, 0u);
    EXPECT_TRUE(postCallerMessage(library, 2361, 0, 0)) << "room again once the caller has read";
}

TEST(CallerNotify, AFullEventCounterIsAlreadySetAndNeverBlocks) {
    Descriptors fds;
    const int event = fds.keep(::eventfd(0, 0));  // the caller's descriptor may block
    // The highest value an eventfd counter can hold. Adding one more would make a plain write on
    // this blocking descriptor wait for a reader.
    const uint64_t full = 0xFFFFFFFFFFFFFFFEu;
    ASSERT_EQ(::write(event, &full, sizeof full), 8);
    withWatchdog("setting a full event", kHangLimit, [&] { EXPECT_TRUE(setCallerEvent(event)); });
    uint64_t value = 0;
    ASSERT_EQ(::read(event, &value, sizeof value), 8);
    // The set reported success yet left the counter as it was. The read has now emptied it, so the
    // next set counts from zero and gives 1.
    EXPECT_EQ(value, full);
    EXPECT_TRUE(setCallerEvent(event));
    ASSERT_EQ(::read(event, &value, sizeof value), 8);
    EXPECT_EQ(value, 1u);
}
