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

bool PdfBudget::exhausted() {
  if (stop != Stop::none) return true;
  if (token && token->isCancelled())
    stop = Stop::cancelled;
  else if (std::chrono::steady_clock::now() >= deadline)
    stop = Stop::time;
  // Reading the figure costs a system call: every 16th query (some 160 operators)
  // is often enough, as no operator adds much on its own.
  else if (calls++ % 16 == 0 && anonymousResident() - baseline > bound)
    stop = Stop::memory;
  return stop != Stop::none;
}

std::chrono::milliseconds PdfBudget::remaining() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

bool PdfBudget::query(const QVariant& closure) { return static_cast<PdfBudget*>(closure.value<void*>())->exhausted(); }
