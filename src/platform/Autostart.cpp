#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/AppError.h"

namespace {

// A key's value in a desktop entry's [Desktop Entry] group; empty when absent.
QStringView entryValue(QStringView contents, QStringView key) {
  bool inEntry = false;
  for (QStringView line : contents.split(u'\n')) {
    line = line.trimmed();
    if (line.startsWith(u'[')) {
      inEntry = line == u"[Desktop Entry]";
      continue;
    }
    if (!inEntry || !line.startsWith(key)) continue;
    const QStringView rest = line.mid(key.size()).trimmed();
    if (rest.startsWith(u'=')) return rest.mid(1).trimmed();
  }
  return {};
}

}  // namespace

namespace Autostart {

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/" BREVIO_APP_ID ".desktop");
}

bool isEnabled() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString contents = QString::fromUtf8(file.read(64 * 1024));
  return entryValue(contents, u"Hidden") != u"true" && entryValue(contents, u"X-GNOME-Autostart-enabled") != u"false";
}

QString execValue(const QString& program) {
  // The Exec key's reserved characters force quoting; inside the quotes four
  // characters take a backslash.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool quote = false;
  for (QChar c : program) quote = quote || reserved.contains(c);
  QString argument;
  for (QChar c : program) {
    if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) argument += u'\\';
    argument += c;
  }
  if (quote) argument = u'"' + argument + u'"';
  argument.replace(u'%', QStringLiteral("%%"));
  // Then the escapes of every string value in a desktop entry.
  QString value;
  for (QChar c : argument) {
    if (c == u'\\')
      value += QStringLiteral("\\\\");
    else if (c == u'\n')
      value += QStringLiteral("\\n");
    else if (c == u'\t')
      value += QStringLiteral("\\t");
    else if (c == u'\r')
      value += QStringLiteral("\\r");
    else
      value += c;
  }
  return value;
}

void setEnabled(bool enabled, const QString& program) {
  const QString path = entryPath();
  if (!enabled) {
    if (QFile::exists(path) && !QFile::remove(path))
      throw AppError(QStringLiteral("Could not remove %1.").arg(QDir::toNativeSeparators(path)));
    return;
  }
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder))
    throw AppError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(folder)));
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Brevio\n"
                              "Comment=Summarize selected text, documents and web pages on your own computer\n"
                              "Exec=%1\n"
                              "Icon=" BREVIO_APP_ID
                              "\n"
                              "Terminal=false\n"
                              "NoDisplay=true\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(program));
    file.write(entry.toUtf8());
    if (file.commit()) return;
  }
  throw AppError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace Autostart
