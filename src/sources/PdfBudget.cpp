#include "sources/PdfBudget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// The program's anonymous resident memory (what it allocated and touched, not the
// files it maps, such as a language model), from /proc/self/statm.
qint64 anonymousResident() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[128];
  const ssize_t read = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (read <= 0) return 0;
  buffer[read] = '\0';
  long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(buffer, "%lld %lld %lld", &size, &resident, &shared) != 3) return 0;
  return qint64(std::max(0LL, resident - shared)) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

PdfBudget::PdfBudget(CancelTokenPtr token, qint64 fileSize)
    : token(std::move(token)),
      deadline(std::chrono::steady_clock::now() + readingTime),
      bound(std::clamp(fileSize * 4, leastMemory, mostMemory)),
      baseline(anonymousResident()) {}

bool PdfBudget::checkNow(bool memoryToo) {
  if (stopped() != Stop::none) return true;
  Stop now = Stop::none;
  if (token && token->isCancelled())
    now = Stop::cancelled;
  else if (std::chrono::steady_clock::now() >= deadline)
    now = Stop::time;
  else if (memoryToo && anonymousResident() - baseline > bound)
    now = Stop::memory;
  if (now == Stop::none) return false;
  Stop none = Stop::none;
  stop.compare_exchange_strong(none, now);  // the first reason found stays
  return true;
}

bool PdfBudget::exhausted() {
  if (stopped() != Stop::none) return true;
  // The clock every forty operators; the memory, which costs a system call, every
  // 2,560: no operator adds much on its own.
  thread_local unsigned queries = 0;
  if (++queries % 4 != 0) return false;
  return checkNow(queries % 256 == 0);
}

std::chrono::milliseconds PdfBudget::remaining() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

bool PdfBudget::query(const QVariant& closure) { return static_cast<PdfBudget*>(closure.value<void*>())->exhausted(); }
