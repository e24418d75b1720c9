// The popover at rest, in a desktop with an XEmbed tray: hidden a while, its scene
// lets go of what it can make again; opened again it holds and shows what it did, and
// once the model's keep-alive has freed the model the next summary still comes.
#include <QImage>
#include <QTest>

#include "BuildTree.h"
#include "ShellDriver.h"

namespace {

constexpr int restMs = 2500;
constexpr int keepAliveMs = 800;

bool atRest(const QJsonObject& p) { return p[u"popover"][u"atRest"].toBool(); }

// The share of pixels of `a` and `b` (the same size) that differ by more than a hair.
double differing(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      if (qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) > 24) ++count;
    }
  return double(count) / (a.width() * a.height());
}

}  // namespace

class RestTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QRect icon;
  QString answer;

  bool open(bool apart = true) {
    if (apart) QTest::qWait(500);  // apart from an earlier click on the icon: not a double click
    ShellDriver::click(icon.center());
    return driver.waitFor([](const QJsonObject& p) { return active(p) && p[u"popover"][u"openMs"].toInt() >= 0; },
                          20000);
  }
  bool closeAndRest() {
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    return driver.waitFor([](const QJsonObject& p) { return hidden(p) && atRest(p); }, 20000);
  }
  // The popover as the X server shows it, once it has settled.
  QImage picture(const QString& name) {
    QTest::qWait(600);
    const QJsonObject p = driver.probe();
    return QImage(ShellDriver::screenshot(name)).copy(ShellDriver::rect(p[u"popover"][u"geometry"]));
  }
  QRect item(const QString& text, const QString& type = QStringLiteral("Button")) {
    return ShellDriver::itemShowing(driver.probe(), text, type);
  }

 private Q_SLOTS:
  void initTestCase() {
    answer = ShellDriver::answer(QStringLiteral("answer"));
    QVERIFY(!answer.isEmpty());
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch(BuildTree::bin(QStringLiteral("brevio-test-build")),
                          {QStringLiteral("BREVIO_TEST_REST_MS=%1").arg(restMs),
                           QStringLiteral("BREVIO_TEST_KEEP_ALIVE_MS=%1").arg(keepAliveMs)}));
    SHELL_WAIT(driver, p[u"tray"][u"visible"].toBool() && !ShellDriver::rect(p[u"tray"][u"geometry"]).isEmpty(), 10000);
    icon = ShellDriver::rect(driver.probe()[u"tray"][u"geometry"]);
  }

  // What was typed, the style picked and the summary made stay through the rest, and
  // the window draws all of it again: the same picture as before it rested.
  void theReopenedPopoverShowsWhatItHeld() {
    QVERIFY(open());
    const QRect editor = item(QStringLiteral("Paste or type text here…"), QStringLiteral("Label"));
    QVERIFY(!editor.isEmpty());
    ShellDriver::click(editor.center());
    ShellDriver::xdotool({QStringLiteral("type"), QStringLiteral("The council meets on Monday")});
    SHELL_WAIT(driver, field(p, "sourceText") == QStringLiteral("The council meets on Monday"), 10000);
    ShellDriver::click(item(QStringLiteral("TL;DR"), QString()).center());
    ShellDriver::click(item(QStringLiteral("Summarize")).center());
    SHELL_WAIT(driver, field(p, "output") == answer && !working(p), 120000);
    // Closed and opened again before it rests, for the picture of a window just opened.
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    SHELL_WAIT(driver, hidden(p), 5000);
    QVERIFY(open(false));
    const QImage before = picture(QStringLiteral("rest-before"));
    const QJsonObject then = driver.probe();
    QVERIFY(!atRest(then));

    QVERIFY(closeAndRest());
    QVERIFY(open());
    const QImage after = picture(QStringLiteral("rest-after"));
    const QJsonObject now = driver.probe();
    QCOMPARE(field(now, "sourceText"), field(then, "sourceText"));
    QCOMPARE(field(now, "output"), field(then, "output"));
    QCOMPARE(now[u"popover"][u"texts"], then[u"popover"][u"texts"]);
    QCOMPARE(after.size(), before.size());
    // A caret may blink in one of them; a part left undrawn differs by far more.
    QVERIFY2(differing(before, after) < 0.005, qPrintable(QString::number(differing(before, after))));
    QImage blank(after.size(), after.format());
    blank.fill(after.pixelColor(after.width() / 2, after.height() - 2));
    QVERIFY2(differing(after, blank) > 0.02, qPrintable(QString::number(differing(after, blank))));
  }

  // Resting again and again, with the model freed in between, loses nothing: each
  // opening shows the window, and a summary after the keep-alive gives the model's answer.
  void aSummaryAfterTheKeepAliveAndTheRestStillComes() {
    if (shown(driver.probe())) QVERIFY(closeAndRest());
    QTest::qWait(keepAliveMs + 1500);  // the model freed
    for (int round = 0; round < 2; ++round) {
      QVERIFY(open());
      QVERIFY(!item(QStringLiteral("Summarize")).isEmpty());
      QVERIFY(closeAndRest());
    }
    QVERIFY(open());
    // The answer is the one already shown, and the scripted model may give it between two
    // looks: the model's new load is what shows that this summary ran.
    const QJsonValue engineBefore = driver.probe()[u"engine"];
    ShellDriver::click(item(QStringLiteral("Summarize")).center());
    SHELL_WAIT(driver, p[u"engine"] != engineBefore && field(p, "output") == answer && !working(p), 120000);
    QVERIFY(field(driver.probe(), "errorMessage").isEmpty());
  }
};

QTEST_MAIN(RestTest)
#include "test_shell_rest.moc"
