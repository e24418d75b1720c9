#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Fixtures.h"
#include "TestApp.h"
#include "model/ModelManager.h"
#include "state/AppState.h"

// The document action: progress, a read on a background thread, the outcome on the main thread.
class LoadFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void readsAndSummarizes_data();
  void readsAndSummarizes();
  void failureKeepsWhatWasThere_data();
  void failureKeepsWhatWasThere();
  void stateGoneBeforeTheReadEnds();

 private:
  std::unique_ptr<TestApp> app;
  AppState* state = nullptr;
  QTemporaryDir dir;
};

void LoadFileTest::initTestCase() {
  QVERIFY(dir.isValid());
  // Readiness comes from the model file's existence; the engine itself is replaced.
  Fixtures::writeFile(ModelManager::modelPath(), "model");
  QCOMPARE(ModelManager(ModelManager::defaultURL()).kind(), ModelManager::Kind::ready);

  Fixtures::writeFile(dir.filePath(QStringLiteral("notes.txt")), "First  line\r\nSecond line\n");
  Fixtures::writeFile(dir.filePath(QStringLiteral("Letter.RTF")), "{\\rtf1\\ansi Dear \\'93friend\\'94,\\par Bye}");
  QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Notes.rtfd"))));
  Fixtures::writeFile(dir.filePath(QStringLiteral("Notes.rtfd/TXT.rtf")), "{\\rtf1 Inside the package}");
  QImage blank(400, 100, QImage::Format_RGB32);
  blank.fill(Qt::white);
  QVERIFY(blank.save(dir.filePath(QStringLiteral("blank.png"))));
  Fixtures::writeFile(dir.filePath(QStringLiteral("text.docx")), "not a zip archive");
}

void LoadFileTest::init() {
  app = std::make_unique<TestApp>();
  state = &app->state;
  state->setGenerate([](auto&&...) { return QStringLiteral("The summary."); });
}

void LoadFileTest::readsAndSummarizes_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("text");
  QTest::newRow("plain text") << "notes.txt"
                              << "notes.txt"
                              << "First line\nSecond line";
  QTest::newRow("rich text") << "Letter.RTF"
                             << "Letter.RTF"
                             << "Dear “friend”,\nBye";
  QTest::newRow("RTFD folder named with a slash") << "Notes.rtfd/"
                                                  << "Notes.rtfd"
                                                  << "Inside the package";
}

void LoadFileTest::readsAndSummarizes() {
  QFETCH(QString, path);
  QFETCH(QString, label);
  QFETCH(QString, text);
  state->setErrorMessage(QStringLiteral("An earlier error"));
  state->loadFile(QUrl::fromLocalFile(dir.filePath(path)));
  QCOMPARE(state->status(), QStringLiteral("Reading ") + label + QStringLiteral("…"));
  QVERIFY(state->isWorking());
  QVERIFY(!state->hasError());

  QTRY_COMPARE(state->output(), QStringLiteral("The summary."));
  QCOMPARE(state->sourceLabel(), label);
  QCOMPARE(state->sourceText(), text);
  QVERIFY(!state->hasError());
  QVERIFY(!state->isWorking());
}

void LoadFileTest::failureKeepsWhatWasThere_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("message");
  QTest::newRow("unreadable document") << "text.docx"
                                       << "Could not read the DOCX file.";
  QTest::newRow("missing file") << "gone.txt"
                                << "Unsupported file type.";
  QTest::newRow("image without text") << "blank.png"
                                      << "No text found in blank.png.";
}

void LoadFileTest::failureKeepsWhatWasThere() {
  QFETCH(QString, path);
  QFETCH(QString, message);
  state->setSource(QStringLiteral("Earlier text"), QStringLiteral("Earlier"));
  QTRY_COMPARE(state->output(), QStringLiteral("The summary."));

  state->loadFile(QUrl::fromLocalFile(dir.filePath(path)));
  QVERIFY(state->isWorking());
  QTRY_COMPARE(state->errorMessage(), message);
  QVERIFY(!state->isWorking());
  QCOMPARE(state->status(), QString());
  QCOMPARE(state->sourceText(), QStringLiteral("Earlier text"));
  QCOMPARE(state->sourceLabel(), QStringLiteral("Earlier"));
  QCOMPARE(state->output(), QStringLiteral("The summary."));
}

// A read that ends after its state object is gone is dropped, not applied.
void LoadFileTest::stateGoneBeforeTheReadEnds() {
  auto gone = std::make_unique<AppState>(*app->desktop, app->models, app->engine, app->jobs);
  gone->loadFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("blank.png"))));
  gone.reset();
  state->loadFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("blank.png"))));
  QTRY_COMPARE(state->errorMessage(), QStringLiteral("No text found in blank.png."));
  QTest::qWait(200);  // room for the first read's outcome to arrive and be dropped
}

QTEST_GUILESS_MAIN(LoadFileTest)
#include "LoadFileTest.moc"
