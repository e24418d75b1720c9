// The style, the length and the last source tab come back after a restart; nothing of
// the content is stored, and a settings file with unknown values loses nothing else.
#include <QFile>
#include <QtTest>

#include "TestApp.h"
#include "state/AppState.h"
#include "state/Choices.h"

class TestChoices : public QObject {
  Q_OBJECT

  static QByteArray stored() {
    QFile file(Choices::path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private Q_SLOTS:
  void init() { QFile::remove(Choices::path()); }

  void theChoicesComeBackAfterARestart_data() {
    QTest::addColumn<Brevio::SummaryMode>("mode");
    QTest::addColumn<double>("length");
    QTest::addColumn<AppState::Tab>("tab");
    QTest::newRow("TL;DR, brief, web") << Brevio::SummaryMode::tldr << 0.0 << AppState::Tab::web;
    QTest::newRow("actions, detailed, capture") << Brevio::SummaryMode::actions << 2.0 << AppState::Tab::capture;
    QTest::newRow("executive, a slider between") << Brevio::SummaryMode::executive << 1.6 << AppState::Tab::document;
  }
  void theChoicesComeBackAfterARestart() {
    QFETCH(Brevio::SummaryMode, mode);
    QFETCH(double, length);
    QFETCH(AppState::Tab, tab);
    {
      TestState before(*theApp);
      Choices::keep(before);
      before.setMode(mode);
      before.setLength(length);
      before.setTab(tab);
      before.setSourceText(QStringLiteral("Confidential quarterly figures"));
      before.setUrlString(QStringLiteral("https://example.com/private"));
    }
    TestState after(*theApp);
    Choices::keep(after);
    QCOMPARE(after.mode(), mode);
    QCOMPARE(after.lengthValue(), AppState::lengthValue(length));
    QCOMPARE(after.tab(), tab);
    QVERIFY(after.sourceText().isEmpty());
    const QByteArray file = stored();
    QVERIFY(QFileInfo(Choices::path()).absolutePath().endsWith(u"/Brevio"));
    QVERIFY2(!file.contains("Confidential") && !file.contains("example.com"), file.constData());
  }

  void nothingStoredKeepsTheDefaults() {
    TestState state(*theApp);
    Choices::keep(state);
    QCOMPARE(state.mode(), Brevio::SummaryMode::bullets);
    QCOMPARE(state.lengthValue(), Brevio::SummaryLength::balanced);
    QCOMPARE(state.tab(), AppState::Tab::clipboard);
    QVERIFY(!QFile::exists(Choices::path()));  // nothing is written until a choice changes
  }

  // An unknown value is passed over; the others still come back, and the next change writes a good file.
  void unknownValuesAreLeftAtTheirDefaults() {
    QDir().mkpath(QFileInfo(Choices::path()).absolutePath());
    QFile file(Choices::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[summary]\nstyle=poetry\nlength=detailed\n[window]\ntab=42\n\x01\xff garbage line\n");
    file.close();
    TestState state(*theApp);
    Choices::keep(state);
    QCOMPARE(state.mode(), Brevio::SummaryMode::bullets);
    QCOMPARE(state.lengthValue(), Brevio::SummaryLength::detailed);
    QCOMPARE(state.tab(), AppState::Tab::clipboard);
    state.setMode(Brevio::SummaryMode::actions);
    TestState after(*theApp);
    Choices::keep(after);
    QCOMPARE(after.mode(), Brevio::SummaryMode::actions);
    QCOMPARE(after.lengthValue(), Brevio::SummaryLength::detailed);
  }
};

BREVIO_TEST_MAIN(TestChoices)
#include "test_choices.moc"
