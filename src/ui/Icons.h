#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The views name their icons by the system icon names of the design
// ("doc.on.clipboard", "text.quote", …); one table maps each to a freedesktop
// icon name, looked up in the desktop's icon theme with Adwaita as the fallback.
namespace Icons {

struct Entry {
  const char* systemName;
  const char* freedesktopName;
};

// Every system icon name the views use, with its freedesktop name.
const QList<Entry>& table();

// The freedesktop name for a system icon name, or an empty string.
QString freedesktopName(const QString& systemName);

// Keeps the desktop's theme, falls back to Adwaita; call once after the application object exists.
void setUpTheme();

// The themed icon for a system icon name; null when unknown or missing from the themes.
QIcon icon(const QString& systemName);

// Serves "image://icon/<system name>" and "image://icon/<system name>?color=RRGGBB"
// (the icon drawn in one colour, for tinted icons).
class Provider : public QQuickImageProvider {
 public:
  Provider();
  QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace Icons

// QML: Icons.url("doc.on.clipboard"), Icons.url("text.quote", Theme.accent).
class IconUrls : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Icons)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString url(const QString& systemName, const QColor& color = QColor()) const;
};
