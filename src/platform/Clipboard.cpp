#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/Desktop.h"

namespace Clipboard {
namespace {

quint64 counter = 0;
Platform::Desktop* desktop = nullptr;

// Asked at each use: a desktop may connect to the compositor's clipboard only then.
Platform::FocuslessClipboard* focuslessClipboard() { return desktop ? desktop->focuslessClipboard() : nullptr; }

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

// Where Qt's clipboard cannot reach the clipboard right now (no keyboard focus on
// Wayland), the desktop's stand-in; never for a clipboard we own, which Qt answers.
Platform::FocuslessClipboard* standIn(QClipboard* clipboard) {
  Platform::FocuslessClipboard* focusless = focuslessClipboard();
  if (!focusless || !focusless->isNeeded() || clipboard->ownsClipboard()) return nullptr;
  return focusless;
}

Snapshot plainText(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  Snapshot snapshot;
  for (const char* mime : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"})
    snapshot.append({QLatin1String(mime), bytes});
  return snapshot;
}

}  // namespace

void useDesktop(Platform::Desktop* standInsDesktop) { desktop = standInsDesktop; }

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
  if (Platform::FocuslessClipboard* other = standIn(clipboard)) return other->readText(false);
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasText()) return std::nullopt;
  return data->text();
}

void clear() {
  QClipboard* clipboard = board();
  if (!clipboard) return;
  if (Platform::FocuslessClipboard* other = standIn(clipboard)) return other->writeItems({});
  clipboard->clear(QClipboard::Clipboard);
}

void writeText(const QString& text) {
  QClipboard* clipboard = board();
  if (!clipboard) return;
  if (Platform::FocuslessClipboard* other = standIn(clipboard)) return other->writeItems(plainText(text));
  auto* data = new QMimeData;
  data->setText(text);
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

quint64 revision() {
  if (!board()) return counter;
  // Both count every change they see; their sum only grows, and grows on every change.
  Platform::FocuslessClipboard* focusless = focuslessClipboard();
  return counter + (focusless ? focusless->revision() : 0);
}

Snapshot readItems() {
  Snapshot snapshot;
  QClipboard* clipboard = board();
  if (!clipboard) return snapshot;
  if (Platform::FocuslessClipboard* other = standIn(clipboard)) return other->readItems(false);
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
  if (Platform::FocuslessClipboard* other = standIn(clipboard)) return other->writeItems(snapshot);
  if (snapshot.isEmpty()) {
    clipboard->clear(QClipboard::Clipboard);
    return;
  }
  auto* data = new QMimeData;
  for (const Format& format : snapshot) data->setData(format.mime, format.bytes);
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace Clipboard
