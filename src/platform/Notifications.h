#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The desktop's notification service (org.freedesktop.Notifications on the session
// bus). Where none runs, posting does nothing at all. Main thread.
class Notifications : public QObject {
  Q_OBJECT

 public:
  explicit Notifications(QObject* parent = nullptr);

  // Posts a notification under the application's name, icon and desktop id; with
  // `actionLabel`, one action of that name (key "default" is the click on it too).
  // A notification posted before from here is replaced, so they never pile up.
  void post(const QString& summary, const QString& body, const QString& actionKey = {},
            const QString& actionLabel = {});

 Q_SIGNALS:
  // The user chose `key` on our latest notification.
  void actionInvoked(const QString& key);

 private Q_SLOTS:
  void onActionInvoked(uint id, const QString& key);

 private:
  uint latest = 0;
  QString latestAction;
  bool connected = false;
};
