#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Clipboard {
namespace {

quint64 counter = 0;

QClipboard* board() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  watch();
  return QGuiApplication::clipboard();
}

// X11's targets about the selection itself, and the image format Qt adds to
// every clipboard holding an image: none of them is content the owner offered.
bool isMetaTarget(const QString& format) {
  return format == u"TARGETS" || format == u"MULTIPLE" || format == u"TIMESTAMP" || format == u"SAVE_TARGETS" ||
         format == u"application/x-qt-image";
}

}  // namespace

void watch() {
  static bool installed = false;
  if (installed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  installed = true;
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, QGuiApplication::clipboard(),
                   [] { ++counter; });
}

std::optional<QString> readText() {
  QClipboard* clipboard = board();
  if (!clipboard) return std::nullopt;
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasText()) return std::nullopt;
  return data->text();
}

void clear() {
  if (QClipboard* clipboard = board()) clipboard->clear(QClipboard::Clipboard);
}

void writeText(const QString& text) {
  QClipboard* clipboard = board();
  if (!clipboard) return;
  auto* data = new QMimeData;
  data->setText(text);
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

quint64 changeCount() {
  board();
  return counter;
}

Snapshot readItems() {
  Snapshot snapshot;
  QClipboard* clipboard = board();
  if (!clipboard) return snapshot;
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (!data) return snapshot;
  for (const QString& format : data->formats()) {
    if (isMetaTarget(format)) continue;
    QByteArray bytes = data->data(format);
    if (bytes.isEmpty()) continue;
    snapshot.append({format, std::move(bytes)});
  }
  return snapshot;
}

void writeItems(const Snapshot& snapshot) {
  QClipboard* clipboard = board();
  if (!clipboard) return;
  if (snapshot.isEmpty()) {
    clipboard->clear(QClipboard::Clipboard);
    return;
  }
  auto* data = new QMimeData;
  for (const Format& format : snapshot) data->setData(format.mime, format.bytes);
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace Clipboard
