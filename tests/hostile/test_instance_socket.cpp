#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/SingleInstance.h"

// The single-instance socket reads requests of one short line: a line without end
// is cut off, and the instance goes on answering the next launch.
class InstanceSocketTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void endlessLineIsCutOff() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance instance;
    QVERIFY(!instance.handOverToRunning());

    QLocalSocket flood;
    flood.connectToServer(SingleInstance::socketPath());
    QVERIFY(flood.waitForConnected(3000));
    QSignalSpy closed(&flood, &QLocalSocket::disconnected);
    const QByteArray piece(64 << 10, 'x');
    // Far more than a request could be, never a line feed; the server hangs up early.
    for (int i = 0; i < 256 && closed.isEmpty(); ++i) {
      flood.write(piece);
      flood.waitForBytesWritten(100);
      QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 5000);

    QSignalSpy shown(&instance, &SingleInstance::showRequested);
    QLocalSocket next;
    next.connectToServer(SingleInstance::socketPath());
    QVERIFY(next.waitForConnected(3000));
    next.write("show\n");
    QTRY_VERIFY_WITH_TIMEOUT(next.canReadLine(), 5000);
    QCOMPARE(next.readLine(), QByteArray("ok\n"));
    QCOMPARE(shown.size(), 1);
  }
};

QTEST_GUILESS_MAIN(InstanceSocketTest)
#include "test_instance_socket.moc"
