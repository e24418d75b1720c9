#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One running application per user session: a later launch finds the first
// one's local socket in the runtime directory, hands its request over (show the
// popover, or run the hot-key flow for `brevio --hotkey`) and exits.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Request { show, hotkey };

  // True when a running instance took `request`: this process should exit.
  // Otherwise this process is the one instance from now on and listens for
  // later launches (and carries out `request` itself).
  bool handOverToRunning(Request request = Request::show);

  // Test builds and test runs only: answers the query "probe" with `answer()`.
  void setProbe(std::function<QByteArray()> answer) { probe = std::move(answer); }

  static QString socketPath();

 Q_SIGNALS:
  void showRequested();
  void hotkeyRequested();

 private:
  std::unique_ptr<QLocalServer> server;
  std::function<QByteArray()> probe;
  int connections = 0;  // open client connections
  void serve();
};
