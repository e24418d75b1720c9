// The Vulkan device list, asked of the helper in a process of its own: what
// its answer says, and that a helper that fails, crashes or hangs gives no
// device (the model then runs on the CPU) instead of a wrong list or a wait.
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "summarize/Devices.h"
#include "summarize/VulkanProbe.h"

using VulkanProbe::Type;

namespace {
// A stand-in helper in `dir`, running `script` under sh.
void writeHelper(const QTemporaryDir& dir, const QByteArray& script) {
  QFile file(dir.filePath(QLatin1String(VulkanProbe::helperName)));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n" + script + "\n");
  file.close();
  QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QString describe(const std::vector<VulkanProbe::PhysicalDevice>& devices) {
  QStringList parts;
  for (const auto& d : devices) parts.append(QStringLiteral("%1:%2").arg(static_cast<int>(d.type)).arg(d.name));
  return parts.join(u'|');
}

// No child of this process is left, running or unreaped.
bool noChildLeft() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}
}  // namespace

class TestVulkanProbe : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void theHelpersAnswerIsTheList_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in the loader's order") << QByteArray(
                                                  "echo 'integrated Intel(R) UHD Graphics 620 (KBL GT2)'\n"
                                                  "echo 'discrete AMD Radeon RX 7600 (RADV NAVI33)'\n"
                                                  "echo 'cpu llvmpipe (LLVM 15.0.6, 256 bits)'")
                                           << QStringLiteral(
                                                  "1:Intel(R) UHD Graphics 620 (KBL GT2)|0:AMD Radeon RX 7600 (RADV "
                                                  "NAVI33)|3:llvmpipe (LLVM 15.0.6, 256 bits)");
    QTest::newRow("virtual and other") << QByteArray("echo 'virtual Virtio-GPU Venus'; echo 'other Odd Device'")
                                       << QStringLiteral("2:Virtio-GPU Venus|4:Odd Device");
    QTest::newRow("UTF-8 name") << QByteArray("printf 'discrete Gr\\303\\244fik\\n'") << QStringLiteral("0:Gräfik");
    QTest::newRow("lines of another form left out")
        << QByteArray("echo 'gpu Something'; echo cpu; echo; echo ' cpu leading'; echo 'cpu llvmpipe'")
        << QStringLiteral("3:llvmpipe");
    QTest::newRow("no driver") << QByteArray("exit 0") << QString();
    // What it printed before it failed is not a list to trust.
    QTest::newRow("fails") << QByteArray("echo 'discrete AMD Radeon'; exit 3") << QString();
    QTest::newRow("crashes") << QByteArray("echo 'discrete AMD Radeon'; kill -SEGV $$") << QString();
  }
  void theHelpersAnswerIsTheList() {
    QFETCH(QByteArray, script);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    writeHelper(dir, script);
    QCOMPARE(describe(VulkanProbe::physicalDevices(dir.path())), expected);
    QVERIFY(noChildLeft());
  }

  void aHelperThatHangsIsEnded() {
    QTemporaryDir dir;
    writeHelper(dir, "echo 'discrete AMD Radeon'; exec sleep 60");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(describe(VulkanProbe::physicalDevices(dir.path(), 300)), QString());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(noChildLeft());
  }

  void aMissingHelperGivesNoDevice() {
    QTemporaryDir dir;
    QCOMPARE(describe(VulkanProbe::physicalDevices(dir.path())), QString());
    QFile file(dir.filePath(QLatin1String(VulkanProbe::helperName)));  // there, but not a program
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("discrete AMD Radeon\n");
    file.close();
    QCOMPARE(describe(VulkanProbe::physicalDevices(dir.path())), QString());
    QVERIFY(noChildLeft());
  }

  // The real helper beside the backends, asking the real loader: Mesa's software
  // device is installed here (mesa-vulkan-drivers), and hiding a driver hides it.
  void theInstalledHelperFindsTheSoftwareDevice() {
    const auto devices = VulkanProbe::physicalDevices(Devices::folder());
    QVERIFY2(std::any_of(devices.begin(), devices.end(),
                         [](const auto& d) { return d.type == Type::cpu && d.name.startsWith(u"llvmpipe"); }),
             qPrintable(describe(devices)));
    qputenv("VK_DRIVER_FILES", "/nonexistent/icd.json");
    qputenv("VK_ICD_FILENAMES", "/nonexistent/icd.json");
    QCOMPARE(describe(VulkanProbe::physicalDevices(Devices::folder())), QString());
    qunsetenv("VK_DRIVER_FILES");
    qunsetenv("VK_ICD_FILENAMES");
  }
};

QTEST_GUILESS_MAIN(TestVulkanProbe)
#include "test_vulkan_probe.moc"
