#include "core/Places.h"

#include <QDir>
#include <QFile>

namespace Places {

namespace {

QString absoluteOrEmpty(const QString& path) { return path.startsWith(u'/') ? QDir::cleanPath(path) : QString(); }

QString configHome(const QString& home) {
  const QString config = absoluteOrEmpty(qEnvironmentVariable("XDG_CONFIG_HOME"));
  return config.isEmpty() ? home + QStringLiteral("/.config") : config;
}

// XDG_DOCUMENTS_DIR="$HOME/..." or "/..." in user-dirs.dirs; empty when absent or relative.
QString userDocumentsDir(const QString& home) {
  QFile file(configHome(home) + QStringLiteral("/user-dirs.dirs"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A real file is a few hundred bytes.
  const QByteArray bytes = file.read(64 << 10);
  QString found;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (!line.startsWith("XDG_DOCUMENTS_DIR=")) continue;
    QString value = QString::fromUtf8(line.mid(18));
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) continue;
    value = value.mid(1, value.size() - 2);
    if (value.startsWith(QLatin1String("$HOME/")))
      value = home + value.mid(5);
    else if (value == QLatin1String("$HOME"))
      value = home;
    found = absoluteOrEmpty(value);
  }
  return found;
}

}  // namespace

QString home() { return absoluteOrEmpty(qEnvironmentVariable("HOME")); }

QString dataHome() {
  const QString data = absoluteOrEmpty(qEnvironmentVariable("XDG_DATA_HOME"));
  if (!data.isEmpty()) return data;
  const QString base = home();
  return base.isEmpty() ? QString() : base + QStringLiteral("/.local/share");
}

QString documents() {
  const QString base = home();
  if (base.isEmpty()) return {};
  const QString configured = userDocumentsDir(base);
  return configured.isEmpty() ? base + QStringLiteral("/Documents") : configured;
}

}  // namespace Places
