#include "ShellDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "BuildTree.h"

namespace {

QString socketPath() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
         QStringLiteral("/" BREVIO_APP_ID ".socket");
}

void stop(QProcess* process) {
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(2000);
    }
  }
  delete process;
}

// Waits without blocking this process's event loop.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

}  // namespace

ShellDriver::ShellDriver() = default;

ShellDriver::~ShellDriver() {
  if (application) stop(application);
  for (QProcess* helper : helpers) stop(helper);
}

QString ShellDriver::modelPath() {
  return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Brevio/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf");
}

void ShellDriver::installModel(const QString& name) {
  QDir().mkpath(QFileInfo(modelPath()).path());
  QFile::remove(modelPath());
  QFile::copy(BuildTree::testModel(name + QStringLiteral(".gguf")), modelPath());
}

QString ShellDriver::answer(const QString& name) {
  QFile file(BuildTree::testModel(name + QStringLiteral(".txt")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

bool ShellDriver::launch(const QString& program, const QStringList& environment, const QStringList& arguments) {
  if (application) stop(application);  // one that has ended, for a launch after it
  application = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BREVIO_TEST_PROBE"), QStringLiteral("1"));
  // Under AddressSanitizer the application's exit-time leak check only ever
  // reports Mesa's software renderer (swrast_dri, unloaded before the report,
  // so no suppression can name it); our own code's leaks are checked by the
  // unit tests, so the whole application is not.
  if (env.contains(QStringLiteral("ASAN_OPTIONS")))
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
  for (const QString& pair : environment) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
  application->setProcessEnvironment(env);
  application->setProcessChannelMode(QProcess::ForwardedChannels);
  application->start(program.isEmpty() ? BuildTree::bin(QStringLiteral("brevio-test-build")) : program, arguments);
  if (!application->waitForStarted(5000)) return false;
  return waitFor([](const QJsonObject& p) { return !p.isEmpty(); }, 30000);
}

bool ShellDriver::waitForExit(int timeoutMs) {
  return spinUntil([this] { return application->state() == QProcess::NotRunning; }, timeoutMs);
}

QJsonObject ShellDriver::probe() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!spinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }, 2000)) return {};
  socket.write("probe\n");
  if (!spinUntil([&] { return socket.canReadLine(); }, 5000)) return {};
  return QJsonDocument::fromJson(socket.readLine()).object();
}

bool ShellDriver::waitFor(const std::function<bool(const QJsonObject&)>& ok, int timeoutMs, QJsonObject* last) const {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    const QJsonObject answer = probe();
    if (last) *last = answer;
    if (!answer.isEmpty() && ok(answer)) return true;
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(100);
  }
}

int ShellDriver::run(const QString& program, const QStringList& arguments, QByteArray* output, int timeoutMs) {
  QProcess process;
  process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return -1;
  if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
    process.kill();
    process.waitForFinished(2000);
    return -1;
  }
  if (output) *output = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void ShellDriver::click(QPoint at, int button) {
  xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  QTest::qWait(50);
  xdotool({QStringLiteral("click"), QString::number(button)});
}

void ShellDriver::pressHotKey() {
  xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+s")});
  QTest::qWait(120);
  xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+s")});
}

quint64 ShellDriver::focusedWindow() {
  QByteArray out;
  run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &out);
  return out.trimmed().toULongLong();
}

QRect ShellDriver::screenGeometry() { return QGuiApplication::primaryScreen()->geometry(); }

QRect ShellDriver::windowArea(quint64 window) {
  QByteArray out;
  if (run(QStringLiteral("xdotool"),
          {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)}, &out) != 0)
    return {};
  QRect area;
  for (const QByteArray& line : out.split('\n')) {
    const int value = line.mid(line.indexOf('=') + 1).toInt();
    if (line.startsWith("X=")) area.moveLeft(value);
    if (line.startsWith("Y=")) area.moveTop(value);
    if (line.startsWith("WIDTH=")) area.setWidth(value);
    if (line.startsWith("HEIGHT=")) area.setHeight(value);
  }
  return area;
}

QRect ShellDriver::trayIcon() const {
  const QRect reported = rect(probe()[u"tray"][u"geometry"]);
  if (!reported.isEmpty()) return reported;
  // Xfce's status tray runs in a plugin process of its own, whose window is the tray: a
  // narrow strip while empty, a square (square-icons) once it holds our icon.
  QByteArray out;
  run(QStringLiteral("xdotool"),
      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
       QStringLiteral("^wrapper-2.0$")},
      &out, 3000);
  for (const QByteArray& id : out.split('\n')) {
    const QRect area = windowArea(id.toULongLong());
    if (area.height() >= 16 && area.width() * 4 >= area.height() * 3) return area;
  }
  return {};
}

QProcess* ShellDriver::startHelper(const QString& program, const QStringList& arguments) {
  auto* process = new QProcess;
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(program, arguments);
  process->waitForStarted(5000);
  helpers.append(process);
  return process;
}

QString ShellDriver::screenshot(const QString& name) {
  const QString dir = BuildTree::path(QStringLiteral(BREVIO_SHELL_SCREENSHOTS));
  QDir().mkpath(dir);
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  return path;
}

QRect ShellDriver::rect(const QJsonValue& value) {
  const QJsonObject r = value.toObject();
  return {r[u"x"].toInt(), r[u"y"].toInt(), r[u"width"].toInt(), r[u"height"].toInt()};
}

QRect ShellDriver::itemShowing(const QJsonObject& probe, const QString& text, const QString& type) {
  for (const QJsonValue& value : probe[u"popover"][u"items"].toArray()) {
    const QJsonObject item = value.toObject();
    if (item[u"text"].toString() == text && item[u"type"].toString().contains(type)) return rect(item[u"geometry"]);
  }
  return {};
}

void ShellDriver::drag(QPoint from, QPoint to) {
  xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
  QTest::qWait(100);
  xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
  constexpr int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    const QPoint at = from + (to - from) * i / steps;
    QTest::qWait(40);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  }
  QTest::qWait(200);
  xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}
