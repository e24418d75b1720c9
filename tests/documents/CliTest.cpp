#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildTree.h"
#include "Fixtures.h"
#include "sources/DocumentReader.h"
#include "summarize/Brevio.h"

namespace {

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

Outcome cli(const QStringList& arguments) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(BuildTree::bin(QStringLiteral("brevio-cli")), arguments);
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// brevio-cli reads documents through the application's own reader.
class CliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void read_data();
  void read();
  void readFailure_data();
  void readFailure();
  void summarizeDocument();

 private:
  QTemporaryDir dir;
};

void CliTest::initTestCase() {
  QVERIFY(dir.isValid());
  Fixtures::writeFile(dir.filePath(QStringLiteral("letter.rtf")), "{\\rtf1\\ansi Dear \\'93friend\\'94,\\par Bye}");
  Fixtures::writeFile(dir.filePath(QStringLiteral("old.txt")), "caf\xe9");
  Fixtures::writeFile(dir.filePath(QStringLiteral("text.docx")), "not a zip archive");
  Fixtures::writePdf(dir.filePath(QStringLiteral("report.pdf")),
                     {{{QStringLiteral("Sales grew in every region during the year")}, false, {}}});
}

void CliTest::read_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("rich text") << "letter.rtf";
  QTest::newRow("Latin-1 text") << "old.txt";
  QTest::newRow("PDF") << "report.pdf";
}

void CliTest::read() {
  QFETCH(QString, name);
  const QString path = dir.filePath(name);
  const Outcome outcome = cli({QStringLiteral("read"), path});
  QCOMPARE(outcome.status, 0);
  QCOMPARE(Brevio::normalize(outcome.out), Brevio::normalize(DocumentReader::read(QUrl::fromLocalFile(path))));
}

void CliTest::readFailure_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  QTest::newRow("read DOCX") << "read"
                             << "text.docx"
                             << "Could not read the DOCX file.";
  QTest::newRow("read folder") << "read"
                               << "."
                               << "is a folder, not a file.";
  QTest::newRow("summarize DOCX") << "summarize"
                                  << "text.docx"
                                  << "Could not read the DOCX file.";
}

void CliTest::readFailure() {
  QFETCH(QString, command);
  QFETCH(QString, name);
  QFETCH(QString, message);
  QStringList arguments{command};
  if (command == u"summarize")
    arguments << QStringLiteral("--model") << BuildTree::testModel(QStringLiteral("answer.gguf"));
  arguments << (name == u"." ? dir.path() : dir.filePath(name));
  const Outcome outcome = cli(arguments);
  QCOMPARE(outcome.status, 1);
  QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
  QCOMPARE(outcome.out, QString());
}

void CliTest::summarizeDocument() {
  QFile answer(BuildTree::testModel(QStringLiteral("answer.txt")));
  QVERIFY(answer.open(QIODevice::ReadOnly));
  const QString expected = QString::fromUtf8(answer.readAll()).trimmed();
  const Outcome outcome =
      cli({QStringLiteral("summarize"), QStringLiteral("--model"), BuildTree::testModel(QStringLiteral("answer.gguf")),
           dir.filePath(QStringLiteral("letter.rtf"))});
  QCOMPARE(outcome.status, 0);
  QCOMPARE(outcome.out.trimmed(), expected);
}

QTEST_GUILESS_MAIN(CliTest)
#include "CliTest.moc"
