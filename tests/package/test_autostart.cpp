// Starting at login: the autostart entry the tray menu's check item writes and
// removes, read back the way a desktop session reads it.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/StartAtLogin.h"
#include "core/AppError.h"
#include "platform/Autostart.h"

namespace {

QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

void writeFile(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program that records that it ran, placed at `folder` inside `root`.
QString makeProgram(const QString& root, const QString& folder, const QString& marker) {
  const QString dir = root + u'/' + folder;
  QDir().mkpath(dir);
  const QString program = dir + QStringLiteral("/run brevio");
  writeFile(program, "#!/bin/sh\necho started > '" + marker.toLocal8Bit() + "'\n");
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
  return program;
}

}  // namespace

class TestAutostart : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    QDir(configHome() + QStringLiteral("/autostart")).removeRecursively();
    QFile::remove(configHome() + QStringLiteral("/autostart"));
  }

  void entryIsNamedAfterTheApplication() {
    QCOMPARE(Autostart::entryPath(), configHome() + QStringLiteral("/autostart/" BREVIO_APP_ID ".desktop"));
  }

  void writtenEntryIsValidAndRemoved() {
    QVERIFY(!Autostart::isEnabled());
    Autostart::setEnabled(true, QStringLiteral("/usr/bin/brevio"));
    QVERIFY(Autostart::isEnabled());
    const QByteArray entry = readFile(Autostart::entryPath());
    QVERIFY2(entry.contains("\nExec=/usr/bin/brevio\n"), entry.constData());
    QVERIFY(entry.contains("\nIcon=" BREVIO_APP_ID "\n"));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {Autostart::entryPath()});
    QVERIFY(validate.waitForFinished(20000));
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());

    Autostart::setEnabled(false, QStringLiteral("/usr/bin/brevio"));
    QVERIFY(!QFile::exists(Autostart::entryPath()));
    QVERIFY(!Autostart::isEnabled());
    Autostart::setEnabled(false, QStringLiteral("/usr/bin/brevio"));  // nothing to remove is no failure
  }

  void entrySwitchedOffInTheDesktopIsNotInEffect_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("enabled");
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Brevio\nExec=brevio\n";
    QTest::newRow("plain") << head << true;
    QTest::newRow("hidden") << head + "Hidden=true\n" << false;
    QTest::newRow("hidden with spaces") << head + "Hidden = true\n" << false;
    QTest::newRow("not hidden") << head + "Hidden=false\n" << true;
    QTest::newRow("off for GNOME") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("on for GNOME") << head + "X-GNOME-Autostart-enabled=true\n" << true;
    QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
    QTest::newRow("a longer key") << head + "HiddenReason=true\n" << true;
  }
  void entrySwitchedOffInTheDesktopIsNotInEffect() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, enabled);
    writeFile(Autostart::entryPath(), entry);
    QCOMPARE(Autostart::isEnabled(), enabled);
    // Choosing the item again puts our own entry in effect.
    Autostart::setEnabled(true, QStringLiteral("/usr/bin/brevio"));
    QVERIFY(Autostart::isEnabled());
  }

  void launcherRunsTheProgramWhateverItsPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("space") << QStringLiteral("My Programs");
    QTest::newRow("shell characters") << QStringLiteral("a$HOME`id`;x|y&z(1)*?#~<>");
    QTest::newRow("quotes and backslash") << QStringLiteral(R"(it's "quoted" \n\\)");
    QTest::newRow("tab and newline") << QStringLiteral("a\tb\nc");
    QTest::newRow("non-ASCII") << QStringLiteral("Programme für Übersicht");
  }
  void launcherRunsTheProgramWhateverItsPath() {
    // GLib's launcher is the one GNOME's session starts autostart entries with.
    QFETCH(QString, folder);
    QTemporaryDir root;
    const QString marker = root.filePath(QStringLiteral("marker"));
    const QString program = makeProgram(root.path(), folder, marker);
    Autostart::setEnabled(true, program);
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {Autostart::entryPath()});
    QVERIFY(validate.waitForFinished(20000));
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    QProcess launch;
    launch.start(QStringLiteral("gio"), {QStringLiteral("launch"), Autostart::entryPath()});
    QVERIFY(launch.waitForFinished(20000));
    QVERIFY2(launch.exitCode() == 0, launch.readAllStandardError().constData());
    QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), QByteArray("started\n"), 10000);
  }

  void percentIsDoubled() {
    // Field codes start with %; a literal one is written twice.
    QCOMPARE(Autostart::execValue(QStringLiteral("/opt/100%/brevio")), QStringLiteral("/opt/100%%/brevio"));
    QCOMPARE(Autostart::execValue(QStringLiteral("/opt/a b%f/brevio")), QStringLiteral(R"("/opt/a b%%f/brevio")"));
  }

  void failureIsReportedAndClaimsNothing() {
    // Root may write anywhere, so the obstacles are things in the way, not permissions.
    const QString autostart = configHome() + QStringLiteral("/autostart");
    writeFile(autostart, "a file where the folder should be");
    QVERIFY_THROWS_EXCEPTION(AppError, Autostart::setEnabled(true, QStringLiteral("/usr/bin/brevio")));
    QVERIFY(!Autostart::isEnabled());
    QFile::remove(autostart);

    QDir().mkpath(Autostart::entryPath());  // a folder where the entry should be
    try {
      Autostart::setEnabled(true, QStringLiteral("/usr/bin/brevio"));
      QFAIL("writing over a folder succeeded");
    } catch (const AppError& error) {
      QVERIFY2(error.message.contains(Autostart::entryPath()), qPrintable(error.message));
    }
    QVERIFY(!Autostart::isEnabled());
    QVERIFY_THROWS_EXCEPTION(AppError, Autostart::setEnabled(false, QStringLiteral("/usr/bin/brevio")));
  }

  void menuItemFollowsAndChangesTheEntry() {
    QMenu menu;
    QAction* item = StartAtLogin::addTo(menu, nullptr);
    QCOMPARE(item->text(), QStringLiteral("Start at login"));
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked());

    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(Autostart::isEnabled());
    const QByteArray entry = readFile(Autostart::entryPath());
    const QByteArray exec = "\nExec=" + Autostart::execValue(QCoreApplication::applicationFilePath()).toUtf8() + '\n';
    QVERIFY2(entry.contains(exec), entry.constData());

    // Removed outside (the desktop's settings): the menu shows it when it opens.
    QFile::remove(Autostart::entryPath());
    Q_EMIT menu.aboutToShow();
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(Autostart::isEnabled());
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!QFile::exists(Autostart::entryPath()));

    // A write that fails leaves the item unchecked.
    QDir().mkpath(Autostart::entryPath());
    item->trigger();
    QVERIFY(!item->isChecked());
  }
};

QTEST_MAIN(TestAutostart)
#include "test_autostart.moc"
