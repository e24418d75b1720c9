#include "platform/CaptureRun.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <atomic>

#include "core/AppError.h"

namespace CaptureRun {
namespace {

constexpr int boundedMs = 30000;
constexpr int defaultAreaDeadlineMs = 120000;
constexpr int pollMs = 50;
std::atomic<int> areaDeadlineOverride{0};

// A program asked to stop gets a moment to go on its own (a picker takes its overlay
// down), then is killed.
void end(QProcess& tool) {
  tool.terminate();
  if (tool.waitForFinished(1000)) return;
  tool.kill();
  tool.waitForFinished(-1);
}

}  // namespace

int areaDeadlineMs() {
  const int ms = areaDeadlineOverride.load();
  return ms > 0 ? ms : defaultAreaDeadlineMs;
}

void setAreaDeadlineForTesting(int ms) { areaDeadlineOverride.store(ms); }

QString crashedMessage(const QString& program) {
  return QStringLiteral("The capture failed: %1 crashed.").arg(QFileInfo(program).fileName());
}

QString statusMessage(const QString& program, int status) {
  return QStringLiteral("The capture failed: %1 ended with status %2.").arg(QFileInfo(program).fileName()).arg(status);
}

QString deadlineMessage() { return QStringLiteral("No area was selected in time."); }

bool run(const QString& program, const QStringList& arguments, const Options& options) {
  QProcess tool;
  // slurp reads boxes to offer from a standard input that is not a terminal, till its end.
  tool.setStandardInputFile(QProcess::nullDevice());
  tool.setStandardErrorFile(QProcess::nullDevice());
  if (!options.output) tool.setStandardOutputFile(QProcess::nullDevice());
  tool.start(program, arguments, options.output ? QIODevice::ReadOnly : QIODevice::NotOpen);
  if (!tool.waitForStarted(-1)) throw AppError(tool.errorString());

  const int limit = options.wait == Wait::forUser ? areaDeadlineMs() : boundedMs;
  QElapsedTimer clock;
  clock.start();
  QByteArray output;
  while (!tool.waitForFinished(pollMs)) {
    if (options.output) output += tool.readAllStandardOutput();
    if (options.cancel && options.cancel->isCancelled()) {
      end(tool);
      return false;
    }
    if (clock.elapsed() >= limit) {
      end(tool);
      if (options.wait == Wait::forUser) throw AppError(deadlineMessage());
      return true;
    }
  }
  if (options.output) *options.output = output + tool.readAllStandardOutput();
  if (options.cancel && options.cancel->isCancelled()) return false;
  if (tool.exitStatus() == QProcess::CrashExit) throw AppError(crashedMessage(program));
  if (tool.exitCode() != 0 && tool.exitCode() != 1) throw AppError(statusMessage(program, tool.exitCode()));
  return true;
}

}  // namespace CaptureRun
