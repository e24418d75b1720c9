// The device the model runs on. CTest runs this once per setting of the
// environment (BREVIO_DEVICE, no Vulkan driver, a device too small for the
// model); BREVIO_TEST_CHOSEN says which device the choice must be (cpu, vulkan,
// or automatic: a GPU where one exists, else the CPU) and BREVIO_TEST_RUNS
// where the model must then run (cpu, or chosen).
#include <QProcess>
#include <QtTest>

#include "BuildTree.h"
#include "Processors.h"
#include "TestApp.h"
#include "state/AppState.h"
#include "summarize/Brevio.h"
#include "summarize/Devices.h"
#include "summarize/LlamaEngine.h"

namespace {
QString model(const QString& name) { return BuildTree::testModel(QStringLiteral("%1.gguf").arg(name)); }
QString answer(const QString& name) {
  QFile file(BuildTree::testModel(QStringLiteral("%1.txt").arg(name)));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing answer file");
  return QString::fromUtf8(file.readAll());
}
QByteArray expected(const char* name) { return qgetenv(name); }

bool isGpu(Devices::Kind kind) {
  return kind == Devices::Kind::discreteGpu || kind == Devices::Kind::integratedGpu ||
         kind == Devices::Kind::virtualGpu;
}

// The files of the libraries mapped into this process.
QStringList mappedFiles() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {};
  QStringList files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype slash = line.indexOf(" /");
    if (slash < 0) continue;
    const QString file = QString::fromLocal8Bit(line.mid(slash + 1));
    if (!files.contains(file)) files.append(file);
  }
  return files;
}

// The device the model must run on, in the engine's words.
QString expectedRunsOn() {
  return Devices::describe(expected("BREVIO_TEST_RUNS") == "cpu" ? -1 : Devices::chosenIndex());
}
}  // namespace

class TestDevices : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(limitProcessors(2));
    QVERIFY(!expected("BREVIO_TEST_CHOSEN").isEmpty() && !expected("BREVIO_TEST_RUNS").isEmpty());
  }

  void theChoiceFollowsTheSetting() {
    const std::vector<Devices::Device> devices = Devices::list();
    QVERIFY(!devices.empty());
    QCOMPARE(devices.front().kind, Devices::Kind::cpu);
    QCOMPARE(std::count_if(devices.begin(), devices.end(), [](const Devices::Device& d) { return d.chosen; }), 1);
    const auto chosen = std::find_if(devices.begin(), devices.end(), [](const Devices::Device& d) { return d.chosen; });
    const bool gpuFound =
        std::any_of(devices.begin(), devices.end(), [](const Devices::Device& d) { return isGpu(d.kind); });
    const QByteArray want = expected("BREVIO_TEST_CHOSEN");
    if (want == "cpu") {
      QCOMPARE(chosen->kind, Devices::Kind::cpu);
      QCOMPARE(Devices::chosenIndex(), -1);
    } else if (want == "vulkan") {
      QVERIFY2(chosen->kind != Devices::Kind::cpu, qPrintable(chosen->description));
      QVERIFY(!chosen->name.isEmpty());  // one llama.cpp was given
    } else {
      QCOMPARE(want, QByteArray("automatic"));
      // A GPU where there is one; a software Vulkan device never.
      QCOMPARE(isGpu(chosen->kind), gpuFound);
      if (!gpuFound) QCOMPARE(chosen->kind, Devices::Kind::cpu);
    }
    if (qEnvironmentVariableIsSet("BREVIO_TEST_LAVAPIPE")) {
      // Mesa's software device is listed, chosen only when Vulkan is forced.
      const auto lavapipe = std::find_if(devices.begin(), devices.end(),
                                         [](const Devices::Device& d) { return d.kind == Devices::Kind::cpuVulkan; });
      QVERIFY(lavapipe != devices.end());
      QVERIFY(lavapipe->description.startsWith(u"llvmpipe"));
      QCOMPARE(lavapipe->chosen, want == "vulkan" && !gpuFound);
    }
  }

  // Where the Vulkan backend is loaded, it is the one this release's build
  // carries (BREVIO_TEST_VULKAN_BUILD): built from the pinned source, on the
  // programs' own ggml core alone; or the publisher's build, with its core.
  void theVulkanBackendIsTheOneThisReleaseCarries() {
    if (expected("BREVIO_TEST_CHOSEN") != "vulkan" || expected("BREVIO_TEST_RUNS") != "chosen") return;
    Devices::load();
    const QString folder = Devices::folder();
    const QStringList files = mappedFiles();
    const QStringList backends = files.filter(QRegularExpression(QStringLiteral("/libggml-vulkan\\.so$")));
    QCOMPARE(backends, QStringList{folder + QStringLiteral("/libggml-vulkan.so")});
    const QStringList cores = files.filter(QRegularExpression(QStringLiteral("/libggml-base\\.so")));
    const QByteArray build = expected("BREVIO_TEST_VULKAN_BUILD");
    if (build == "source") {
      QCOMPARE(cores, QStringList{QFileInfo(folder + QStringLiteral("/libggml-base.so.0")).canonicalFilePath()});
      QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/libggml-base.so")));
    } else {
      QCOMPARE(build, QByteArray("prebuilt"));
      QVERIFY2(cores.contains(folder + QStringLiteral("/libggml-base.so")), qPrintable(cores.join(u' ')));
    }
  }

  void scriptedModelsAnswerExactly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxTokens");
    QTest::addColumn<QString>("expected");
    QTest::newRow("answer with a split character") << "answer" << 200 << answer(QStringLiteral("answer"));
    // The other scripts on the Vulkan device alone: on the CPU the engine's own tests run them.
    if (expected("BREVIO_TEST_CHOSEN") != "vulkan" || expected("BREVIO_TEST_RUNS") != "chosen") return;
    QTest::newRow("endless, budget 5") << "endless" << 5 << QStringLiteral("red green red green red");
    QTest::newRow("end token first") << "eog-first" << 100 << QString();
  }
  void scriptedModelsAnswerExactly() {
    QFETCH(QString, name);
    QFETCH(int, maxTokens);
    QFETCH(QString, expected);
    LlamaEngine engine;
    QStringList updates;
    const QString result =
        engine.generate(model(name), Brevio::systemMessage, QStringLiteral("Summarize this."), maxTokens,
                        std::make_shared<CancelToken>(), [&](const QString& s) { updates.append(s); });
    QCOMPARE(result, expected);
    if (!expected.isEmpty()) QCOMPARE(updates.last().trimmed(), expected);
    // On the device the setting asks for; where it fails, on the CPU without an error.
    QCOMPARE(engine.device(), expectedRunsOn());
  }

  // Finding the devices loads no Vulkan driver here: Mesa's bring LLVM, which
  // stays in a process once loaded. Only the Vulkan backend, given a device to
  // use, loads one (then the check below must see it, or it proves nothing).
  void noDriverIsLoadedUnlessADeviceIsUsed() {
    const std::vector<Devices::Device> devices = Devices::list();
    const bool backendLoaded = std::any_of(devices.begin(), devices.end(), [](const Devices::Device& d) {
      return d.kind != Devices::Kind::cpu && !d.name.isEmpty();
    });
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    const bool driverLoaded = mapped.contains("/libvulkan_") || mapped.contains("/libLLVM");
    if (!backendLoaded) QVERIFY2(!driverLoaded, "a Vulkan driver is loaded although no device is used");
    if (backendLoaded && qEnvironmentVariableIsSet("BREVIO_TEST_LAVAPIPE")) QVERIFY(driverLoaded);
  }

  void theBadgeAndTheCommandNameTheDevice() {
    TestApp app;
    AppState& state = app.state;
    QCOMPARE(state.deviceText(), QStringLiteral("The model runs on this computer."));
    app.engine.generate(model(QStringLiteral("answer")), Brevio::systemMessage, QStringLiteral("x"), 1,
                        std::make_shared<CancelToken>(), [](const QString&) {});
    QTRY_COMPARE(state.deviceText(), QStringLiteral("The model runs on this computer, on %1.").arg(expectedRunsOn()));

    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")), {QStringLiteral("devices")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    QVERIFY2(
        lines.last().startsWith(QStringLiteral("The model runs on %1").arg(Devices::describe(Devices::chosenIndex()))),
        qPrintable(lines.last()));
    const QStringList marked = lines.filter(QRegularExpression(QStringLiteral("^\\* ")));
    QCOMPARE(marked.size(), 1);
    for (const Devices::Device& d : Devices::list())
      if (d.chosen)
        QVERIFY2(marked.first().startsWith(QStringLiteral("* ") + d.description), qPrintable(marked.first()));
    QCOMPARE(cli.readAllStandardError(), QByteArray());  // nothing logged
  }
};

QTEST_GUILESS_MAIN(TestDevices)
#include "test_devices.moc"
