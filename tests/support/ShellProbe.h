#pragma once

// What the shell tests read from the application's probe answer, and the waits and
// steps they take with it. A failed wait or step ends the test function there: it never
// runs on into later waits.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRasterWindow>
#include <QString>
#include <QTest>

inline bool shown(const QJsonObject& p) { return p[u"popover"][u"visible"].toBool(); }
inline bool hidden(const QJsonObject& p) { return !shown(p); }
// Shown and holding the keyboard.
inline bool active(const QJsonObject& p) { return shown(p) && p[u"popover"][u"active"].toBool(); }
// One of the state object's published fields, as text.
inline QString field(const QJsonObject& p, const char* name) { return p[u"state"][QLatin1String(name)].toString(); }
inline bool working(const QJsonObject& p) { return p[u"state"][u"isWorking"].toBool(); }
// The hot key's flow has ended (the summary it started may still run).
inline bool flowEnded(const QJsonObject& p) { return !p[u"state"][u"hotkeyRunning"].toBool(); }
// The flow and the summary it started have both ended.
inline bool finished(const QJsonObject& p) { return flowEnded(p) && !working(p); }

// Every text the popover's visible items show, one per line.
inline QString texts(const QJsonObject& p) {
  QStringList all;
  for (const QJsonValue& t : p[u"popover"][u"texts"].toArray()) all << t.toString();
  return all.join(u'\n');
}
inline bool showsText(const QJsonObject& p, const QString& text) {
  return p[u"popover"][u"texts"].toArray().contains(QJsonValue(text));
}
inline bool showsTextStarting(const QJsonObject& p, const QString& start) {
  for (const QJsonValue& text : p[u"popover"][u"texts"].toArray())
    if (text.toString().startsWith(start)) return true;
  return false;
}
inline bool showsType(const QJsonObject& p, const QString& type) {
  return p[u"popover"][u"types"].toArray().contains(QJsonValue(type));
}

// A plain window with nothing to read on it, to take the focus from the popover.
class BlankWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
};

// Waits in a Qt Test function until `condition` (of the probe answer `p`) holds, and
// fails it with the last answer, shown by `describe`, when it does not.
#define SHELL_WAIT_TELLING(driver, condition, timeoutMs, describe)                                      \
  do {                                                                                                  \
    QJsonObject last_;                                                                                  \
    if (!(driver).waitFor([&](const QJsonObject& p) { return condition; }, timeoutMs, &last_))          \
      QFAIL(qPrintable(QStringLiteral("timed out waiting for " #condition "; the application shows ") + \
                       describe(last_)));                                                               \
  } while (false)

inline QString wholeProbe(const QJsonObject& p) {
  return QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact));
}
#define SHELL_WAIT(driver, condition, timeoutMs) SHELL_WAIT_TELLING(driver, condition, timeoutMs, wholeProbe)

// The probe's state with the tray's tooltip and whether the popover shows, without its items.
inline QString stateBrief(const QJsonObject& p) {
  QJsonObject state = p[u"state"].toObject();
  state.insert(QStringLiteral("toolTip"), p[u"tray"][u"toolTip"]);
  state.insert(QStringLiteral("visible"), shown(p));
  return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// Runs a helper that checks with QVERIFY/QCOMPARE/SHELL_WAIT (which only return from the
// helper) and ends the calling test function as well when it failed.
#define SHELL_STEP(call)                    \
  do {                                      \
    call;                                   \
    if (QTest::currentTestFailed()) return; \
  } while (false)
