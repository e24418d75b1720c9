#include "sources/DocumentFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <vector>

#include "core/AppError.h"

namespace DocumentFile {

namespace {

const char* const zipTool = "/usr/bin/unzip";

// A started tool: its process and the read end of its standard output.
struct Tool {
  pid_t pid = -1;
  int output = -1;
};

int retried(const std::function<int()>& call) {
  int result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// Forked here rather than through QProcess: Qt's own start has the child wait for
// a word from this process before it runs anything of ours, so a reader killed at
// that moment left the tool waiting forever. Here the child asks for its death
// signal at once and runs only async-signal-safe calls; everything else is made
// ready before the fork.
Tool start(const char* program, int fd, const QStringList& arguments, bool withErrors) {
  std::vector<QByteArray> owned{QByteArray(program)};
  for (const QString& a : arguments) owned.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], failure[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw AppError(QString::fromLocal8Bit(std::strerror(errno)));
  if (::pipe2(failure, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(out[0]);
    ::close(out[1]);
    throw AppError(QString::fromLocal8Bit(std::strerror(error)));
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t reader = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A session of its own has no terminal, so an encrypted archive cannot
    // stop the read at a password prompt; unzip skips the member instead.
    ::setsid();
    // The tool ends with the thread that reads it, however that ends; also when
    // the reader ended before the signal was asked for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != reader) ::_exit(127);
    // This process ignores SIGPIPE; the tool gets the defaults back, so it ends
    // when its reader stops reading.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::dup2(out[1], STDOUT_FILENO);
    if (withErrors) ::dup2(out[1], STDERR_FILENO);
    // The checked descriptor, under a name unzip takes literally (it reads a
    // name as a wildcard pattern, and it cannot have been swapped since).
    ::fcntl(fd, F_SETFD, 0);
    ::execv(program, argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(failure[1], &error, sizeof error);
    ::_exit(127);
  }
  const int forkError = errno;
  ::close(out[1]);
  ::close(failure[1]);
  if (null >= 0) ::close(null);
  if (pid < 0) {
    ::close(out[0]);
    ::close(failure[0]);
    throw AppError(QString::fromLocal8Bit(std::strerror(forkError)));
  }
  // The pipe closes at the exec; a word on it is the exec's error.
  int error = 0;
  const int said = retried([&] { return int(::read(failure[0], &error, sizeof error)); });
  ::close(failure[0]);
  if (said == int(sizeof error)) {
    ::close(out[0]);
    retried([&] { return int(::waitpid(pid, nullptr, 0)); });
    throw AppError(
        QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(program), QString::fromLocal8Bit(std::strerror(error))));
  }
  return {pid, out[0]};
}

}  // namespace

// The tool's output as it comes, only up to the limit: an archive can inflate without end.
QByteArray runTool(const char* program, const Input::File& file, const QStringList& arguments, const QString& name,
                   int timeLimitMs, bool withErrors) {
  QStringList all = arguments;
  all.insert(1, file.procPath());
  const Tool tool = start(program, file.descriptor(), all, withErrors);

  QElapsedTimer started;
  started.start();
  QByteArray output;
  bool tooLarge = false, timedOut = false;
  for (;;) {
    if (timeLimitMs >= 0 && started.hasExpired(timeLimitMs)) {
      timedOut = true;
      break;
    }
    pollfd ready{tool.output, POLLIN, 0};
    const int events = ::poll(&ready, 1, 100);
    if (events < 0 && errno != EINTR) break;
    if (events <= 0) continue;
    char buffer[64 * 1024];
    const ssize_t n = ::read(tool.output, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the end of its output (the exit status is not consulted)
    output.append(buffer, n);
    if (output.size() > Input::textLimit) {
      tooLarge = true;
      break;
    }
  }
  ::close(tool.output);
  if (timedOut || tooLarge) ::kill(tool.pid, SIGKILL);
  retried([&] { return int(::waitpid(tool.pid, nullptr, 0)); });
  if (timedOut) return {};
  if (tooLarge) throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  return output;
}

Input::File open(const QString& path, const QString& unreadable) {
  const QString name = QFileInfo(path).fileName();
  Input::File file = Input::File::open(path);
  if (file.status() == Input::File::Status::notRegular) throw AppError(Input::notRegularMessage(name));
  if (!file.isOpen()) throw AppError(unreadable);
  if (file.size() > Input::fileLimit)
    throw AppError(Input::tooLargeMessage(name, QStringLiteral("documents"), Input::fileLimit));
  return file;
}

QStringList zipMembers(const Input::File& file) {
  const QByteArray listing = runTool(zipTool, file, {QStringLiteral("-Z1")}, QString());
  if (!QByteArrayView(listing).isValidUtf8()) return {};
  return QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray zipMember(const Input::File& file, const QString& member, const QString& name) {
  // unzip reads member names as wildcard patterns, and a leading "-" as an option.
  for (const QChar c : member)
    if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'\\') return {};
  if (member.isEmpty() || member.startsWith(u'-')) return {};
  return runTool(zipTool, file, {QStringLiteral("-p"), member}, name);
}

}  // namespace DocumentFile
