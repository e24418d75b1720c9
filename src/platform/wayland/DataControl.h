#pragma once

#include <QHash>
#include <QObject>
#include <memory>

#include "platform/Clipboard.h"

struct wl_display;
struct wl_proxy;
class QSocketNotifier;
class Jobs;

// The clipboard and the primary selection of a Wayland seat through the data-control
// protocol (zwlr_data_control_manager_v1: wlroots compositors, KDE Plasma), on a display
// connection of our own: it reads and writes both without keyboard focus, where Qt's
// clipboard sees nothing. Writes serve every format of a snapshot from this process (a
// wl-copy run serves one); each answer to a reader is written by a job of `jobs`. Main thread.
class DataControl : public QObject {
  Q_OBJECT

 public:
  // None without a Wayland display or where the compositor offers no data-control.
  static std::unique_ptr<DataControl> connect(Jobs& jobs);
  ~DataControl() override;

  // Every format of the selection (`primary`: of the primary selection) with its bytes;
  // waits for each owner's answer for at most a second.
  Clipboard::Snapshot read(bool primary);
  // One format only; empty when it is not offered.
  QByteArray read(bool primary, const QString& mime);
  QStringList formats(bool primary) const;
  // Owns the selection with exactly these formats until another client takes it; an
  // empty snapshot clears it.
  void write(const Clipboard::Snapshot& snapshot, bool primary = false);
  // Raised on every change of the selection, by any client, ours included.
  quint64 revision(bool primary) const { return changes[primary ? 1 : 0]; }

 Q_SIGNALS:
  void changed(bool primary);

 private:
  explicit DataControl(Jobs& jobs) : jobs(jobs) {}
  void dispatch();
  void serve(int fd, const QByteArray& bytes);
  void flush();

  struct Served {
    wl_proxy* source = nullptr;
    Clipboard::Snapshot snapshot;
  };

  Jobs& jobs;
  wl_display* display = nullptr;
  wl_proxy* registry = nullptr;
  wl_proxy* seat = nullptr;
  wl_proxy* manager = nullptr;
  wl_proxy* device = nullptr;
  QSocketNotifier* notifier = nullptr;
  QHash<wl_proxy*, QStringList> offers;  // every offer the compositor announced, with its formats
  wl_proxy* current[2] = {nullptr, nullptr};
  Served served[2];
  quint64 changes[2] = {0, 0};

  friend struct DataControlEvents;
};
