#pragma once
// Every thread the library starts. An owner that dies on its own thread (its last reference went
// there) cannot join it, and a detached thread may still be returning through library code when a
// program unloads the library. Such a thread is handed over instead: the library joins it once it
// has finished, and before it is unloaded waits for every thread still running.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace Marlix {

class LibraryThread {
  public:
    LibraryThread() = default;
    // Throws std::system_error when no thread can be created.
    explicit LibraryThread(std::function<void()> body);
    LibraryThread(LibraryThread&& other) noexcept = default;
    // Ends the thread it held first.
    LibraryThread& operator=(LibraryThread&& other) noexcept;
    ~LibraryThread() { end(); }

    bool running() const noexcept { return thread_.joinable(); }
    std::thread::id id() const noexcept { return thread_.get_id(); }
    bool isCurrent() const noexcept { return running() && id() == std::this_thread::get_id(); }

    // Joins the thread; called on the thread itself, hands it over.
    void end() noexcept;

  private:
    std::thread thread_;
    // Set by the thread once its body has returned and let go of what it held.
    std::shared_ptr<std::atomic<bool>> finished_;
};

// Waits until no library thread is owned any more and joins the handed-over ones; gives up on the
// owned ones at the deadline. Returns the number still running then.
std::size_t joinLibraryThreads(std::chrono::steady_clock::duration timeout);

}  // namespace Marlix
