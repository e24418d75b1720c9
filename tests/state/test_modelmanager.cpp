// Where the model lives and how readiness is decided at creation.
#include <QtTest>

#include "model/ModelManager.h"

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
