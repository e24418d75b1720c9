#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>

// What the QML views need from C++ besides the state objects: the system's own
// labels, the Markdown of the output panel, and the few writes and checks the
// tabs make.
class Views : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // "Clipboard", "Document", "Web", "Capture", in the tab picker's order.
  Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
  // "3 Bullets", "Executive", "TL;DR", "Actions", in the style picker's order.
  Q_PROPERTY(QStringList modeLabels READ modeLabels CONSTANT)
  // "Brief", "Balanced", "Detailed", indexed by the length value.
  Q_PROPERTY(QStringList lengthLabels READ lengthLabels CONSTANT)
  // The desktop's own words (DesktopTexts) for the views.
  Q_PROPERTY(QString offlinePromise READ offlinePromise CONSTANT)
  Q_PROPERTY(QString captureNote READ captureNote CONSTANT)
  // The document chooser's name filters.
  Q_PROPERTY(QStringList fileNameFilters READ fileNameFilters CONSTANT)

 public:
  using QObject::QObject;

  static QStringList tabLabels();
  static QStringList modeLabels();
  static QStringList lengthLabels();
  static QStringList fileNameFilters();
  static QString offlinePromise();
  static QString captureNote();

  // The footer's hot-key line for a GlobalKey status (its numeric value) and the key's words.
  Q_INVOKABLE static QString hotkeyFooter(int status, const QString& shortcut);
  // "Pasted text · 1 word", "Pasted text · 3 words".
  Q_INVOKABLE static QString sourceInfo(const QString& label, int words);

  // Where the document chooser starts: the Documents folder, or home where there is none.
  Q_INVOKABLE static QUrl chooserFolder();
  // Whether a dialog of ours is up (the popover stays open while it is).
  Q_INVOKABLE static void setDialogOpen(bool open);
  // While the shortcut recorder listens, every key goes to `item`'s window, also those
  // another program holds (so a taken combination can be named and refused).
  Q_INVOKABLE static void grabKeyboard(QQuickItem* item, bool on);
  static bool isDialogOpen();

  // The output's rich text for the output panel.
  Q_INVOKABLE static QString markdownHtml(const QString& output);
  // Opens a link of the summary in the browser or mail program; other schemes are ignored.
  Q_INVOKABLE static void openLink(const QString& link);

  // Opens the daily note at `path` (AppState's notePath) in the desktop's default program
  // for Markdown (through the OpenURI portal where Qt's portal theme runs, else xdg-open).
  Q_INVOKABLE static void openNote(const QString& path);

  // The text without leading and trailing spaces and tabs.
  Q_INVOKABLE static QString trimmedBlanks(const QString& text);
  // The first of the dropped URLs when it names a local file; otherwise an empty URL.
  Q_INVOKABLE static QUrl firstFileUrl(const QList<QUrl>& urls);
};
