#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Calls to the desktop portal (org.freedesktop.portal.Desktop on the session bus).
// A portal request answers later, by a Response signal on a request object whose path
// the caller can predict; these helpers wait for it with an event loop of the calling
// thread, so they may run on any thread.
namespace Portal {

// The version the portal exports of `interface` ("org.freedesktop.portal.Screenshot"),
// or 0 where the portal is missing or no backend implements the interface.
uint version(const QString& interface);

struct Response {
  enum Code : uint { success = 0, cancelled = 1, failed = 2 };
  uint code = failed;
  QVariantMap results;
};

// Calls `method` with `arguments` and then the options (a `handle_token` is added) and
// waits up to `timeoutMs` for its Response; no answer counts as failed.
Response request(const QString& interface, const QString& method, const QVariantList& arguments, QVariantMap options,
                 int timeoutMs);

// A screenshot of the whole screen, without a dialog once the user has allowed it
// (`interactive` false), or through the portal's own dialog, where the user picks the
// screen, a window or an area (true). On success the picture is copied to `path` and
// the portal's own file is deleted. Answers false when the user cancelled or the
// portal refused.
bool screenshot(bool interactive, const QString& path);

// A global shortcut through the GlobalShortcuts portal: one session holding one
// shortcut. The action runs on the main thread when the key is released.
class GlobalShortcut : public QObject {
  Q_OBJECT

 public:
  explicit GlobalShortcut(QObject* parent = nullptr);
  ~GlobalShortcut() override;

  // Whether the portal offers global shortcuts here.
  static bool isOffered();

  // Binds `trigger` ("CTRL+ALT+s", the portal's shortcut spelling) under `id`; answers
  // the trigger the desktop reports as bound, empty when it bound nothing (the user
  // declined, or the combination is taken), none when the portal did not answer.
  std::optional<QString> bind(const QString& id, const QString& description, const QString& trigger,
                              std::function<void()> action);

 private Q_SLOTS:
  void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

 private:
  QString session;
  QString shortcutId;
  std::function<void()> action;
};

}  // namespace Portal
