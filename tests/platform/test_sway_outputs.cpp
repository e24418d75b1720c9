// Captures on sway with two outputs side by side (with-sway --outputs 2): Full Screen
// covers the output the window is on, read by the real grim, never both at once (their
// lines would interleave in the recognised text); an area picker that dies by a signal is
// a failure that names it, not a cancelled capture.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>

#include "../support/TestDesktop.h"
#include "core/AppError.h"
#include "platform/Desktop.h"

namespace {

// A window of one colour, standing for the popover.
class Colour : public QRasterWindow {
 public:
  explicit Colour(QColor colour) : colour(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), colour); }

 private:
  QColor colour;
};

int swaymsg(const QString& command) {
  return QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("--"), command});
}

}  // namespace

class TestSwayOutputs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fullScreenTakesTheWindowsOutput_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QRect>("area");
    QTest::newRow("right") << "HEADLESS-2" << QRect(1280, 0, 1280, 800);
    QTest::newRow("left") << "HEADLESS-1" << QRect(0, 0, 1280, 800);
  }
  void fullScreenTakesTheWindowsOutput() {
    QFETCH(QString, output);
    QFETCH(QRect, area);
    Colour window(output == u"HEADLESS-2" ? Qt::red : Qt::blue);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString self = QStringLiteral("[pid=%1]").arg(QCoreApplication::applicationPid());
    // Once sway has the window in its tree.
    QTRY_COMPARE_WITH_TIMEOUT(swaymsg(self + QStringLiteral(" move to output ") + output), 0, 10000);
    QCOMPARE(swaymsg(self + QStringLiteral(" focus")), 0);
    QTest::qWait(300);

    Platform::Capture& capture = desktopCapture();
    const auto target = capture.target(Platform::CaptureKind::screen);
    QVERIFY(target);
    QCOMPARE(target->output, output);
    QCOMPARE(target->area, area);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    capture.take(Platform::CaptureKind::screen, *target, path, nullptr);
    const QImage picture(path);
    QCOMPARE(picture.size(), area.size());
    // Our window fills its output (sway tiles it): the picture is of that colour.
    QCOMPARE(picture.pixelColor(picture.rect().center()), output == u"HEADLESS-2" ? QColor(Qt::red) : QColor(Qt::blue));
  }

  void aCrashedAreaPickerIsAFailureThatNamesIt_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");  // "" for a quiet cancel (no picture, no error)
    QTest::newRow("killed by SIGSEGV") << "kill -SEGV $$"
                                       << "The capture failed: slurp crashed.";
    QTest::newRow("status 139") << "exit 139"
                                << "The capture failed: slurp ended with status 139.";
    QTest::newRow("cancelled (status 1)") << "echo 'selection cancelled' >&2; exit 1"
                                          << "";
  }
  void aCrashedAreaPickerIsAFailureThatNamesIt() {
    QFETCH(QString, script);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QFile slurp(dir.filePath(QStringLiteral("slurp")));
    QVERIFY(slurp.open(QIODevice::WriteOnly));
    slurp.write(QStringLiteral("#!/bin/sh\n%1\n").arg(script).toUtf8());
    slurp.close();
    slurp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(dir.path().toUtf8() + ':' + path));
    QString got;
    std::optional<QRect> picked;
    try {
      picked = desktopCapture().pickArea(nullptr);
    } catch (const AppError& error) {
      got = error.message;
    }
    qputenv("PATH", path);
    QCOMPARE(got, message);
    QVERIFY(!picked);
  }
};

BREVIO_DESKTOP_TEST_MAIN(TestSwayOutputs)
#include "test_sway_outputs.moc"
