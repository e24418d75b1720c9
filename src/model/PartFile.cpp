#include "model/PartFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

void PartFile::discard() {
  // Unlinked before the descriptor (and with it the lock) goes, so no other
  // download opens a file that is about to vanish.
  if (!moved && !path.isEmpty()) ::unlink(QFile::encodeName(path).constData());
  close();
}

void PartFile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  path.clear();
}

bool PartFile::openKept(const QString& name) {
  const QByteArray encoded = QFile::encodeName(name);
  fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    fail();
    if (busy) lastError.clear();
    ::close(fd);
    fd = -1;
    return false;
  }
  path = name;
  kept = true;
  return true;
}

bool PartFile::truncate() { return ::ftruncate(fd, 0) == 0 || fail(); }

bool PartFile::fail() {
  lastError = qt_error_string(errno);
  return false;
}

bool PartFile::open(const QString& dir, Kind kind) {
  const QByteArray folder = QFile::encodeName(dir);
  if (kind == Kind::unnamed) {
    fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);  // less the umask, like any new file
    if (fd >= 0) return true;
    // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system without it.
    if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL) return fail();
  }
  QByteArray name = folder + "/.download-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail();
  path = QFile::decodeName(name);
  return true;
}

bool PartFile::write(const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size_t(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    data += written;
    size -= written;
  }
  return true;
}

qint64 PartFile::size() const {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return -1;
  return qint64(info.st_size);
}

QByteArray PartFile::head(qsizetype count) const {
  QByteArray bytes(count, '\0');
  const ssize_t got = fd >= 0 ? ::pread(fd, bytes.data(), size_t(count), 0) : -1;
  bytes.resize(got > 0 ? qsizetype(got) : 0);
  return bytes;
}

bool PartFile::startsWith(const QByteArray& bytes) const {
  QByteArray head(bytes.size(), '\0');
  return fd >= 0 && ::pread(fd, head.data(), size_t(head.size()), 0) == ssize_t(head.size()) && head == bytes;
}

bool PartFile::moveTo(const QString& destination) {
  // Durable before it has the model's name: a power cut must not leave a
  // truncated model where readiness only checks that a file exists.
  if (::fdatasync(fd) != 0) return fail();
  const QByteArray target = QFile::encodeName(destination);
  if (path.isEmpty()) {
    // A name of its own first, then one rename over whatever is there: two
    // downloads finishing at once both succeed, the later one's file staying.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray named;
    for (int attempt = 0; attempt < 100; ++attempt) {
      named = target + ".part-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
      if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW) == 0) break;
      if (errno != EEXIST) return fail();
      named.clear();
    }
    if (named.isEmpty()) return fail();
    if (::rename(named.constData(), target.constData()) != 0) {
      const bool failed = fail();
      ::unlink(named.constData());
      return failed;
    }
  } else if (::rename(QFile::encodeName(path).constData(), target.constData()) != 0) {
    return fail();
  }
  moved = true;
  return true;
}
