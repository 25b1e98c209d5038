#include "core/base/messagebus.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct BroadcastList {
    std::mutex mutex;
    std::vector<MessageReceiver*> receivers;
};

BroadcastList& broadcastList() {
    static BroadcastList list;
    return list;
}

}  // namespace

void RegisterWindow(MessageReceiver* receiver, bool add) {
    if (!receiver)
        return;
    auto& list = broadcastList();
    const std::lock_guard lock(list.mutex);
    if (add) {
        list.receivers.push_back(receiver);
        return;
    }
    const auto found = std::find(list.receivers.begin(), list.receivers.end(), receiver);
    if (found != list.receivers.end())
        list.receivers.erase(found);
}

void BroadcastMessage(uint32_t topic, uint32_t wparam, uint32_t lparam) {
    auto& list = broadcastList();
    // Posting under the lock is what makes unregistering final: a receiver taken off the list
    // cannot be in the middle of a post from a copy. It is safe because a post only queues.
    const std::lock_guard lock(list.mutex);
    for (MessageReceiver* receiver : list.receivers)
        receiver->post(topic, wparam, lparam);
}

void PostToWindow(MessageReceiver* receiver, uint32_t topic, uint32_t wparam, uint32_t lparam) {
    if (receiver)
        receiver->post(topic, wparam, lparam);
}
