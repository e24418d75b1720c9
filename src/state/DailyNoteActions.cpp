#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "core/AppError.h"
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

// Appends to a file that exists; opening it never creates one, so a dangling
// link or anything else that is not a writable file stays as it is.
void appendToExisting(const QString& path, const QByteArray& bytes) {
  // A pipe or device there could block or swallow the entry.
  if (const QFileInfo info(path); info.exists() && !info.isFile() && !info.isDir())
    fail(QStringLiteral("%1 is not a regular file").arg(path));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) fail(file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush()) fail(file.errorString());
  file.close();
  if (file.error() != QFileDevice::NoError) fail(file.errorString());
}

void createNew(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    fail(reason);
  }
  if (!file.commit()) fail(file.errorString());
}

}  // namespace

void setClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

QString folder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) return {};
  return documents + QStringLiteral("/Brevio Notes");
}

QByteArray entry(const QDateTime& time, const QString& label, const QString& style, const QString& output) {
  const QString heading = QStringLiteral("## ") + time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" — ") +
                          (label.isEmpty() ? QStringLiteral("Summary") : label) + QStringLiteral(" (") + style +
                          QStringLiteral(")\n\n");
  return heading.toUtf8() + output.toUtf8() + QByteArrayLiteral("\n\n");
}

QString append(const QString& label, const QString& style, const QString& output) {
  // One reading of the clock names the file and dates the title and the entry,
  // so an entry made at midnight cannot land in one day's file under the next day's title.
  const auto& clock = clockFunction();
  const QDateTime now = (clock ? clock() : QDateTime::currentDateTime()).toLocalTime();
  const QString dir = folder();
  if (dir.isEmpty()) fail(QStringLiteral("there is no documents folder"));
  const QString day = now.toString(QStringLiteral("yyyy-MM-dd"));
  const QString path = dir + u'/' + day + QStringLiteral(".md");
  const QByteArray bytes = entry(now, label, style, output);

  createFolder(dir);
  const QFileInfo info(path);
  if (info.exists() || info.isSymLink())
    appendToExisting(path, bytes);
  else
    createNew(path, (QStringLiteral("# Summaries — ") + day + QStringLiteral("\n\n")).toUtf8() + bytes);
  return path;
}

}  // namespace DailyNote

void AppState::appendToDailyNote() {
  try {
    DailyNote::append(sourceLabel_, Brevio::rawValue(mode_), output_);
  } catch (const AppError& error) {
    setErrorMessage(error.message);
    return;
  }
  flash(QStringLiteral("Added to today's note"));
}
