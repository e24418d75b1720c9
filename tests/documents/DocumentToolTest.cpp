// A document's tool (unzip, pdfimages) as the readers run it: it reads the opened
// file by its descriptor, its output is bounded in size and in time, and a tool
// that cannot start is an error, not an empty document.
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "core/AppError.h"
#include "sources/DocumentFile.h"

namespace {

// The processes this one has started and not yet reaped.
int unreaped() {
  QFile file(QStringLiteral("/proc/self/task/%1/children").arg(::gettid()));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return int(file.readAll().split(' ').count() - 1);
}

}  // namespace

class DocumentToolTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  Input::File fileWith(const QByteArray& bytes, qint64 size = -1) {
    const QString path = dir.filePath(QStringLiteral("document.bin"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the fixture");
    out.write(bytes);
    if (size >= 0) out.resize(size);
    out.close();
    return Input::File::open(path);
  }

 private Q_SLOTS:
  void theToolReadsTheOpenedFile() {
    const Input::File file = fileWith("the document's bytes\n");
    QCOMPARE(DocumentFile::runTool("/bin/cat", file, {QStringLiteral("--")}, QStringLiteral("document.bin")),
             QByteArray("the document's bytes\n"));
    QCOMPARE(unreaped(), 0);
  }

  void outputPastTheLimitIsAnErrorAndEndsTheTool() {
    const Input::File file = fileWith({}, Input::textLimit + 1);  // sparse: nothing to write
    try {
      DocumentFile::runTool("/bin/cat", file, {QStringLiteral("--")}, QStringLiteral("huge.docx"));
      QFAIL("output past the limit was returned");
    } catch (const AppError& error) {
      QVERIFY2(error.message.contains(QStringLiteral("huge.docx")), qPrintable(error.message));
    }
    QCOMPARE(unreaped(), 0);
  }

  void aToolPastItsTimeIsEndedWithNothing() {
    const Input::File file = fileWith("a line\n");
    QElapsedTimer clock;
    clock.start();
    // tail -f never ends by itself.
    const QByteArray output =
        DocumentFile::runTool("/usr/bin/tail", file, {QStringLiteral("-f")}, QStringLiteral("document.bin"), 300);
    QVERIFY(output.isEmpty());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(unreaped(), 0);
  }

  void aToolThatCannotStartIsAnError() {
    const Input::File file = fileWith("x");
    try {
      DocumentFile::runTool("/nonexistent/unzip", file, {QStringLiteral("-Z1")}, QStringLiteral("document.bin"));
      QFAIL("a missing tool gave an empty document");
    } catch (const AppError& error) {
      QVERIFY2(error.message.startsWith(QStringLiteral("/nonexistent/unzip: ")), qPrintable(error.message));
    }
    QCOMPARE(unreaped(), 0);
  }
};

QTEST_GUILESS_MAIN(DocumentToolTest)
#include "DocumentToolTest.moc"
