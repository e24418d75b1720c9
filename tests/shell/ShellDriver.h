#pragma once

#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

// Drives the real tray application from outside, as a user would: starts it,
// clicks and types with xdotool, and reads what it shows through its test
// probe (the local socket query enabled by BREVIO_TEST_PROBE). Every process it
// starts is stopped when it goes away. Every wait keeps this process's event
// loop running, so its own windows and clipboard answer meanwhile.
class ShellDriver {
 public:
  ShellDriver();
  ~ShellDriver();

  // Copies the scripted test model NAME.gguf to where the application looks for its model.
  static void installModel(const QString& name);
  // The exact answer of the scripted test model NAME.
  static QString answer(const QString& name);
  static QString modelPath();

  // Starts `program` (default: brevio-test-build, the application with its probe) with the probe enabled and waits
  // until it answers. False when it does not.
  bool launch(const QString& program = QString(), const QStringList& environment = {},
              const QStringList& arguments = {});
  QProcess* app() const { return application; }
  // Waits until the application has ended (also when it has already).
  bool waitForExit(int timeoutMs);

  // What the application shows now; an empty object when it does not answer.
  QJsonObject probe() const;
  // Polls until `ok` holds for the probe's answer; the last answer goes to `last`.
  bool waitFor(const std::function<bool(const QJsonObject&)>& ok, int timeoutMs, QJsonObject* last = nullptr) const;

  // Runs a helper program to its end (event loop kept running); its exit code, -1 when it failed.
  static int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                 int timeoutMs = 15000);
  static int xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments); }
  static void click(QPoint at, int button = 1);
  // Control-Alt-S held briefly, then released, as a person presses it.
  static void pressHotKey();
  // The window that has the X input focus.
  static quint64 focusedWindow();
  // A left-button drag from `from` to `to` in small steps, as a hand moves.
  static void drag(QPoint from, QPoint to);
  static QRect screenGeometry();
  // A window's area on the screen as the X server has it (not as the application believes).
  static QRect windowArea(quint64 window);
  // Where the tray shows the application's icon: the geometry the application reports (an
  // XEmbed tray), else the icon in Xfce's panel, a StatusNotifierItem host that keeps its
  // icons' places to itself (its status tray holds our icon alone). Empty when neither is seen.
  QRect trayIcon() const;

  // Starts a helper (an xterm, …) that lives until the driver is destroyed.
  QProcess* startHelper(const QString& program, const QStringList& arguments);

  // A PNG of the whole screen in the build's screenshot folder; its path.
  static QString screenshot(const QString& name);

  static QRect rect(const QJsonValue& value);
  // The screen area of the popover's visible item showing exactly `text` (of a type
  // whose name contains `type`, when given); empty when there is none.
  static QRect itemShowing(const QJsonObject& probe, const QString& text, const QString& type = QString());

 private:
  QProcess* application = nullptr;
  QList<QProcess*> helpers;
};

#include "ShellProbe.h"
