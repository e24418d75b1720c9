// The memory of one plain-text read against its input: a 24 MiB file as UTF-8,
// as Latin-1 (not UTF-8) and as UTF-16, each read in a fresh child process.
// Prints the peak growth of resident memory over the file's size; the bound is 4x.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "sources/DocumentReader.h"

namespace {

qint64 residentKiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  return statm.readAll().split(' ').value(1).toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The peak growth in KiB while reading, measured in a child of its own.
qint64 readGrowth(const QString& path) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const qint64 before = residentKiB();
    const QString text = DocumentReader::readPlainText(path);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const qint64 growth = qint64(usage.ru_maxrss) - before;
    const bool written = ::write(pipeFds[1], &growth, sizeof growth) == sizeof growth;
    ::_exit(written && !text.isEmpty() ? 0 : 1);
  }
  qint64 growth = -1;
  ::close(pipeFds[1]);
  if (::read(pipeFds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  return growth;
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const qint64 size = qint64(24) << 20;
  const QByteArray line = "Plain text of an ordinary kind, read whole: na\xc3\xafve caf\xc3\xa9.\n";
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"UTF-8", {}}, {"Latin-1", {}}, {"UTF-16", {}}};
  for (Case& c : cases) c.bytes.reserve(size);
  while (cases[0].bytes.size() + line.size() <= size) cases[0].bytes += line;
  cases[1].bytes = cases[0].bytes;
  cases[1].bytes[10] = '\xe9';  // one invalid byte: the whole file is Latin-1
  cases[2].bytes = QByteArray("\xff\xfe", 2);
  const QString text = QString::fromUtf8(cases[0].bytes.left(size / 2 - 2));
  cases[2].bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);

  std::printf("plain-text read, peak memory over the input (bound 4x):\n");
  bool within = true;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size()) return 1;
    file.close();
    const qint64 growth = readGrowth(path);
    const double ratio = double(growth) * 1024.0 / double(c.bytes.size());
    std::printf("  %-8s %6.1f MiB read, peak growth %7.1f MiB, %.2fx\n", c.name, double(c.bytes.size()) / (1 << 20),
                double(growth) / 1024.0, ratio);
    within = within && growth > 0 && ratio <= 4.0;
  }
  return within ? 0 : 1;
}
