// Downloads a model-sized body (about 1 GB) from an in-process server on
// 127.0.0.1 and prints the time, the rate and the growth of peak memory, which
// covers both the server and the client.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "TestServer.h"
#include "model/ModelManager.h"

namespace {
qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr qint64 size = 1'000'000'000;
  TestServer server;
  QFile::remove(ModelManager::modelPath());
  ModelManager manager(server.url(QStringLiteral("/body/%1").arg(size)));
  int updates = 0;
  QObject::connect(&manager, &ModelManager::stateChanged, &app, [&] {
    ++updates;
    if (manager.kind() != ModelManager::Kind::downloading) app.quit();
  });
  const qint64 before = peakResidentKiB();
  QElapsedTimer timer;
  timer.start();
  manager.start();
  app.exec();
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  const qint64 after = peakResidentKiB();
  const qint64 landed = QFileInfo(ModelManager::modelPath()).size();
  QFile::remove(ModelManager::modelPath());

  std::printf("download of %lld bytes: %s\n", size, manager.kind() == ModelManager::Kind::ready ? "ready" : "FAILED");
  std::printf("  time            %.2f s\n", seconds);
  std::printf("  rate            %.0f MB/s\n", double(size) / 1e6 / seconds);
  std::printf("  state updates   %d\n", updates);
  std::printf("  peak memory     %lld KiB before, %lld KiB after\n", before, after);
  std::printf("  growth / body   %.4f\n", double(after - before) * 1024.0 / double(size));
  return manager.kind() == ModelManager::Kind::ready && landed == size ? 0 : 1;
}
