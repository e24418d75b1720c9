#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildTree.h"
#include "Fixtures.h"
#include "core/AppError.h"
#include "sources/DocumentReader.h"

namespace {

const QStringList pageWords{
    QStringLiteral("alpha"),  QStringLiteral("bravo"),    QStringLiteral("charlie"), QStringLiteral("delta"),
    QStringLiteral("echo"),   QStringLiteral("foxtrot"),  QStringLiteral("golf"),    QStringLiteral("hotel"),
    QStringLiteral("india"),  QStringLiteral("juliet"),   QStringLiteral("kilo"),    QStringLiteral("lima"),
    QStringLiteral("mike"),   QStringLiteral("november"), QStringLiteral("oscar"),   QStringLiteral("papa"),
    QStringLiteral("quebec"), QStringLiteral("romeo"),    QStringLiteral("sierra"),  QStringLiteral("tango")};

}  // namespace

class PdfTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { QVERIFY(dir.isValid()); }
  void textLayer_data();
  void textLayer();
  void shortTextLayerIsReplacedByRecognition();
  void scanReadsOnlyFifteenPages();
  void twoColumnsReadOneAfterTheOther();
  void libreOfficeColumnsReadOneAfterTheOther();
  void everyPageWithoutTextIsRecognised();
  void emptyScannedPageKeepsItsPlace();
  void scanReadAtItsOwnResolution();
  void cannotOpen_data();
  void cannotOpen();
  void encryptedWithoutUserPasswordOpens();

 private:
  // Wraps pictures into a PDF with img2pdf, one page each.
  QString scan(const QString& name, const QList<QImage>& pictures);
  QTemporaryDir dir;
};

QString PdfTest::scan(const QString& name, const QList<QImage>& pictures) {
  QStringList arguments;
  for (qsizetype i = 0; i < pictures.size(); ++i) {
    const QString file = dir.filePath(name + QString::number(i) + QStringLiteral(".png"));
    if (!pictures[i].save(file)) return {};
    arguments << file;
  }
  const QString pdf = dir.filePath(name);
  arguments << QStringLiteral("-o") << pdf;
  return Fixtures::run(QStringLiteral("img2pdf"), arguments) ? pdf : QString();
}

void PdfTest::textLayer_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("text");
  const QString words41 = QStringLiteral("The quick brown fox jumps over a lazy dog");
  QTest::newRow("41 characters") << "fox.pdf" << QStringList{words41} << words41;
  QTest::newRow("upper-case extension") << "FOX.PDF" << QStringList{words41} << words41;
  QTest::newRow("pages joined, ends trimmed")
      << "pages.pdf" << QStringList{QStringLiteral("   Summary of the first quarter"), QStringLiteral("Revenue rose  ")}
      << QStringLiteral("Summary of the first quarter\n\nRevenue rose");
}

void PdfTest::textLayer() {
  QFETCH(QString, name);
  QFETCH(QStringList, lines);
  QFETCH(QString, text);
  QList<Fixtures::PdfPage> pages;
  for (const QString& line : lines) pages.append({{line}, true, {}});  // invisible: recognition would see nothing
  Fixtures::writePdf(dir.filePath(name), pages);
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(dir.filePath(name))), text);
}

void PdfTest::shortTextLayerIsReplacedByRecognition() {
  // A hidden text layer one character short, over a picture of other words.
  const QString words40 = QStringLiteral("The quick brown fox jumps over a lazy ox");
  QCOMPARE(words40.size(), 40);
  const QString path = dir.filePath(QStringLiteral("short.pdf"));
  Fixtures::writePdf(path, {{{words40}, true, Fixtures::textPicture(QStringLiteral("Recognised words instead"))}});
  const QString text = DocumentReader::readPDF(QUrl::fromLocalFile(path));
  QVERIFY2(text.contains(QStringLiteral("Recognised"), Qt::CaseInsensitive), qPrintable(text));
  QVERIFY2(!text.contains(QStringLiteral("fox")), qPrintable(text));
}

void PdfTest::scanReadsOnlyFifteenPages() {
  QList<QImage> pictures;
  for (const QString& word : pageWords) pictures.append(Fixtures::textPicture(QStringLiteral("Page ") + word));
  const QString pdf = scan(QStringLiteral("scan20.pdf"), pictures);
  QVERIFY(!pdf.isEmpty());
  QString notice;
  const QString text = DocumentReader::read(QUrl::fromLocalFile(pdf), {}, &notice).toLower();
  QCOMPARE(notice, QStringLiteral("Read 15 of 20 pages: text recognition reads at most 15 scanned pages."));
  const QStringList pieces = text.split(QStringLiteral("\n\n"));
  QCOMPARE(pieces.size(), 15);
  for (qsizetype i = 0; i < pageWords.size(); ++i) {
    if (i < 15)
      QVERIFY2(pieces[i].contains(pageWords[i]), qPrintable(pieces[i]));
    else
      QVERIFY2(!text.contains(pageWords[i]), qPrintable(pageWords[i]));
  }
}

// groff's two-column layout: the text of the first column, then the second's, as a
// reader reads them (the page's physical lines would interleave them).
void PdfTest::twoColumnsReadOneAfterTheOther() {
  QStringList paragraphs;
  for (int p = 0; p < 8; ++p) {
    QStringList words;
    for (int w = 0; w < 60; ++w) words << pageWords[(p * 7 + w * 3) % pageWords.size()] + QString::number(p);
    paragraphs << words.join(u' ') + u'.';
  }
  const QString source = dir.filePath(QStringLiteral("columns.ms"));
  Fixtures::writeFile(source, (".2C\n.PP\n" + paragraphs.join(QStringLiteral("\n.PP\n")) + u'\n').toUtf8());
  QByteArray pdf;
  QVERIFY(Fixtures::run(QStringLiteral("groff"), {QStringLiteral("-ms"), QStringLiteral("-Tpdf"), source}, QString(),
                        &pdf));
  const QString path = dir.filePath(QStringLiteral("columns.pdf"));
  Fixtures::writeFile(path, pdf);
  const QString text = DocumentReader::read(QUrl::fromLocalFile(path));
  const double recall = Fixtures::recall(text, paragraphs.join(u'\n'));
  QVERIFY2(recall >= 0.98, qPrintable(QString::number(recall) + u'\n' + text.left(600)));
}

// A Writer document with a two-column section between a one-column title and close,
// exported by LibreOffice (tests/fixtures/make-two-columns.sh): its PDF reads in the
// order of the document itself, read here from its own flat ODT.
void PdfTest::libreOfficeColumnsReadOneAfterTheOther() {
  const QString fixtures = BuildTree::path(QStringLiteral("test-fixtures"));
  const QString source = DocumentReader::read(QUrl::fromLocalFile(fixtures + QStringLiteral("/two-columns.fodt")));
  QVERIFY2(source.contains(QStringLiteral("otters")), qPrintable(source));
  const QString text = DocumentReader::read(QUrl::fromLocalFile(fixtures + QStringLiteral("/two-columns.pdf")));
  const double recall = Fixtures::recall(text, source);
  QVERIFY2(recall >= 0.98, qPrintable(QString::number(recall) + u'\n' + text.left(600)));
}

// A text page, a scanned page and a scan with a one-line stamp in its text layer:
// each page is read, in its place.
void PdfTest::everyPageWithoutTextIsRecognised() {
  QStringList letter;
  for (int i = 0; i < 8; ++i)
    letter << QStringLiteral("The first page is a letter typed with a word processor, line %1.").arg(i + 1);
  const QStringList delivery{QStringLiteral("Delivery note for fourteen boxes of paper"),
                             QStringLiteral("shipped from the northern warehouse on Monday"),
                             QStringLiteral("signed by the driver and the receiving clerk"),
                             QStringLiteral("with two boxes damaged by water in transit")};
  const QString path = dir.filePath(QStringLiteral("mixed.pdf"));
  Fixtures::writePdf(path, {{letter, false, {}},
                            {{}, false, Fixtures::textPicture(QStringLiteral("Scanned invoice total seven"))},
                            {{QStringLiteral("Received 2026-03-04 by the front desk, scanner two")},
                             false,
                             Fixtures::linesPicture(delivery)}});
  QString notice;
  const QString text = DocumentReader::read(QUrl::fromLocalFile(path), {}, &notice);
  QCOMPARE(notice, QString());
  const QStringList pages = text.split(QStringLiteral("\n\n"));
  QCOMPARE(pages.size(), 3);
  QVERIFY2(Fixtures::recall(pages[0], letter.join(u'\n')) == 1.0, qPrintable(pages[0]));
  QVERIFY2(Fixtures::recall(pages[1], QStringLiteral("Scanned invoice total seven"), false) >= 0.75, qPrintable(text));
  QVERIFY2(Fixtures::recall(pages[2], delivery.join(u' '), false) >= 0.9, qPrintable(text));
}

// Small print scanned at 300 dpi: rendered at 144 dpi its letters would be a few pixels
// high; at the scan's own resolution they read.
void PdfTest::scanReadAtItsOwnResolution() {
  const QStringList lines{QStringLiteral("Terms apply to every order placed after the first of March."),
                          QStringLiteral("Returns are accepted within thirty days of the delivery date.")};
  QImage picture(2000, 200, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < int(lines.size()); ++i) painter.drawText(QPoint(40, 60 + 30 * i), lines[i]);
  }
  const QString png = dir.filePath(QStringLiteral("small.png"));
  QVERIFY(picture.save(png));
  const QString pdf = dir.filePath(QStringLiteral("small.pdf"));
  QVERIFY(Fixtures::run(QStringLiteral("img2pdf"),
                        {QStringLiteral("--imgsize"), QStringLiteral("300dpi"), png, QStringLiteral("-o"), pdf}));
  const QString text = DocumentReader::read(QUrl::fromLocalFile(pdf));
  const double recall = Fixtures::recall(text, lines.join(u' '), false);
  QVERIFY2(recall >= 0.97, qPrintable(QString::number(recall) + u'\n' + text));
}

void PdfTest::emptyScannedPageKeepsItsPlace() {
  QImage blank(1000, 160, QImage::Format_RGB32);
  blank.fill(Qt::white);
  const QString pdf = scan(QStringLiteral("gap.pdf"), {Fixtures::textPicture(QStringLiteral("First page")), blank,
                                                       Fixtures::textPicture(QStringLiteral("Third page"))});
  QVERIFY(!pdf.isEmpty());
  const QString text = DocumentReader::read(QUrl::fromLocalFile(pdf));
  const QStringList pieces = text.split(QStringLiteral("\n\n"));
  QCOMPARE(pieces.size(), 3);
  QVERIFY2(pieces[0].contains(QStringLiteral("First")), qPrintable(text));
  QCOMPARE(pieces[1], QString());
  QVERIFY2(pieces[2].contains(QStringLiteral("Third")), qPrintable(text));
}

void PdfTest::cannotOpen_data() {
  QTest::addColumn<QString>("path");
  const QString damaged = dir.filePath(QStringLiteral("damaged.pdf"));
  Fixtures::writeFile(damaged, "%PDF-1.4\nthis is not a PDF body at all\n");
  const QString notPdf = dir.filePath(QStringLiteral("letter.pdf"));
  Fixtures::writeFile(notPdf, "Dear reader,\nthis is text.\n");
  const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
  Fixtures::writePdf(plain, {{{QStringLiteral("A secret text layer that is long enough to count")}, false, {}}});
  const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
  QVERIFY(Fixtures::run(QStringLiteral("qpdf"),
                        {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                         QStringLiteral("256"), QStringLiteral("--"), plain, locked}));
  QTest::newRow("damaged") << damaged;
  QTest::newRow("not a PDF") << notPdf;
  QTest::newRow("missing") << dir.filePath(QStringLiteral("missing.pdf"));
  // A folder named like a PDF says it is a folder (the reader's table of unreadable paths).
  QTest::newRow("locked with a password") << locked;
}

void PdfTest::cannotOpen() {
  QFETCH(QString, path);
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Could not open the PDF."));
}

void PdfTest::encryptedWithoutUserPasswordOpens() {
  const QString plain = dir.filePath(QStringLiteral("open.pdf"));
  const QString text = QStringLiteral("Anyone may read this text but nobody may change it");
  Fixtures::writePdf(plain, {{{text}, true, {}}});
  const QString encrypted = dir.filePath(QStringLiteral("protected.pdf"));
  QVERIFY(Fixtures::run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"),
                                                 QStringLiteral("256"), QStringLiteral("--"), plain, encrypted}));
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(encrypted)), text);
}

QTEST_MAIN(PdfTest)
#include "PdfTest.moc"
