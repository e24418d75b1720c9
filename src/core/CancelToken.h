#pragma once

#include <memory>
#include <mutex>

// A lock-protected flag shared by the state object, a request's job, the
// pipeline and the engine. Once cancelled it stays cancelled.
class CancelToken {
 public:
  void cancel() {
    std::lock_guard guard(lock);
    flag = true;
  }
  bool isCancelled() const {
    std::lock_guard guard(lock);
    return flag;
  }

 private:
  mutable std::mutex lock;
  bool flag = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
