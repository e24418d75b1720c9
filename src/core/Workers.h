#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Background threads that are joined, never detached, so their owner can
// wait for them before it goes (at Quit, before the process exits). Used
// from one thread, the owner's.
class Workers {
 public:
  Workers() = default;
  ~Workers() { joinAll(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void start(std::function<void()> job) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads.push_back({std::thread([job = std::move(job), done] {
                         job();
                         done->store(true);
                       }),
                       done});
  }

  void joinAll() {
    for (Entry& entry : threads) entry.thread.join();
    threads.clear();
  }

  size_t running() {
    reap();
    return threads.size();
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the threads that have finished their job (joining them takes no time).
  void reap() {
    std::erase_if(threads, [](Entry& entry) {
      if (!entry.done->load()) return false;
      entry.thread.join();
      return true;
    });
  }
  std::vector<Entry> threads;
};
