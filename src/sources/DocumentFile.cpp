#include "sources/DocumentFile.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include "core/AppError.h"

namespace DocumentFile {

namespace {

const char* const zipTool = "/usr/bin/unzip";

}  // namespace

// The tool's output as it comes, only up to the limit: an archive can inflate without end.
QByteArray runTool(const char* program, const Input::File& file, const QStringList& arguments, const QString& name,
                   int timeLimitMs) {
  const int fd = file.descriptor();
  QProcess unzip;
  unzip.setStandardInputFile(QProcess::nullDevice());
  unzip.setStandardErrorFile(QProcess::nullDevice());
  const pid_t reader = ::getpid();
  unzip.setChildProcessModifier([fd, reader] {
    // A session of its own has no terminal, so an encrypted archive cannot
    // stop the read at a password prompt; unzip skips the member instead.
    ::setsid();
    // unzip ends with the thread that reads it, however that ends; also when
    // the reader ended before the signal was asked for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != reader) ::_exit(127);
    // The checked descriptor, under a name unzip takes literally (it reads a
    // name as a wildcard pattern, and it cannot have been swapped since).
    ::fcntl(fd, F_SETFD, 0);
  });
  QStringList all = arguments;
  all.insert(1, file.procPath());
  unzip.start(QString::fromLatin1(program), all, QIODevice::ReadOnly);
  if (!unzip.waitForStarted(-1)) throw AppError(unzip.errorString());

  QElapsedTimer started;
  started.start();
  QByteArray output;
  bool tooLarge = false;
  for (;;) {
    if (timeLimitMs >= 0 && started.hasExpired(timeLimitMs)) {
      unzip.kill();
      unzip.waitForFinished(-1);
      return {};
    }
    output += unzip.readAllStandardOutput();
    if (output.size() > Input::textLimit) {
      tooLarge = true;
      break;
    }
    if (unzip.state() == QProcess::NotRunning) break;
    unzip.waitForReadyRead(100);
  }
  if (tooLarge) {
    unzip.kill();
    unzip.waitForFinished(-1);
    throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  }
  output += unzip.readAllStandardOutput();  // the exit status is not consulted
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
