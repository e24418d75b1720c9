#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Runs brevio-cli as a child held to a time and memory bound. In a plain build the
// memory bound is the child's address space (RLIMIT_AS); AddressSanitizer reserves
// terabytes of address space for its shadow, so an instrumented child is held to its
// resident size instead, by the sanitizer's own hard_rss_limit_mb, with room for the
// sanitizer's overhead. In both the peak resident size is measured (wait4) and checked.
namespace CliRun {

struct Bound {
  int seconds = 10;
  int megabytes = 800;
};

struct Result {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timedOut = false;
  QByteArray out, err;
  qint64 peakMegabytes = 0;
  double seconds = 0;
};

// `arguments` as bytes (a file name need not be UTF-8); standard input from
// `input` (a path; /dev/null when empty). `started` runs once the child exists,
// with its process id; it may signal it. `environment` holds NAME=VALUE to set
// and NAME alone to unset in the child.
Result run(const QList<QByteArray>& arguments, const QByteArray& input, Bound bound,
           const std::function<void(int pid)>& started = {}, const QList<QByteArray>& environment = {});

// True in a build instrumented by AddressSanitizer.
bool instrumented();

// The memory bound actually enforced for `bound`.
int enforcedMegabytes(Bound bound);

// Process ids of the child's children (from /proc).
QList<int> childrenOf(int pid);

// Whether the process exists and is not a zombie.
bool alive(int pid);

}  // namespace CliRun
