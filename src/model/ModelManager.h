#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

class QThread;

// Owns the one model file: where it lives, whether it is ready, its download.
class ModelManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
  Q_PROPERTY(double fraction READ fraction NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY stateChanged)
  // While downloading: "340 MB of 1.1 GB · 2 min left", as far as it is known.
  Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
  // What is still to fetch, before anything starts: "about 1.1 GB", or what is left of a
  // stopped download ("660 MB left of 1.1 GB").
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY stateChanged)
  // A stopped download is there to go on with.
  Q_PROPERTY(bool canResume READ canResume NOTIFY stateChanged)

 public:
  enum class Kind { downloading, failed, idle, ready };
  Q_ENUM(Kind)

  struct State {
    Kind kind = Kind::idle;
    double fraction = 0.0;  // downloading only
    QString message;        // failed only; while downloading, what is being done when not fetching
    // Downloading: the bytes in the file and the whole size (0: not known), and the
    // seconds still to go (-1: not known yet). Idle or failed: what a stopped download
    // has kept to go on with (0: nothing) and its whole size.
    qint64 received = 0;
    qint64 total = 0;
    int secondsLeft = -1;

    static State downloading(double f) { return {Kind::downloading, f, {}}; }
    static State downloading(qint64 received, qint64 total, int secondsLeft) {
      const double f = total > 0 ? std::min(1.0, double(received) / double(total)) : 0.0;
      return {Kind::downloading, f, {}, received, total, secondsLeft};
    }
    static State failed(const QString& m) { return {Kind::failed, 0.0, m}; }
    static State idle() { return {}; }
    static State ready() { return {Kind::ready, 0.0, {}}; }
    // A state that also says what a stopped download kept.
    State keeping(qint64 bytes, qint64 size) const {
      State s = *this;
      s.received = bytes;
      s.total = size;
      return s;
    }
    bool operator==(const State& other) const {
      if (kind != other.kind || received != other.received || total != other.total) return false;
      if (kind == Kind::downloading)
        return fraction == other.fraction && secondsLeft == other.secondsLeft && message == other.message;
      if (kind == Kind::failed) return message == other.message;
      return true;
    }
  };

  // Readiness from the model file's existence; `url` is where start() downloads from
  // (the application's: defaultURL()).
  explicit ModelManager(const QUrl& url, QObject* parent = nullptr);
  ~ModelManager() override;

  State state() const { return current; }
  Kind kind() const { return current.kind; }
  double fraction() const { return current.fraction; }
  QString message() const { return current.message; }
  QString progressText() const;
  QString sizeText() const;
  bool canResume() const { return current.kind != Kind::downloading && current.received > 0; }
  // "340 MB", "1.1 GB": sizes as the desktop's file managers give them (powers of ten).
  static QString sizeWords(qint64 bytes);
  // "2 min left", "less than a minute left", "1 h 5 min left".
  static QString timeWords(int seconds);
  // The usual model's size, said before its server has told it.
  static constexpr qint64 expectedModelBytes = 1'117'320'736;
  // Main thread only.
  void setState(const State& state);
  // Any thread: the state, set on the main thread unless the job was superseded by then.
  void postState(const std::shared_ptr<std::atomic<bool>>& superseded, const State& state);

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
  // A download that stopped part way (Cancel, a dropped connection) goes on from
  // where it stopped when the server allows ranges, else starts again.
  Q_INVOKABLE void start();
  // Stops a running download, keeping what it fetched; the state becomes idle.
  Q_INVOKABLE void cancel();
  // Takes a model file already on this computer: checked as a download is, then
  // linked into the model folder (copied where it lies on another file system).
  Q_INVOKABLE void useFile(const QUrl& file);

  // Where a stopped download keeps its bytes and what it knows of them.
  static QString partPath();
  static QString partInfoPath();

  // A download fails when the server sends nothing for this long (60 s by default).
  void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout = timeout; }

  // A downloaded file is kept only when it is larger than this.
  static constexpr qint64 minimumModelBytes = 100'000'000;
  // ... and begins with these bytes (GGUF's magic).
  static QByteArray ggufMagic() { return QByteArrayLiteral("GGUF"); }

  // The model file is in place but does not load: the state becomes failed with
  // an offer to download it again, and the next start() removes the bad file first.
  void modelFailedToLoad();

 Q_SIGNALS:
  void stateChanged();

 private:
  State current;
  QUrl modelURL;
  std::chrono::milliseconds transferTimeout{60'000};
  // The latest job's thread (a download or an import): a thread of its own running the HTTP
  // client; it ends, and deletes itself, once its reply has ended.
  QPointer<QThread> jobThread;
  // Raised when a later start() replaces the latest download (or the manager
  // goes away); its thread stops, and state changes it posted are dropped.
  std::shared_ptr<std::atomic<bool>> superseded;
  bool modelIsBad = false;
  // Stops the latest job and waits for its thread, so its file is closed and unlocked.
  void stopJob();
  void runJob(QObject* job, std::function<void()> run);
  // What a stopped download left on disk, as idle's or failed's figures.
  State withKept(State state) const;
};
