#include "CliRun.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>
#include <vector>

#include "BuildTree.h"

namespace CliRun {

bool instrumented() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// The sanitizer's shadow, redzones and quarantine (256 MB) come on top.
int enforcedMegabytes(Bound bound) { return instrumented() ? bound.megabytes * 2 + 512 : bound.megabytes; }

QList<int> childrenOf(int pid) {
  QList<int> children;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + QStringLiteral("/children")));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& id : file.readAll().split(' '))
      if (id.trimmed().toInt() > 0) children << id.trimmed().toInt();
  }
  return children;
}

bool alive(int pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close > 0 && line.mid(close + 2, 1) != "Z";
}

Result run(const QList<QByteArray>& arguments, const QByteArray& input, Bound bound,
           const std::function<void(int pid)>& started, const QList<QByteArray>& environment) {
  Result result;
  QTemporaryFile out, err;
  if (!out.open() || !err.open()) return result;
  const QByteArray program = QFile::encodeName(BuildTree::bin(QStringLiteral("brevio-cli")));
  std::vector<QByteArray> owned{program};
  for (const QByteArray& a : arguments) owned.push_back(a);
  std::vector<char*> argv;
  for (QByteArray& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  const QByteArray stdinPath = input.isEmpty() ? QByteArray("/dev/null") : input;
  const int limit = enforcedMegabytes(bound);
  QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
  if (instrumented()) asanOptions += ":hard_rss_limit_mb=" + QByteArray::number(limit);

  QElapsedTimer clock;
  clock.start();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    // Opened without blocking, so a pipe as input does not hold the child here.
    const int in = ::open(stdinPath.constData(), O_RDONLY | O_NONBLOCK);
    if (in >= 0) {
      ::fcntl(in, F_SETFL, 0);
      ::dup2(in, 0);
    }
    ::dup2(out.handle(), 1);
    ::dup2(err.handle(), 2);
    // At most four processors: the decoders' and recognisers' thread pools grow with
    // the processor count, and each thread's stack takes address space, so the bounds
    // hold alike on a 2-core and a 15-core machine.
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
      int kept = 0;
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &cpus) && ++kept > 4) CPU_CLR(cpu, &cpus);
      ::sched_setaffinity(0, sizeof cpus, &cpus);
    }
    for (const QByteArray& entry : environment) {
      const qsizetype equals = entry.indexOf('=');
      if (equals < 0)
        ::unsetenv(entry.constData());
      else
        ::setenv(entry.left(equals).constData(), entry.constData() + equals + 1, 1);
    }
    if (instrumented()) {
      ::setenv("ASAN_OPTIONS", asanOptions.constData(), 1);
    } else {
      const rlimit space{rlim_t(limit) << 20, rlim_t(limit) << 20};
      ::setrlimit(RLIMIT_AS, &space);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return result;
  if (started) started(pid);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (clock.elapsed() > qint64(bound.seconds) * 1000) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    QThread::msleep(5);
  }
  result.seconds = double(clock.elapsed()) / 1000.0;
  result.peakMegabytes = usage.ru_maxrss / 1024;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  out.seek(0);
  err.seek(0);
  result.out = out.readAll();
  result.err = err.readAll();
  return result;
}

}  // namespace CliRun
