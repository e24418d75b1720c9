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
    ModelManager::shared().setState(State::idle());
    window = createPopover();
    QVERIFY(window);
  }
  void cleanup() {
    window.reset();
    ModelManager::shared().setState(State::idle());
  }

  void setupViewState_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<bool>("download");

    QTest::newRow("idle") << State::idle() << false << QString() << false << true;
    QTest::newRow("downloading 0.0") << State::downloading(0.0) << true << QStringLiteral("0%") << false << false;
    QTest::newRow("downloading 0.42") << State::downloading(0.42) << true << QStringLiteral("42%") << false << false;
    QTest::newRow("downloading 0.999") << State::downloading(0.999) << true << QStringLiteral("99%") << false << false;
    QTest::newRow("downloading 1.0") << State::downloading(1.0) << true << QStringLiteral("100%") << false << false;
    QTest::newRow("failed") << State::failed(QStringLiteral("Download failed (HTTP 404).")) << false << QString()
                            << true << false;
  }
  void setupViewState() {
    QFETCH(State, state);
    QFETCH(bool, bar);
    QFETCH(QString, percentage);
    QFETCH(bool, failure);
    QFETCH(bool, download);

    ModelManager::shared().setState(state);
    QTRY_VERIFY(isShown("modelSetupView"));
    QTRY_VERIFY(!item("mainView"));
    QVERIFY(isShown("setupIcon"));
    QCOMPARE(isShown("progressBar"), bar);
    QCOMPARE(isShown("percentage"), bar);
    if (bar) {
      QCOMPARE(text(item("percentage")), percentage);
      QCOMPARE(item("progressBar")->property("value").toDouble(), state.fraction);
    }
    QCOMPARE(isShown("failureMessage"), failure);
    QCOMPARE(isShown("retry"), failure);
    if (failure) QCOMPARE(text(item("failureMessage")), state.message);
    QCOMPARE(isShown("download"), download);
  }

  // A long failure message wraps, centred, inside the side insets, and is shown as plain text.
  void longFailureWrapsCentred() {
    const QString message = QStringLiteral(
        "The model could not be downloaded: <b>the server</b> did not answer within sixty seconds, so the partial "
        "file was removed. Check the network connection and try again.");
    ModelManager::shared().setState(State::failed(message));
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
    ModelManager::shared().setState(State::failed(QStringLiteral("Download failed (HTTP 500).")));
    QVERIFY(shown(item("retry")));
    ModelManager::shared().setState(State::downloading(0.0));
    QVERIFY(!isShown("retry"));
    QVERIFY(!isShown("failureMessage"));
    QVERIFY(isShown("progressBar"));
    QCOMPARE(text(item("percentage")), QStringLiteral("0%"));
  }

  void rootFollowsReadiness() {
    ModelManager::shared().setState(State::downloading(0.5));
    QTRY_VERIFY(isShown("modelSetupView"));
    QTRY_VERIFY(!item("mainView"));
    ModelManager::shared().setState(State::ready());
    QTRY_VERIFY(isShown("mainView"));
    QTRY_VERIFY(!item("modelSetupView"));
    ModelManager::shared().setState(State::failed(QStringLiteral("Download failed (HTTP 0).")));
    QTRY_VERIFY(isShown("modelSetupView"));
    QTRY_VERIFY(!item("mainView"));
  }

  void rootIsFixedSizeWithHeaderAndFooter() {
    for (State state : {State::idle(), State::ready()}) {
      ModelManager::shared().setState(state);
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
    ModelManager::shared().setState(State::ready());
    QQuickItem* badge = item("deviceBadge");
    QVERIFY(shown(badge));
    QTest::mouseMove(window.get(), badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint());
    QTRY_VERIFY(showsText(QStringLiteral("The model runs on this computer.")));
    AppState::shared().setDevice(QStringLiteral("the GPU AMD Radeon RX 7600 (Vulkan)"));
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
    ModelManager::shared().setState(State::downloading(0.3));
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
      const QPixmap pixmap =
          provider.requestPixmap(QString::fromLatin1(entry.systemName) + QStringLiteral("?color=ff3584e4"), &size,
                                 QSize(24, 24));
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
