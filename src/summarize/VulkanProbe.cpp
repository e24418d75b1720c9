#include "summarize/VulkanProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

extern char** environ;

namespace {

std::optional<VulkanProbe::Type> typeOf(const QByteArray& word) {
  using VulkanProbe::Type;
  if (word == "discrete") return Type::discreteGpu;
  if (word == "integrated") return Type::integratedGpu;
  if (word == "virtual") return Type::virtualGpu;
  if (word == "cpu") return Type::cpu;
  if (word == "other") return Type::other;
  return std::nullopt;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Runs `program` without arguments, its standard input and errors on /dev/null;
// its output, or nothing when it could not start, failed or took too long.
// posix_spawn, not fork: this process has other threads (llama.cpp's, Qt's),
// and only an exec is safe in a forked copy of them.
std::optional<QByteArray> runHelper(const QByteArray& program, int timeoutMs) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  Fd readEnd{pipeFds[0]}, writeEnd{pipeFds[1]};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program.constData()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  close(std::exchange(writeEnd.fd, -1));

  QByteArray output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{readEnd.fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked above
    char buffer[4096];
    const ssize_t n = read(readEnd.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the helper closed its output
    output.append(buffer, n);
    if (output.size() > (1 << 20)) {  // no list of devices is this long
      timedOut = true;
      break;
    }
  }
  // A driver that hangs is given up on: the process is ended, then reaped.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace

std::vector<VulkanProbe::PhysicalDevice> VulkanProbe::parse(const QByteArray& output) {
  std::vector<PhysicalDevice> found;
  for (const QByteArray& line : output.split('\n')) {
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) continue;
    const std::optional<Type> type = typeOf(line.left(space));
    const QString name = QString::fromUtf8(line.mid(space + 1));
    if (type && !name.isEmpty()) found.push_back({*type, name});
  }
  return found;
}

std::vector<VulkanProbe::PhysicalDevice> VulkanProbe::physicalDevices(const QString& folder, int timeoutMs) {
  const QByteArray program = QFile::encodeName(folder + u'/' + QLatin1String(helperName));
  const std::optional<QByteArray> output = runHelper(program, timeoutMs);
  return output ? parse(*output) : std::vector<PhysicalDevice>{};
}
