// Where the model lives and how readiness is decided at creation.
#include <QtTest>

#include "model/ModelManager.h"
#include "summarize/LlamaEngine.h"

using State = ModelManager::State;

class TestModelManager : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() { QDir(dataHome()).removeRecursively(); }

  void directoryIsCreatedWhenRead() {
    QVERIFY(!QFileInfo::exists(dataHome() + QStringLiteral("/Brevio")));
    QCOMPARE(ModelManager::directory(), dataHome() + QStringLiteral("/Brevio"));
    QVERIFY(QFileInfo(dataHome() + QStringLiteral("/Brevio")).isDir());
    QCOMPARE(ModelManager::modelPath(), dataHome() + QStringLiteral("/Brevio/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf"));
  }

  void readinessIsTheFileExisting() {
    QCOMPARE(ModelManager(QUrl()).state(), State::idle());
    QVERIFY(QFileInfo(ModelManager::directory()).isDir());
    QFile empty(ModelManager::modelPath());  // any file, even an empty one
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(ModelManager(QUrl()).state(), State::ready());
  }

  // A file in place that is no model: the load says so by its own error, the setup
  // view is offered with a way out, and the download it starts removes the bad file.
  void unloadableModelIsOfferedAgain() {
    QFile bad(ModelManager::modelPath());
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    ModelManager manager(QUrl(QStringLiteral("http://127.0.0.1:9/model.gguf")));
    QCOMPARE(manager.state(), State::ready());
    LlamaEngine engine;
    bool refused = false;
    try {
      engine.generate(ModelManager::modelPath(), u"system"_qs, u"user"_qs, 4, std::make_shared<CancelToken>(),
                      [](const QString&) {});
    } catch (const ModelLoadError& error) {
      refused = error.message == u"Could not load the language model.";
    }
    QVERIFY(refused);
    manager.modelFailedToLoad();
    QCOMPARE(manager.state(),
             State::failed(u"The language model file could not be loaded. Retry to download it again."_qs));
    QVERIFY(QFileInfo::exists(ModelManager::modelPath()));
    manager.start();
    QCOMPARE(manager.state(), State::downloading(0.0));
    QVERIFY(!QFileInfo::exists(ModelManager::modelPath()));
  }

  void directoryFailureIsIgnored() {
    // A file where the data folder should be: the location is still returned.
    QDir().mkpath(dataHome());
    QFile blocker(dataHome() + QStringLiteral("/Brevio"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(ModelManager::directory(), dataHome() + QStringLiteral("/Brevio"));
    QCOMPARE(ModelManager(QUrl()).state(), State::idle());
  }

  void stateEquality() {
    QVERIFY(State::downloading(0.5) == State::downloading(0.5));
    QVERIFY(!(State::downloading(0.5) == State::downloading(0.6)));
    QVERIFY(!(State::failed(QStringLiteral("a")) == State::failed(QStringLiteral("b"))));
    QVERIFY(State::failed(QStringLiteral("a")) == State::failed(QStringLiteral("a")));
    QVERIFY(!(State::idle() == State::ready()));
    QVERIFY(!(State::downloading(0.0) == State::idle()));
  }

  void progressWords_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("text");
    QTest::newRow("usual") << qint64(340'123'456) << qint64(1'117'320'736) << 125
                           << QStringLiteral("340 MB of 1.1 GB \u00b7 2 min left");
    QTest::newRow("time not known yet") << qint64(5'000'000) << qint64(1'117'320'736) << -1
                                        << QStringLiteral("5 MB of 1.1 GB");
    QTest::newRow("under a minute") << qint64(1'000'000'000) << qint64(1'117'320'736) << 59
                                    << QStringLiteral("1.0 GB of 1.1 GB \u00b7 less than a minute left");
    QTest::newRow("hours") << qint64(999'999) << qint64(1'117'320'736) << 3 * 3600 + 5 * 60
                           << QStringLiteral("999 kB of 1.1 GB \u00b7 3 h 5 min left");
    QTest::newRow("no length announced") << qint64(120'500'000) << qint64(0) << 30 << QStringLiteral("120 MB");
  }
  void progressWords() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, secondsLeft);
    QFETCH(QString, text);
    ModelManager manager{QUrl()};
    manager.setState(State::downloading(received, total, secondsLeft));
    QCOMPARE(manager.progressText(), text);
    QCOMPARE(manager.fraction(), total > 0 ? double(received) / double(total) : 0.0);
  }

  // Before a download: its size; after a stopped one: what is kept.
  void sizeBeforeStarting() {
    ModelManager manager{QUrl()};
    QCOMPARE(manager.sizeText(), QStringLiteral("The download is about 1.1 GB."));
    QVERIFY(!manager.canResume());
    manager.setState(State::failed(QStringLiteral("x")).keeping(340'000'000, 1'117'320'736));
    QVERIFY(manager.canResume());
    QCOMPARE(manager.sizeText(), QStringLiteral("340 MB of 1.1 GB downloaded so far."));
    QCOMPARE(manager.progressText(), QString());
  }

  void stateChangesNotify() {
    ModelManager manager{QUrl()};
    QSignalSpy spy(&manager, &ModelManager::stateChanged);
    manager.setState(State::downloading(0.25));
    manager.setState(State::downloading(0.25));
    manager.setState(State::failed(QStringLiteral("x")));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(manager.fraction(), 0.0);
    QCOMPARE(manager.message(), QStringLiteral("x"));
  }

 private:
  static QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
};

QTEST_GUILESS_MAIN(TestModelManager)
#include "test_modelmanager.moc"
