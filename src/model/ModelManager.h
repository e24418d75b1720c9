#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>

class QThread;

// Owns the one model file: where it lives, whether it is ready, its download.
class ModelManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
  Q_PROPERTY(double fraction READ fraction NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY stateChanged)

 public:
  enum class Kind { downloading, failed, idle, ready };
  Q_ENUM(Kind)

  struct State {
    Kind kind = Kind::idle;
    double fraction = 0.0;  // downloading only
    QString message;        // failed only

    static State downloading(double f) { return {Kind::downloading, f, {}}; }
    static State failed(const QString& m) { return {Kind::failed, 0.0, m}; }
    static State idle() { return {}; }
    static State ready() { return {Kind::ready, 0.0, {}}; }
    bool operator==(const State& other) const {
      if (kind != other.kind) return false;
      if (kind == Kind::downloading) return fraction == other.fraction;
      if (kind == Kind::failed) return message == other.message;
      return true;
    }
  };

  // The application's instance, downloading from the build-time URL.
  static ModelManager& shared();

  // Readiness from the model file's existence; `url` is where start() downloads from.
  explicit ModelManager(const QUrl& url, QObject* parent = nullptr);
  ~ModelManager() override;

  State state() const { return current; }
  Kind kind() const { return current.kind; }
  double fraction() const { return current.fraction; }
  QString message() const { return current.message; }
  // Main thread only.
  void setState(const State& state);

  // $XDG_DATA_HOME/Brevio, created when read (failure ignored).
  static QString directory();
  static QString modelFileName();
  // directory() + the model file name.
  static QString modelPath();
  static QUrl defaultURL();

  QUrl url() const { return modelURL; }
  // Where the next start() downloads from; only the tray application's test build changes it.
  void setURL(const QUrl& url) { modelURL = url; }

  // Begins a download; main thread. A download still running from an earlier
  // start() is superseded: it stops, and nothing it reports afterwards counts.
  Q_INVOKABLE void start();

  // A download fails when the server sends nothing for this long (60 s by default).
  void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout = timeout; }

  // A downloaded file is kept only when it is larger than this.
  static constexpr qint64 minimumModelBytes = 100'000'000;
  // ... and begins with these bytes (GGUF's magic).
  static QByteArray ggufMagic() { return QByteArrayLiteral("GGUF"); }

  // The model file is in place but does not load: the state becomes failed with
  // an offer to download it again, and the next start() removes the bad file first.
  void modelDidNotLoad();

 Q_SIGNALS:
  void stateChanged();

 private:
  State current;
  QUrl modelURL;
  std::chrono::milliseconds transferTimeout{60'000};
  // The latest download's delegate queue: a thread of its own running the HTTP
  // client; it ends, and deletes itself, once its reply has ended.
  QPointer<QThread> delegateQueue;
  // Raised when a later start() replaces the latest download (or the manager
  // goes away); its thread stops, and state changes it posted are dropped.
  std::shared_ptr<std::atomic<bool>> superseded;
  bool modelIsBad = false;
};
