#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "core/CancelToken.h"

// The one owner of the application's background jobs: summaries, source reads,
// the hot key's capture, clipboard transfers. Each job runs on a thread of its
// own with a token; shutDown() cancels every token and joins every thread, so
// nothing runs on into the process's exit. A job hands its result to the main
// thread only through an object that is still alive (a QPointer, or the owner's
// own lifetime). Any thread may start jobs.
class Jobs {
 public:
  Jobs() = default;
  ~Jobs() { shutDown(); }
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // Runs `job` on a thread of its own; `token` is cancelled at shutDown(). After
  // shutDown() nothing starts: the token is cancelled and `job` is dropped.
  void start(const CancelTokenPtr& token, std::function<void()> job) {
    std::lock_guard guard(lock);
    reapLocked();
    if (stopping) {
      token->cancel();
      return;
    }
    Entry& entry = entries.emplace_back();
    entry.token = token;
    entry.thread = std::thread([this, &entry, job = std::move(job)] {
      job();
      std::lock_guard done(lock);
      entry.finished = true;
    });
  }

  // Cancels every job's token and waits for every thread to end.
  void shutDown() {
    std::list<Entry> ending;
    {
      std::lock_guard guard(lock);
      stopping = true;
      for (Entry& entry : entries) entry.token->cancel();
      ending.splice(ending.end(), entries);
    }
    for (Entry& entry : ending) entry.thread.join();
  }

  // Jobs not yet ended.
  size_t running() {
    std::lock_guard guard(lock);
    reapLocked();
    return entries.size();
  }

 private:
  struct Entry {
    std::thread thread;
    CancelTokenPtr token;
    bool finished = false;
  };
  // Joins the threads whose job has ended (joining them takes no time).
  void reapLocked() {
    entries.remove_if([](Entry& entry) {
      if (!entry.finished) return false;
      entry.thread.join();
      return true;
    });
  }

  std::mutex lock;
  std::list<Entry> entries;  // a list: a running thread keeps its entry's address
  bool stopping = false;
};
