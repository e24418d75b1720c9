// The keyboard around a file dropped from Xfce's file manager (Thunar, a GTK program)
// on Xfce's window manager with its focus stealing prevention on, dragged with the
// pointer as a hand does: the drop leaves the keyboard with the file manager, a click
// in the popover takes it (also once the file manager has gone and the window manager
// holds it), and the caret is drawn only while the popover has the keyboard.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include "ShellDriver.h"

namespace {

QString dropZone() { return QStringLiteral("Drop a PDF, TXT, DOCX, RTF or image here"); }
QString fileText() { return QStringLiteral("The library opens in the spring after the council vote."); }

// The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 for none.
quint64 activeWindow() {
  QByteArray out;
  ShellDriver::run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}, &out);
  static const QRegularExpression id(QStringLiteral("# (0x[0-9a-fA-F]+)"));
  const auto m = id.match(QString::fromLatin1(out));
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

QStringList carets(const QJsonObject& p) {
  QStringList names;
  for (const QJsonValue& name : p[u"popover"][u"carets"].toArray()) names << name.toString();
  return names;
}

}  // namespace

class FocusTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;
  QString folder;
  quint64 thunar = 0;

  quint64 popoverWindow() const { return driver.probe()[u"popover"][u"window"].toString().toULongLong(); }
  QRect item(const QString& text, const QString& type = QStringLiteral("Button")) const {
    return ShellDriver::itemShowing(driver.probe(), text, type);
  }
  bool showTab(const QString& tab) {
    ShellDriver::click(item(tab).center());
    return driver.waitFor([&](const QJsonObject& p) { return field(p, "tab") == tab; }, 5000);
  }
  bool openWithIcon() {
    if (!shown(driver.probe())) {
      QTest::qWait(500);  // apart from any earlier click: not a double click
      ShellDriver::click(icon.center());
    }
    return driver.waitFor(active, 20000);
  }
  // What the keyboard's state is, for a failure's message.
  QString keyboard() const {
    const QJsonObject p = driver.probe();
    return QStringLiteral("X focus %1, active window %2, popover %3 (active %4, focus item \"%5\", carets [%6])")
        .arg(ShellDriver::focusedWindow())
        .arg(activeWindow())
        .arg(popoverWindow())
        .arg(p[u"popover"][u"active"].toBool())
        .arg(p[u"popover"][u"focusItem"].toString(), carets(p).join(u','));
  }
  // The popover has the keyboard as the X server and the window manager see it.
  bool keyboardInPopover() const {
    const quint64 popover = popoverWindow();
    return ShellDriver::focusedWindow() == popover && activeWindow() == popover;
  }

  // Thunar showing the folder, its one file selected; where the file's icon is. The
  // click on the file manager closes the popover, as a click elsewhere does.
  QPoint showFileManager() {
    if (!thunar || ShellDriver::windowArea(thunar).isEmpty()) {
      driver.startHelper(QStringLiteral("thunar"), {folder});
      QByteArray out;
      ShellDriver::run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--class"), QStringLiteral("^Thunar$")},
                       &out, 20000);
      thunar = out.split('\n').value(0).trimmed().toULongLong();
      if (!thunar) return {};
      ShellDriver::xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(thunar),
                            QStringLiteral("520"), QStringLiteral("360")});
      ShellDriver::xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(thunar),
                            QStringLiteral("40"), QStringLiteral("380")});
      QTest::qWait(500);
    }
    const QRect area = ShellDriver::windowArea(thunar);
    // An empty spot of its view, above the status bar, then every file selected.
    ShellDriver::click(area.bottomRight() - QPoint(40, 60));
    QTest::qWait(300);
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    QTest::qWait(500);
    return selectedFile(area);
  }
  // The centre of what shows the selection's colour (a blue) in the lower two thirds of
  // `area`, below the location bar's blue folder: the selected file's icon and name.
  static QPoint selectedFile(QRect area) {
    const QImage screen(ShellDriver::screenshot(QStringLiteral("focus-file-manager")));
    qint64 sumX = 0, sumY = 0, count = 0;
    for (int y = area.top() + area.height() / 3; y < area.bottom() && y < screen.height(); ++y)
      for (int x = area.left(); x < area.right() && x < screen.width(); ++x) {
        const QColor c = screen.pixelColor(x, y);
        if (c.blue() > 150 && c.blue() > c.red() + 80 && c.blue() > c.green() + 40) {
          sumX += x;
          sumY += y;
          ++count;
        }
      }
    return count < 50 ? QPoint() : QPoint(int(sumX / count), int(sumY / count));
  }

  // From the file manager onto the drop zone: the file loads, the popover stays, and the
  // keyboard stays with the file manager, where the press that started the drag put it.
  void dropFromFileManager() {
    const QPoint file = showFileManager();
    QVERIFY2(!file.isNull(), "no selected file seen in Thunar (screenshot focus-file-manager)");
    QVERIFY(openWithIcon());
    QVERIFY(showTab(QStringLiteral("Document")));
    const QRect zone = item(dropZone(), QStringLiteral("Label"));
    QVERIFY(!zone.isEmpty());
    ShellDriver::drag(file, zone.center());
    SHELL_WAIT(driver, field(p, "sourceLabel") == QStringLiteral("library.txt"), 15000);
    const QJsonObject p = driver.probe();
    QVERIFY(shown(p));
    QCOMPARE(field(p, "sourceText"), fileText());
    QTRY_COMPARE_WITH_TIMEOUT(ShellDriver::focusedWindow(), thunar, 5000);
  }
  // A click on the Clipboard tab and one in its text box give the popover the keyboard,
  // with the caret in the box; what is typed lands there.
  void clickAndType(const QString& word) {
    QVERIFY(showTab(QStringLiteral("Clipboard")));
    QTRY_VERIFY2_WITH_TIMEOUT(keyboardInPopover(), qPrintable(keyboard()), 5000);
    // Inside the text box, which lies above its buttons.
    ShellDriver::click(item(QStringLiteral("Use Clipboard")).center() + QPoint(150, -50));
    SHELL_WAIT(driver, active(p) && carets(p) == QStringList{QStringLiteral("editor")}, 5000);
    QVERIFY2(keyboardInPopover(), qPrintable(keyboard()));
    ShellDriver::screenshot(QStringLiteral("focus-clicked-") + word);
    ShellDriver::xdotool({QStringLiteral("type"), word});
    SHELL_WAIT(driver, field(p, "sourceText").endsWith(word), 5000);
  }

 private Q_SLOTS:
  void initTestCase() {
    folder = qEnvironmentVariable("HOME") + QStringLiteral("/Dropped");
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/library.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fileText().toUtf8());
    file.close();
    // The strictest of xfwm4's focus rules: a window is given the keyboard only with a
    // user action newer than the focused window's.
    QCOMPARE(
        ShellDriver::run(QStringLiteral("xfconf-query"),
                         {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"),
                          QStringLiteral("/general/prevent_focus_stealing"), QStringLiteral("-n"), QStringLiteral("-t"),
                          QStringLiteral("bool"), QStringLiteral("-s"), QStringLiteral("true")}),
        0);
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch());
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = driver.trayIcon()).isEmpty(), 10000);
  }

  // Dropped, the popover does not claim a keyboard it lacks: no caret, no focus ring.
  // A click in it takes the keyboard from the file manager.
  void aClickAfterTheDropTakesTheKeyboard() {
    SHELL_STEP(dropFromFileManager());
    QTest::qWait(300);
    const QJsonObject p = driver.probe();
    QVERIFY2(
        !p[u"popover"][u"active"].toBool() && carets(p).isEmpty() && p[u"popover"][u"focusItem"].toString().isEmpty(),
        qPrintable(keyboard()));
    ShellDriver::screenshot(QStringLiteral("focus-dropped"));
    SHELL_STEP(clickAndType(QStringLiteral("typed")));
  }

  // The file manager closed after the drop (by its own key, which it still holds): the
  // keyboard is with the window manager, and a click in the popover takes it from there.
  void aClickAfterTheSourceClosedTakesTheKeyboard() {
    SHELL_STEP(dropFromFileManager());
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")});
    QTRY_VERIFY_WITH_TIMEOUT(ShellDriver::windowArea(thunar).isEmpty(), 10000);
    QTest::qWait(300);
    QVERIFY2(!keyboardInPopover() && carets(driver.probe()).isEmpty(), qPrintable(keyboard()));
    ShellDriver::screenshot(QStringLiteral("focus-source-closed"));
    SHELL_STEP(clickAndType(QStringLiteral("again")));
  }

  // The caret follows the window's keyboard: another window given the keyboard without a
  // click (as a pager or the window list does) leaves the popover open without its caret,
  // and a click brings both back.
  void theCaretShowsOnlyWithTheKeyboard() {
    QVERIFY(showFileManager() != QPoint());
    QVERIFY(openWithIcon());
    SHELL_STEP(clickAndType(QStringLiteral("here")));
    ShellDriver::xdotool({QStringLiteral("windowactivate"), QString::number(thunar)});
    QTRY_COMPARE_WITH_TIMEOUT(ShellDriver::focusedWindow(), thunar, 5000);
    SHELL_WAIT(driver, shown(p) && !p[u"popover"][u"active"].toBool() && carets(p).isEmpty(), 5000);
    ShellDriver::screenshot(QStringLiteral("focus-caret-elsewhere"));
    SHELL_STEP(clickAndType(QStringLiteral("back")));
  }
};

QTEST_MAIN(FocusTest)
#include "test_shell_focus.moc"
