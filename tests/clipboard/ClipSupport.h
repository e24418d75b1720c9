#pragma once

// Helpers for tests that talk to real X11 clients: other processes that own
// the clipboard or PRIMARY, read it back, or show windows to copy from.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

namespace ClipSupport {

struct Result {
  int exitCode = -1;
  bool crashed = true;
  QByteArray out;
  QByteArray err;
};

// Runs a tool to its end while this process keeps serving its own X
// selections (a blocking wait would starve requests aimed at us).
inline Result run(const QString& program, const QStringList& args, const QByteArray& input = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 15000) {
  QProcess process;
  process.setProcessEnvironment(env);
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  process.start(program, args);
  if (!process.waitForStarted(5000)) return {};
  process.write(input);
  process.closeWriteChannel();
  if (process.state() != QProcess::NotRunning) loop.exec();
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(2000);
    return {};
  }
  return {process.exitCode(), process.exitStatus() == QProcess::CrashExit, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

// The clipboard's bytes in one target as another client sees them; none when
// the selection has no owner or the target is refused.
inline std::optional<QByteArray> readAs(const QString& target, const QString& selection = QStringLiteral("clipboard")) {
  const Result r = run(QStringLiteral("xclip"),
                       {QStringLiteral("-o"), QStringLiteral("-selection"), selection, QStringLiteral("-t"), target});
  if (r.crashed || r.exitCode != 0) return std::nullopt;
  return r.out;
}

// Processes a test starts; stopAll() ends them (call it in cleanup()).
class Processes {
 public:
  ~Processes() { stopAll(); }

  // Starts a long-running client. With `waitForReady` it waits for a line "ready".
  QProcess* start(const QString& program, const QStringList& args, const QByteArray& input = {}, bool closeInput = true,
                  bool waitForReady = false,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setProcessEnvironment(env);
    process->start(program, args);
    if (!process->waitForStarted(5000)) return nullptr;
    if (!input.isEmpty()) process->write(input);
    if (closeInput) process->closeWriteChannel();
    if (waitForReady) {
      QElapsedTimer timer;
      timer.start();
      while (!process->readAllStandardOutput().contains("ready") && timer.elapsed() < 15000) {
        if (process->state() == QProcess::NotRunning) return nullptr;
        QTest::qWait(20);
      }
    }
    all.push_back(std::move(process));
    return all.back().get();
  }

  // A bare X server of its own (no window manager, nothing on its root
  // window); answers its DISPLAY, e.g. ":7", or an empty string.
  QString startXvfb() {
    // Servers starting at the same moment may pick the same number; the loser exits, so try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      QProcess* server =
          start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
      if (!server) continue;
      QByteArray out;
      for (int i = 0; i < 600 && !out.contains('\n') && server->state() == QProcess::Running; ++i) {
        server->waitForReadyRead(50);
        out += server->readAllStandardOutput();
      }
      const QByteArray number = out.trimmed();
      if (!number.isEmpty() && server->state() == QProcess::Running)
        return QStringLiteral(":") + QString::fromLatin1(number);
      QTest::qWait(100);
    }
    return {};
  }

  void stopAll() {
    for (auto& process : all) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(2000)) {
        process->kill();
        process->waitForFinished(2000);
      }
    }
    all.clear();
  }

 private:
  std::vector<std::unique_ptr<QProcess>> all;
};

// The id of the first window with exactly this title, waiting for it to appear.
inline QString windowByTitle(const QString& title) {
  for (int i = 0; i < 100; ++i) {
    const Result r =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                        QStringLiteral("^") + QRegularExpression::escape(title) + QStringLiteral("$")});
    const QString id = QString::fromLatin1(r.out).section(u'\n', 0, 0).trimmed();
    if (!id.isEmpty()) return id;
    QTest::qWait(100);
  }
  return {};
}

inline QString focusedWindow() {
  return QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).out).trimmed();
}

// Activates the window and waits until it has the keyboard focus.
inline bool focus(const QString& window) {
  for (int i = 0; i < 50; ++i) {
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    if (focusedWindow() == window) return true;
    QTest::qWait(100);
  }
  return false;
}

}  // namespace ClipSupport
