#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// A global shortcut held by kglobalaccel, KDE's shortcut daemon, over D-Bus: a
// component of our own with one action. The user can change its keys in System Settings
// → Shortcuts; kglobalaccel keeps them.
class KGlobalAccel : public QObject {
  Q_OBJECT

 public:
  explicit KGlobalAccel(QObject* parent = nullptr);

  // Whether kglobalaccel runs or can be started on the session bus.
  static bool isOffered();

  // Registers the action with `key` (a Qt key code, Qt::CTRL | Qt::ALT | Qt::Key_S) as
  // its default. Answers the key now bound to it: `key`, the user's own choice from an
  // earlier session, or 0 when another program holds the combination; none when the
  // daemon does not answer. `action` runs on the main thread on each press.
  std::optional<int> registerShortcut(int key, std::function<void()> action);

  // The first key the daemon holds for `action` of `componentName` (a Qt key code, 0
  // for none); none when the daemon does not answer.
  static std::optional<int> heldKey(const QString& componentName, const QString& action);

  static inline const QString component = QStringLiteral("brevio");
  static inline const QString actionName = QStringLiteral("summarize");

 private Q_SLOTS:
  void onPressed(const QString& componentName, const QString& shortcutName, qlonglong timestamp);

 private:
  std::function<void()> action;
  bool listening = false;
};
