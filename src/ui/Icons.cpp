#include "ui/Icons.h"

#include <QPainter>
#include <QStandardPaths>

namespace Icons {

const QList<Entry>& table() {
  // The names exist in Adwaita 43 in their symbolic form; other themes find the
  // base name through the theme lookup's dash fallback.
  static const QList<Entry> entries = {
      {"text.quote", "format-justify-left-symbolic"},
      {"lock.shield", "security-high-symbolic"},
      {"arrow.down.circle", "folder-download-symbolic"},
      {"doc.on.clipboard", "edit-paste-symbolic"},
      {"doc.text", "x-office-document-symbolic"},
      {"globe", "web-browser-symbolic"},
      {"viewfinder", "applets-screenshooter-symbolic"},
      {"square.and.arrow.down.on.square", "folder-drag-accept-symbolic"},
      {"arrow.down.doc", "document-save-symbolic"},
      {"macwindow", "focus-windows-symbolic"},
      {"display", "video-display-symbolic"},
      {"viewfinder.rectangular", "edit-select-all-symbolic"},
      {"doc.on.doc", "edit-copy-symbolic"},
      {"note.text.badge.plus", "document-new-symbolic"},
      {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
  };
  return entries;
}

QString freedesktopName(const QString& systemName) {
  for (const Entry& entry : table())
    if (systemName == QLatin1String(entry.systemName)) return QString::fromLatin1(entry.freedesktopName);
  return {};
}

void setUpTheme() {
  // Platforms without a desktop theme (offscreen, a bare X server) search only
  // the resources; the XDG data folders hold the installed themes.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = dir + QStringLiteral("/icons");
    if (!paths.contains(icons)) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  static const QString fallback = QStringLiteral("Adwaita");
  QIcon::setFallbackThemeName(fallback);
  const QString current = QIcon::themeName();
  // Without a desktop theme (or only the bare hicolor one) Adwaita is the theme.
  if (current.isEmpty() || current == u"hicolor") QIcon::setThemeName(fallback);
}

QIcon icon(const QString& systemName) {
  const QString name = freedesktopName(systemName);
  if (name.isEmpty()) return {};
  QIcon themed = QIcon::fromTheme(name);
  if (themed.isNull() && name.endsWith(u"-symbolic")) themed = QIcon::fromTheme(name.chopped(9));
  return themed;
}

Provider::Provider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap Provider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype query = id.indexOf(u'?');
  const QString name = query < 0 ? id : id.left(query);
  QColor tint;
  if (query >= 0) {
    const QString parameters = id.mid(query + 1);
    if (parameters.startsWith(u"color=")) tint = QColor(u'#' + parameters.mid(6));
  }
  const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);
  const QIcon themed = icon(name);
  QPixmap pixmap = themed.isNull() ? QPixmap() : themed.pixmap(wanted);
  if (!pixmap.isNull() && pixmap.size() != wanted)
    pixmap = pixmap.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (!pixmap.isNull() && tint.isValid()) {
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
  }
  if (size) *size = pixmap.size();
  return pixmap;
}

}  // namespace Icons

QString IconUrls::url(const QString& systemName, const QColor& color) const {
  QString url = QStringLiteral("image://icon/") + systemName;
  if (color.isValid()) url += QStringLiteral("?color=") + color.name(QColor::HexArgb).mid(1);
  return url;
}
