#include "platform/wayland/gnome/WlClipboard.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace {

constexpr int waitMs = 2000;  // an owner that does not answer in time offers nothing

// Runs a wl-clipboard program; its output, none when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess tool;
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForStarted(waitMs)) return std::nullopt;
  if (!input.isNull()) tool.write(input);
  tool.closeWriteChannel();
  if (!tool.waitForFinished(waitMs)) {
    tool.kill();
    tool.waitForFinished();
    return std::nullopt;
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  return tool.readAllStandardOutput();
}

QStringList selectionArgument(bool primary) {
  return primary ? QStringList{QStringLiteral("--primary")} : QStringList{};
}

QStringList types(bool primary) {
  const auto listed = run(QStringLiteral("wl-paste"), selectionArgument(primary) << QStringLiteral("--list-types"));
  if (!listed) return {};
  return QString::fromUtf8(*listed).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QByteArray> bytes(bool primary, const QString& type) {
  return run(QStringLiteral("wl-paste"), selectionArgument(primary)
                                             << QStringLiteral("--no-newline") << QStringLiteral("--type") << type);
}

const char* const textTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};

}  // namespace

bool WlClipboard::isInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("wl-paste")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("wl-copy")).isEmpty();
}

bool WlClipboard::isNeeded() { return !QGuiApplication::focusWindow(); }

Clipboard::Snapshot WlClipboard::readItems(bool primary) {
  Clipboard::Snapshot snapshot;
  for (const QString& type : types(primary)) {
    // X11's meta-targets, which Xwayland clients list too.
    if (type == u"TARGETS" || type == u"MULTIPLE" || type == u"TIMESTAMP" || type == u"SAVE_TARGETS") continue;
    if (auto data = bytes(primary, type)) snapshot.append({type, *data});
  }
  return snapshot;
}

std::optional<QString> WlClipboard::readText(bool primary) {
  const QStringList offered = types(primary);
  for (const char* type : textTypes) {
    if (!offered.contains(QLatin1String(type))) continue;
    if (auto data = bytes(primary, QLatin1String(type))) return QString::fromUtf8(*data);
  }
  return std::nullopt;
}

void WlClipboard::writeItems(const Clipboard::Snapshot& snapshot) {
  if (snapshot.isEmpty()) {
    run(QStringLiteral("wl-copy"), {QStringLiteral("--clear")});
    return;
  }
  // One format only: the text where there is one, else the first.
  const Clipboard::Format* chosen = &snapshot.constFirst();
  for (const char* type : textTypes) {
    auto it = std::find_if(snapshot.cbegin(), snapshot.cend(),
                           [&](const Clipboard::Format& f) { return f.mime == QLatin1String(type); });
    if (it != snapshot.cend()) {
      chosen = &*it;
      break;
    }
  }
  // wl-copy stays behind to serve the selection; its first process returns at once.
  run(QStringLiteral("wl-copy"), {QStringLiteral("--type"), chosen->mime}, chosen->bytes);
}

quint64 WlClipboard::revision() {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const QStringList offered = types(false);
  hash.addData(offered.join(u'\n').toUtf8());
  if (auto text = readText(false)) hash.addData(text->toUtf8());
  QMutexLocker locker(&lock);
  if (hash.result() != lastSeen) {
    if (!lastSeen.isNull()) ++count;
    lastSeen = hash.result();
  }
  return count;
}
