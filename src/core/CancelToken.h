#pragma once

#include <atomic>
#include <memory>

// A flag shared by the state object, a request's job, the pipeline and the
// engine, read by llama.cpp between graph nodes. Once cancelled it stays cancelled.
class CancelToken {
 public:
  void cancel() { flag.store(true, std::memory_order_release); }
  bool isCancelled() const { return flag.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> flag{false};
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
