// The root view and the model setup view, driven offscreen; the icon table.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include "ViewHarness.h"
#include "model/ModelManager.h"
#include "state/AppState.h"
#include "ui/Icons.h"

using namespace ViewHarness;
using State = ModelManager::State;

Q_DECLARE_METATYPE(ModelManager::State)

class TestSetupViews : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickWindow> window;
  QQuickItem* item(const char* name) { return find(window.get(), QString::fromLatin1(name)); }
  bool isShown(const char* name) { return shown(item(name)); }
  // A visible text item anywhere in the window (tool tips included) shows exactly `text`.
  bool showsText(const QString& text) {
    QList<QQuickItem*> items{window->contentItem()};
    while (!items.isEmpty()) {
      QQuickItem* it = items.takeLast();
      if (!it->isVisible()) continue;
      if (it->inherits("QQuickText") && it->property("text").toString() == text && shown(it)) return true;
      items += it->childItems();
    }
    return false;
  }

 private Q_SLOTS:
  void init() {
    resetAppState();
    ViewHarness::models().setState(State::idle());
    window = createPopover();
    QVERIFY(window);
  }
  void cleanup() {
    window.reset();
    ViewHarness::models().setState(State::idle());
  }

  void setupViewState_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("words");  // the size line or the download button, as shown

    const qint64 whole = 1'117'320'736;
    QTest::newRow("idle") << State::idle() << false << QString() << false << true
                          << QStringLiteral("The download is about 1.1 GB.|Download model");
    QTest::newRow("downloading, nothing yet") << State::downloading(0.0) << true << QStringLiteral("0 kB") << false
                                              << false << QString();
    QTest::newRow("downloading, time left") << State::downloading(340'000'000, whole, 125) << true
                                            << QStringLiteral("340 MB of 1.1 GB \u00b7 2 min left") << false << false
                                            << QString();
    QTest::newRow("stopped part way") << State::idle().keeping(340'000'000, whole) << false << QString() << false
                                      << true
                                      << QStringLiteral("340 MB of 1.1 GB downloaded so far.|Resume download");
    QTest::newRow("failed") << State::failed(QStringLiteral("Download failed (HTTP 404).")) << false << QString()
                            << true << false << QStringLiteral("The download is about 1.1 GB.|");
  }
  void setupViewState() {
    QFETCH(State, state);
    QFETCH(bool, bar);
    QFETCH(QString, progress);
    QFETCH(bool, failure);
    QFETCH(bool, download);
    QFETCH(QString, words);

    ViewHarness::models().setState(state);
    QTRY_VERIFY(isShown("modelSetupView"));
    QTRY_VERIFY(!item("mainView"));
    QVERIFY(isShown("setupIcon"));
    QCOMPARE(isShown("progressBar"), bar);
    QCOMPARE(isShown("progressText"), bar);
    // Cancel while it runs; a model file of one's own instead, while it does not.
    QCOMPARE(isShown("cancelDownload"), bar);
    QCOMPARE(isShown("useModelFile"), !bar);
    if (bar) {
      QCOMPARE(text(item("progressText")), progress);
      QCOMPARE(item("progressBar")->property("value").toDouble(), state.fraction);
    } else {
      QCOMPARE(text(item("sizeText")), words.section(u'|', 0, 0));
      QCOMPARE(text(item("useModelFile")), QStringLiteral("Use a model file\u2026"));
    }
    QCOMPARE(isShown("failureMessage"), failure);
    QCOMPARE(isShown("retry"), failure);
    if (failure) QCOMPARE(text(item("failureMessage")), state.message);
    QCOMPARE(isShown("download"), download);
    if (download) QCOMPARE(text(item("download")), words.section(u'|', 1));
  }

  // A long failure message wraps, centred, inside the side insets, and is shown as plain text.
  void longFailureWrapsCentred() {
    const QString message = QStringLiteral(
        "The model could not be downloaded: <b>the server</b> did not answer within sixty seconds, so the partial "
        "file was removed. Check the network connection and try again.");
    ViewHarness::models().setState(State::failed(message));
    QQuickItem* label = item("failureMessage");
    QVERIFY(shown(label));
    QCOMPARE(text(label), message);
    QTRY_VERIFY(label->property("lineCount").toInt() > 1);
    QCOMPARE(label->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    const QPointF left = label->mapToScene(QPointF(0, 0));
    QCOMPARE(left.x(), 30.0);
    QCOMPARE(left.x() + label->width(), 460.0 - 30.0);
    QVERIFY(label->property("contentWidth").toDouble() <= label->width());
    QVERIFY(shown(item("retry")));
  }

  // Retry hands over to the download, which reports downloading at 0.0 at once:
  // the message and the button give way to the bar at 0%.
  void retryTurnsIntoTheBarAtZero() {
    ViewHarness::models().setState(State::failed(QStringLiteral("Download failed (HTTP 500).")));
    QVERIFY(shown(item("retry")));
    ViewHarness::models().setState(State::downloading(0.0));
    QVERIFY(!isShown("retry"));
    QVERIFY(!isShown("failureMessage"));
    QVERIFY(isShown("progressBar"));
    QVERIFY(isShown("cancelDownload"));
  }

  void rootFollowsReadiness() {
    ViewHarness::models().setState(State::downloading(0.5));
    QTRY_VERIFY(isShown("modelSetupView"));
    QTRY_VERIFY(!item("mainView"));
    ViewHarness::models().setState(State::ready());
    QTRY_VERIFY(isShown("mainView"));
    QTRY_VERIFY(!item("modelSetupView"));
    ViewHarness::models().setState(State::failed(QStringLiteral("Download failed (HTTP 0).")));
    QTRY_VERIFY(isShown("modelSetupView"));
    QTRY_VERIFY(!item("mainView"));
  }

  void rootIsFixedSizeWithHeaderAndFooter() {
    for (State state : {State::idle(), State::ready()}) {
      ViewHarness::models().setState(state);
      QQuickItem* root = item("contentView");
      QCOMPARE(root->width(), 460.0);
      QCOMPARE(root->height(), 640.0);
      QVERIFY(isShown("header"));
      QVERIFY(isShown("footer"));
      QVERIFY(isShown("quit"));
    }
  }

  // Hovering the "On-device" badge tells which device runs the model, once a load has chosen it.
  void badgeTellsWhichDeviceRunsTheModel() {
    ViewHarness::models().setState(State::ready());
    QQuickItem* badge = item("deviceBadge");
    QVERIFY(shown(badge));
    QTest::mouseMove(window.get(), badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint());
    QTRY_VERIFY(showsText(QStringLiteral("The model runs on this computer.")));
    ViewHarness::state().setDevice(QStringLiteral("the GPU AMD Radeon RX 7600 (Vulkan)"));
    QTRY_VERIFY(showsText(QStringLiteral("The model runs on this computer, on the GPU AMD Radeon RX 7600 (Vulkan).")));
    QTest::mouseMove(window.get(), QPoint(20, 300));
    QTRY_VERIFY(!showsText(QStringLiteral("The model runs on this computer, on the GPU AMD Radeon RX 7600 (Vulkan).")));
  }

  void quitAsksTheApplicationToEnd() {
    QQmlEngine* engine = qmlEngine(item("contentView"));
    QVERIFY(engine);
    // The popover quits the application; here only the request is observed.
    QObject::disconnect(engine, &QQmlEngine::quit, qApp, nullptr);
    QSignalSpy quit(engine, &QQmlEngine::quit);
    ViewHarness::models().setState(State::downloading(0.3));
    click(window.get(), item("quit"));
    QCOMPARE(quit.count(), 1);
  }

  // Every system icon name of the views resolves to an icon of the Adwaita theme.
  void everyIconResolves() {
    Icons::Provider provider;
    for (const Icons::Entry& entry : Icons::table()) {
      const QString name = QString::fromLatin1(entry.freedesktopName);
      bool inAdwaita = false;
      for (const QString& dir : QDir(QStringLiteral("/usr/share/icons/Adwaita")).entryList(QDir::Dirs))
        for (const QString& category : QDir(QStringLiteral("/usr/share/icons/Adwaita/") + dir).entryList(QDir::Dirs))
          if (!QDir(QStringLiteral("/usr/share/icons/Adwaita/%1/%2").arg(dir, category))
                   .entryList({name + QStringLiteral(".*")})
                   .isEmpty())
            inAdwaita = true;
      QVERIFY2(inAdwaita, qPrintable(name));
      QSize size;
      const QPixmap pixmap = provider.requestPixmap(
          QString::fromLatin1(entry.systemName) + QStringLiteral("?color=ff3584e4"), &size, QSize(24, 24));
      QVERIFY2(!pixmap.isNull(), entry.systemName);
      QCOMPARE(size, QSize(24, 24));
    }
    QVERIFY(Icons::freedesktopName(QStringLiteral("no.such.icon")).isEmpty());
    QSize size;
    QVERIFY(provider.requestPixmap(QStringLiteral("no.such.icon"), &size, QSize(16, 16)).isNull());
  }
};

int main(int argc, char** argv) {
  configureBeforeApplication();
  QGuiApplication app(argc, argv);
  setUp();
  TestSetupViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_setup_views.moc"
