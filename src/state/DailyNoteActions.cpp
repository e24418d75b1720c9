#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/AppError.h"
#include "core/Places.h"
#include "state/AppState.h"
#include "state/DailyNote.h"

namespace DailyNote {
namespace {

std::function<QDateTime()>& clockFunction() {
  static std::function<QDateTime()> clock;
  return clock;
}

[[noreturn]] void fail(const QString& reason) {
  throw AppError(QStringLiteral("Couldn't write the daily note: ") + reason);
}

void createFolder(const QString& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
  if (error) fail(QString::fromLocal8Bit(error.message()));
  if (!QFileInfo(path).isDir()) fail(QStringLiteral("%1 is not a folder").arg(path));
}

[[noreturn]] void failWithErrno(int error) { fail(QString::fromLocal8Bit(std::strerror(error))); }

// Closes the descriptor whatever way the write ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Adds one entry to the day's file, made here exclusively when there is none:
// two writers never both make it, and neither replaces what the other wrote.
// Under an exclusive lock the entry goes to the end whole, with the title
// first when the file is still empty; a write that fails part-way is cut
// back, so the file keeps exactly its earlier bytes. Only a regular file of
// the folder's own is written: the name is opened under the folder's
// descriptor without following a link, and a file with a second name (a hard
// link to a file elsewhere) is refused. Anything else at the path (a folder,
// a link, a pipe, a device) stays as it is.
void appendEntry(const QString& folder, const QString& fileName, const QByteArray& title, const QByteArray& bytes) {
  const Descriptor dir{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) failWithErrno(errno);
  const QByteArray name = QFile::encodeName(fileName);
  // Not blocking: a pipe nobody reads would hold the write forever.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
  Descriptor file{::openat(dir.fd, name.constData(), flags | O_CREAT | O_EXCL, 0666)};
  if (file.fd < 0 && errno == EEXIST) file.fd = ::openat(dir.fd, name.constData(), flags);
  if (file.fd < 0 && errno == ELOOP) fail(QStringLiteral("%1 is a symbolic link").arg(fileName));
  if (file.fd < 0) failWithErrno(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) failWithErrno(errno);
  if (!S_ISREG(info.st_mode)) fail(QStringLiteral("%1 is not a regular file").arg(fileName));
  if (info.st_nlink != 1) fail(QStringLiteral("%1 has other names (a hard link)").arg(fileName));
  if (::flock(file.fd, LOCK_EX) != 0) failWithErrno(errno);
  if (::fstat(file.fd, &info) != 0) failWithErrno(errno);
  const off_t before = info.st_size;
  const QByteArray all = before == 0 ? title + bytes : bytes;
  qsizetype written = 0;
  while (written < all.size()) {
    const ssize_t n = ::write(file.fd, all.constData() + written, static_cast<size_t>(all.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // Nothing half-written stays to glue the next heading onto.
      if (written > 0 && ::ftruncate(file.fd, before) != 0) failWithErrno(errno);
      failWithErrno(error);
    }
    written += n;
  }
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) failWithErrno(errno);
}

}  // namespace

void setClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

QString folder() {
  const QString documents = Places::documents();
  if (documents.isEmpty()) return {};
  return documents + QStringLiteral("/Brevio Notes");
}

// A label is one line, so it can never start a heading of its own.
static QString oneLine(QString label) {
  label.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (const QChar lineBreak :
       {QChar(u'\n'), QChar(u'\r'), QChar(u'\v'), QChar(u'\f'), QChar(0x85), QChar(0x2028), QChar(0x2029)})
    label.replace(lineBreak, QChar(u' '));
  return label;
}

QByteArray entry(const QDateTime& time, const QString& label, const QString& style, const QString& output) {
  const QString heading = QStringLiteral("## ") + time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" — ") +
                          (label.isEmpty() ? QStringLiteral("Summary") : oneLine(label).remove(QChar(u'\0'))) +
                          QStringLiteral(" (") + style + QStringLiteral(")\n\n");
  // A NUL (from a binary standard input) has no place in a Markdown file.
  QString text = output;
  text.remove(QChar(u'\0'));
  return heading.toUtf8() + text.toUtf8() + QByteArrayLiteral("\n\n");
}

static QDateTime now() {
  const auto& clock = clockFunction();
  return (clock ? clock() : QDateTime::currentDateTime()).toLocalTime();
}

QString todayPath() {
  const QString dir = folder();
  return dir.isEmpty() ? QString() : dir + u'/' + now().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".md");
}

QString append(const QString& label, const QString& style, const QString& output) {
  // One reading of the clock names the file and dates the title and the entry,
  // so an entry made at midnight cannot land in one day's file under the next day's title.
  const QDateTime now = DailyNote::now();
  const QString dir = folder();
  if (dir.isEmpty()) fail(QStringLiteral("there is no home folder (HOME is not set to an absolute path)"));
  const QString day = now.toString(QStringLiteral("yyyy-MM-dd"));
  const QString fileName = day + QStringLiteral(".md");
  const QByteArray bytes = entry(now, label, style, output);

  createFolder(dir);
  appendEntry(dir, fileName, (QStringLiteral("# Summaries — ") + day + QStringLiteral("\n\n")).toUtf8(), bytes);
  return dir + u'/' + fileName;
}

}  // namespace DailyNote

void AppState::appendToDailyNote() {
  // A shortened summary goes in marked as such, like on Copy.
  const QString output = outputForCopy(true);
  const QString style = Brevio::modeName(mode_);
  // The same summary pressed in again adds nothing to the same day's note.
  // (The clock is read only then, so one press reads it once.)
  const QByteArray entry = (sourceLabel_ + u'\n' + style + u'\n' + output).toUtf8();
  if (entry == lastNoteEntry_ && QFileInfo::exists(notePath_) && DailyNote::todayPath() == notePath_) {
    flash(QStringLiteral("Already in %1").arg(QFileInfo(notePath_).fileName()), true);
    return;
  }
  QString path;
  try {
    path = DailyNote::append(sourceLabel_, style, output);
  } catch (const AppError& error) {
    setErrorMessage(error.message);
    return;
  }
  lastNoteEntry_ = entry;
  if (notePath_ != path) {
    notePath_ = path;
    Q_EMIT noteChanged();
  }
  flash(QStringLiteral("Added to %1").arg(QFileInfo(path).fileName()), true);
}
