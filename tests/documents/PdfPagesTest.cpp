// A long PDF's pages are read by several threads: they come back in order, and a
// read stopped part way keeps the pages before the stop.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

#include "Fixtures.h"
#include "Inputs.h"
#include "core/AppError.h"
#include "core/CancelToken.h"
#include "sources/DocumentReader.h"

class PdfPagesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { QVERIFY(dir.isValid()); }
  void pagesInOrder_data();
  void pagesInOrder();
  void cancelStopsALongRead();

 private:
  QTemporaryDir dir;
};

void PdfPagesTest::pagesInOrder_data() {
  QTest::addColumn<int>("pageCount");
  QTest::newRow("one page") << 1;
  QTest::newRow("fewer pages than a thread's share") << 15;
  QTest::newRow("pages shared unevenly") << 71;
}

void PdfPagesTest::pagesInOrder() {
  QFETCH(int, pageCount);
  QList<Fixtures::PdfPage> pages;
  QStringList expected;
  for (int p = 0; p < pageCount; ++p) {
    // A page of text: more than the length that would send it to recognition.
    QStringList lines;
    for (int line = 0; line < 5; ++line)
      lines << QStringLiteral("Chapter %1 of the report, line %2 of this page.").arg(p + 1).arg(line + 1);
    pages.append({lines, true, {}});
    expected << lines.join(u'\n');
  }
  const QString path = dir.filePath(QStringLiteral("long.pdf"));
  Fixtures::writePdf(path, pages);
  QString notice;
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(path), {}, &notice), expected.join(QStringLiteral("\n\n")));
  QCOMPARE(notice, QString());
}

// A read cancelled in the middle of a page's content stream ends at once with the
// pages before it, so a window waiting for it stays responsive.
void PdfPagesTest::cancelStopsALongRead() {
  const QString path = dir.filePath(QStringLiteral("heavy.pdf"));
  const QByteArray first = "Minutes of the meeting on the new budget for the library.";
  Inputs::sharedStreamPdf(path, 40, qint64(300) << 20, first);
  const auto token = std::make_shared<CancelToken>();
  std::thread cancel([token] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    token->cancel();
  });
  QElapsedTimer clock;
  clock.start();
  QString notice, text;
  try {
    text = DocumentReader::read(QUrl::fromLocalFile(path), token, &notice);
  } catch (const AppError& error) {
    text = QStringLiteral("error: ") + error.message;
  }
  const qint64 took = clock.elapsed();
  cancel.join();
  QVERIFY2(took < 3000, qPrintable(QString::number(took)));
  QCOMPARE(text, QString::fromLatin1(first));
  QCOMPARE(notice, QString());
}

QTEST_MAIN(PdfPagesTest)
#include "PdfPagesTest.moc"
