#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildTree.h"
#include "Fixtures.h"
#include "core/AppError.h"
#include "sources/DocumentReader.h"

namespace {

// Markdown that pandoc turns into a Word document: a paragraph with "&", and
// raw paragraphs with a tab, a plain line break and a page break.
const char* const markdown =
    "Fish & chips\n\n"
    "```{=openxml}\n"
    "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
    "<w:r><w:t>Name</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>Value</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Line one</w:t></w:r><w:r><w:br/></w:r><w:r><w:t>line two</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Before</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r><w:r><w:t>after</w:t></w:r></w:p>\n"
    "```\n";
const QString markdownText = QStringLiteral("Fish & chips\nName\tValue\nLine one\nline two\nBefore\nafter\n");

}  // namespace

class DocxTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void wordDocument_data();
  void wordDocument();
  void wildcardNameReadsItsOwnFile();
  void unreadable_data();
  void unreadable();
  void encryptedArchiveNeverWaitsForAPassword();
  void footnotesFollowTheBody();
  void otherArchivesRefused_data();
  void otherArchivesRefused();
  void xml_data();
  void xml();

 private:
  // A .docx made by pandoc from Markdown.
  QString pandoc(const QString& name, const QByteArray& source);
  // A ZIP archive holding one member with the given bytes.
  QString zip(const QString& name, const QString& member, const QByteArray& bytes, const QStringList& options = {});
  QTemporaryDir dir;
  QString document;
};

QString DocxTest::pandoc(const QString& name, const QByteArray& source) {
  const QString input = dir.filePath(name + QStringLiteral(".md"));
  Fixtures::writeFile(input, source);
  const QString output = dir.filePath(name);
  const bool made = Fixtures::run(QStringLiteral("pandoc"), {input, QStringLiteral("-o"), output});
  return made ? output : QString();
}

QString DocxTest::zip(const QString& name, const QString& member, const QByteArray& bytes, const QStringList& options) {
  QTemporaryDir content;
  QDir(content.path()).mkpath(QFileInfo(member).path());
  Fixtures::writeFile(content.filePath(member), bytes);
  const QString archive = dir.filePath(name);
  const bool made = Fixtures::run(QStringLiteral("zip"),
                                  QStringList{QStringLiteral("-q")} << options << archive << member, content.path());
  return made ? archive : QString();
}

void DocxTest::initTestCase() {
  QVERIFY(dir.isValid());
  document = pandoc(QStringLiteral("report.docx"), markdown);
  QVERIFY(!document.isEmpty());
}

void DocxTest::wordDocument_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("docx") << "copy.docx";
  QTest::newRow("upper-case extension") << "COPY.DOCX";
  QTest::newRow("name like an option") << "-d.docx";
  QTest::newRow("white space and quotes") << "my \"big\" 'report' .docx";
}

void DocxTest::wordDocument() {
  QFETCH(QString, name);
  const QString path = dir.filePath(name);
  QFile::remove(path);
  QVERIFY(QFile::copy(document, path));
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(path)), markdownText);
}

// unzip takes an archive name as a pattern: "a[1].docx" would open "a1.docx".
void DocxTest::wildcardNameReadsItsOwnFile() {
  QVERIFY(!pandoc(QStringLiteral("a1.docx"), "The other file\n").isEmpty());
  QVERIFY(!pandoc(QStringLiteral("a[1].docx"), "The chosen file\n").isEmpty());
  QVERIFY(!pandoc(QStringLiteral("b?.docx"), "Question mark\n").isEmpty());
  QVERIFY(!pandoc(QStringLiteral("bb.docx"), "Not this one\n").isEmpty());
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a[1].docx")))),
           QStringLiteral("The chosen file\n"));
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(dir.filePath(QStringLiteral("b?.docx")))),
           QStringLiteral("Question mark\n"));
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a1.docx")))),
           QStringLiteral("The other file\n"));
}

void DocxTest::unreadable_data() {
  QTest::addColumn<QString>("path");
  const QString notZip = dir.filePath(QStringLiteral("text.docx"));
  Fixtures::writeFile(notZip, "Just some text in a file called .docx\n");
  QFile original(document);
  QVERIFY(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  const QString cut = dir.filePath(QStringLiteral("cut.docx"));
  Fixtures::writeFile(cut, bytes.left(bytes.size() / 2));
  QByteArray scrambled = bytes;
  for (qsizetype i = 40; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5a);
  const QString damaged = dir.filePath(QStringLiteral("damaged.docx"));
  Fixtures::writeFile(damaged, scrambled);
  const QString empty = dir.filePath(QStringLiteral("empty.docx"));
  Fixtures::writeFile(empty, QByteArray());

  QTest::newRow("not a ZIP archive") << notZip;
  QTest::newRow("cut short") << cut;
  QTest::newRow("damaged") << damaged;
  QTest::newRow("empty file") << empty;
  QTest::newRow("missing") << dir.filePath(QStringLiteral("missing.docx"));
  QTest::newRow("no word/document.xml") << zip(QStringLiteral("nodoc.docx"), QStringLiteral("word/other.xml"),
                                               "<w:p/>");
  QTest::newRow("empty word/document.xml")
      << zip(QStringLiteral("blank.docx"), QStringLiteral("word/document.xml"), {});
  QTest::newRow("not UTF-8") << zip(QStringLiteral("latin.docx"), QStringLiteral("word/document.xml"),
                                    "<w:p><w:t>caf\xe9</w:t></w:p>");
  QTest::newRow("encrypted") << zip(QStringLiteral("locked.docx"), QStringLiteral("word/document.xml"),
                                    "<w:p><w:t>secret</w:t></w:p>", {QStringLiteral("-P"), QStringLiteral("pw")});
}

void DocxTest::unreadable() {
  QFETCH(QString, path);
  QVERIFY(!path.isEmpty());
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Could not read the DOCX file."));
}

// Started from a shell, unzip would ask for the password on the terminal and
// the read would never end.
void DocxTest::encryptedArchiveNeverWaitsForAPassword() {
  const QString locked = zip(QStringLiteral("secret.docx"), QStringLiteral("word/document.xml"), "<w:p>secret</w:p>",
                             {QStringLiteral("-P"), QStringLiteral("pw")});
  QVERIFY(!locked.isEmpty());
  QByteArray output;
  QVERIFY2(Fixtures::run(BuildTree::bin(QStringLiteral(TERMINAL_READER)), {locked}, QString(), &output, 30000),
           "the read did not end");
  QCOMPARE(QString::fromUtf8(output), QStringLiteral("Could not read the DOCX file."));
}

void DocxTest::footnotesFollowTheBody() {
  const QString path = pandoc(QStringLiteral("notes.docx"),
                              "The treaty was signed in spring.[^1] It ended the war.[^2]\n\n"
                              "[^1]: The date is disputed by historians.\n[^2]: At least on paper.\n");
  QVERIFY(!path.isEmpty());
  const QString text = DocumentReader::read(QUrl::fromLocalFile(path));
  QVERIFY2(Fixtures::recall(text, QStringLiteral("The treaty was signed in spring. It ended the war. "
                                                 "The date is disputed by historians. At least on paper.")) == 1.0,
           qPrintable(text));
}

// A ZIP archive that holds no document we read is no text, whatever it is called.
void DocxTest::otherArchivesRefused_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("presentation (pptx)") << zip(QStringLiteral("slides.pptx"), QStringLiteral("ppt/slides/slide1.xml"),
                                              "<p:sld><a:t>Slide text</a:t></p:sld>");
  QTest::newRow("spreadsheet (xlsx)") << zip(QStringLiteral("book.xlsx"), QStringLiteral("xl/sharedStrings.xml"),
                                             "<sst><si><t>Cell</t></si></sst>");
  QTest::newRow("plain ZIP named .txt") << zip(QStringLiteral("archive.txt"), QStringLiteral("notes.txt"),
                                               "Some notes");
  QTest::newRow("OpenDocument drawing") << zip(QStringLiteral("drawing.odg"), QStringLiteral("mimetype"),
                                               "application/vnd.oasis.opendocument.graphics");
}

void DocxTest::otherArchivesRefused() {
  QFETCH(QString, path);
  QVERIFY(!path.isEmpty());
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Unsupported file type."));
}

void DocxTest::xml_data() {
  QTest::addColumn<QString>("xml");
  QTest::addColumn<QString>("text");
  const auto body = [](const char* content) -> QString {
    return QStringLiteral("<?xml version=\"1.0\"?><w:document><w:body>") + QString::fromUtf8(content) +
           QStringLiteral("</w:body></w:document>");
  };
  QTest::newRow("paragraph ends") << body("<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p>")
                                  << "a\nb\n";
  QTest::newRow("empty paragraphs") << body("<w:p/><w:p></w:p>") << "\n\n";
  QTest::newRow("tab, not the tab stops")
      << body(
             "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
             "<w:r><w:t>x</w:t><w:tab/><w:t>y</w:t></w:r></w:p>")
      << "x\ty\n";
  QTest::newRow("breaks of every kind") << body(
                                               "<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t><w:br w:type=\"page\"/>"
                                               "<w:t>three</w:t><w:cr/><w:t>four</w:t></w:r></w:p>")
                                        << "one\ntwo\nthree\nfour\n";
  QTest::newRow("entities decoded") << body("<w:p><w:r><w:t>Fish &amp; chips &lt;b&gt;</w:t></w:r></w:p>")
                                    << "Fish & chips <b>\n";
  QTest::newRow("tracked deletion and insertion")
      << body(
             "<w:p><w:r><w:t xml:space=\"preserve\">The price is </w:t></w:r>"
             "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>ten</w:delText></w:r></w:del>"
             "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>twelve</w:t></w:r></w:ins>"
             "<w:r><w:t xml:space=\"preserve\"> euros.</w:t></w:r></w:p>")
      << "The price is twelve euros.\n";
  QTest::newRow("complex field: its result, not its instruction")
      << body(
             "<w:p><w:r><w:t xml:space=\"preserve\">Page 1 of </w:t></w:r>"
             "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
             "<w:r><w:instrText xml:space=\"preserve\"> NUMPAGES </w:instrText></w:r>"
             "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>3</w:t></w:r>"
             "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
      << "Page 1 of 3\n";
  QTest::newRow("table of contents field")
      << body(
             "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC \\o \"1-3\" \\h \\z \\u"
             "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>Introduction</w:t></w:r>"
             "<w:r><w:tab/><w:t>1</w:t></w:r></w:p><w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
      << "Introduction\t1\n\n";
  QTest::newRow("simple field keeps its result")
      << body("<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>7</w:t></w:r></w:fldSimple></w:p>") << "7\n";
  QTest::newRow("text box once, after its paragraph, without its anchor")
      << body(
             "<w:p><w:r><w:t xml:space=\"preserve\">Before </w:t></w:r><w:r><mc:AlternateContent><mc:Choice "
             "Requires=\"wps\"><w:drawing><wp:anchor><wp:positionH relativeFrom=\"column\"><wp:align>center"
             "</wp:align></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>635</wp:posOffset>"
             "</wp:positionV><wp:docPr id=\"1\" name=\"Callout 1\"/><a:graphic><a:graphicData><wps:wsp><wps:txbx>"
             "<w:txbxContent><w:p><w:r><w:t>Boxed words</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>"
             "</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape>"
             "<v:textbox><w:txbxContent><w:p><w:r><w:t>Boxed words</w:t></w:r></w:p></w:txbxContent></v:textbox>"
             "</v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>after.</w:t></w:r></w:p>")
      << "Before after.\nBoxed words\n";
  QTest::newRow("non-breaking and soft hyphens") << body(
                                                        "<w:p><w:r><w:t>well</w:t><w:noBreakHyphen/><w:t>known "
                                                        "docu</w:t><w:softHyphen/><w:t>ment</w:t></w:r></w:p>")
                                                 << "well-known document\n";
  QTest::newRow("footnote part without its separators")
      << QStringLiteral(
             "<w:footnotes><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r>"
             "</w:p></w:footnote><w:footnote w:id=\"1\"><w:p><w:r><w:t>A source.</w:t></w:r></w:p>"
             "</w:footnote></w:footnotes>")
      << "A source.\n";
  QTest::newRow("damaged XML keeps what came before")
      << QStringLiteral("<w:document><w:body><w:p><w:r><w:t>kept</w:t></w:r></w:p><w:p><w:r><w:t>cut") << "kept\n";
}

void DocxTest::xml() {
  QFETCH(QString, xml);
  QFETCH(QString, text);
  QCOMPARE(DocumentReader::docxText(xml), text);
}

QTEST_GUILESS_MAIN(DocxTest)
#include "DocxTest.moc"
