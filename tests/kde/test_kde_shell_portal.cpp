// The tray application end to end on Plasma 6 with the real GlobalShortcuts portal
// (tests/support/with-kwin --portal): started as a user starts it, its hot key is bound
// through the portal under Brevio's own name, its footer shows the keys, and the
// shortcut daemon's own invocation of it (KWin takes no keys from outside here) runs the
// hot key, which reads the clipboard.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QTest>

#include "../shell/ShellDriver.h"
#include "../support/ShellProbe.h"
#include "platform/DesktopTexts.h"

namespace {

using Status = Platform::GlobalKey::Status;

QDBusMessage callComponent(const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"),
                                                        QStringLiteral("/component/org_brevio_Brevio"),
                                                        QStringLiteral("org.kde.kglobalaccel.Component"), method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

#define PORTAL_WAIT(driver, condition, timeoutMs) SHELL_WAIT_TELLING(driver, condition, timeoutMs, stateBrief)

const QString copiedWords = QStringLiteral("Ferry timetables change with the autumn tides");

}  // namespace

class KdeShellPortalTest : public QObject {
  Q_OBJECT

  ShellDriver driver;

 private Q_SLOTS:
  void initTestCase() {
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
  }

  void theKeyIsBoundThroughThePortalAndShown() {
    PORTAL_WAIT(driver, field(p, "hotKeyStatus") == u"registered" && field(p, "hotKeyText") == u"Ctrl+Alt+S", 30000);
    // Under the application's own name: the portal knew Brevio, not a nameless caller.
    const QDBusMessage names = callComponent(QStringLiteral("shortcutNames"));
    QVERIFY2(names.arguments().value(0).toStringList().contains(QStringLiteral("summarize")),
             qPrintable(names.errorMessage()));
    const QString footer = Platform::DesktopTexts::hotkeyFooter(Platform::DesktopFamily::kde, Status::registered,
                                                                QStringLiteral("Ctrl+Alt+S"));
    PORTAL_WAIT(driver, showsText(p, footer), 15000);
  }

  void theInvokedShortcutRunsTheHotKey() {
    QCOMPARE(ShellDriver::run(QStringLiteral("wl-copy"), {copiedWords}), 0);
    QCOMPARE(callComponent(QStringLiteral("invokeShortcut"), {QStringLiteral("summarize")}).type(),
             QDBusMessage::ReplyMessage);
    PORTAL_WAIT(driver, flowEnded(p) && field(p, "sourceText").trimmed() == copiedWords, 20000);
  }
};

QTEST_GUILESS_MAIN(KdeShellPortalTest)
#include "test_kde_shell_portal.moc"
