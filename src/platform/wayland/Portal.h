#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Calls to the desktop portal (org.freedesktop.portal.Desktop on the session bus),
// over a session-bus connection of their own on which the application is registered.
// A portal request answers later, by a Response signal on a request object whose path
// the caller can predict; these helpers wait for it with an event loop of the calling
// thread, so they may run on any thread.
namespace Portal {

// Tells the portal once which application this process is (the id its desktop file is
// named after): portals that ask the user name the application, and GNOME's refuses
// global shortcuts to a process it cannot name. Every call below does this first, on
// their own connection; portals older than the registry refuse it and that is fine.
// Answers whether the portal now knows these calls as the application's.
bool registerApplication();

// The version the portal exports of `interface` ("org.freedesktop.portal.Screenshot"),
// or 0 where the portal is missing or no backend implements the interface.
uint version(const QString& interface);

struct Response {
  enum Code : uint { success = 0, cancelled = 1, failed = 2 };
  uint code = failed;
  QVariantMap results;
  bool answered = false;  // false: no answer came in time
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
// shortcut. The action runs on the main thread when the key is released, or where the
// desktop tells only presses (Plasma's daemon, when its shortcut is invoked rather than
// pressed), when it goes down.
class GlobalShortcut : public QObject {
  Q_OBJECT

 public:
  enum class RunsOn { release, press };
  explicit GlobalShortcut(RunsOn runsOn = RunsOn::release, QObject* parent = nullptr);
  ~GlobalShortcut() override;

  // Whether the portal offers global shortcuts here.
  static bool isOffered();

  // Binds `trigger` ("CTRL+ALT+s", the portal's shortcut spelling) under `id`, with the
  // `description` the user sees where the desktop asks and in its settings. Answers the
  // keys the desktop reports as bound (the user may have chosen others), empty when the
  // user turned the shortcut down, none when the portal bound nothing (a combination
  // taken, a desktop that cannot) or did not answer within `timeoutMs`.
  std::optional<QString> bind(const QString& id, const QString& description, const QString& trigger,
                              std::function<void()> action, int timeoutMs = 2 * 60 * 1000);

  // Runs on the main thread with the new keys (empty: none) when the desktop changes the
  // shortcut later, as when the user picks other keys in its settings.
  void onChanged(std::function<void(const QString& keys)> handler) { changed = std::move(handler); }

  // The keys an answer lists for `id` (its `trigger_description`, else `requested`); none
  // when it does not list `id`. Any answer that lists the shortcut counts: GNOME 48
  // reports failure (2) for a binding the user approved.
  static std::optional<QString> keysIn(const QVariantMap& results, const QString& id, const QString& requested);

 private Q_SLOTS:
  void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
  void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
  void onShortcutsChanged(const QDBusMessage& message);

 private:
  QString session;
  QString shortcutId;
  QString requested;
  RunsOn runsOn;
  std::function<void()> action;
  std::function<void(const QString&)> changed;
};

}  // namespace Portal
