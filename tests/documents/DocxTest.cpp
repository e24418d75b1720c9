#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
const QString markdownText = QStringLiteral("Fish & chips\nName\tValue\nLine one\nline two\nBeforeafter\n");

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
  QVERIFY2(Fixtures::run(QStringLiteral(TERMINAL_READER), {locked}, QString(), &output, 30000), "the read did not end");
  QCOMPARE(QString::fromUtf8(output), QStringLiteral("Could not read the DOCX file."));
}

void DocxTest::xml_data() {
  QTest::addColumn<QString>("xml");
  QTest::addColumn<QString>("text");
  QTest::newRow("paragraph ends") << "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p>"
                                  << "a\nb\n";
  QTest::newRow("empty paragraph") << "<w:p/><w:p></w:p>"
                                   << "\n";
  QTest::newRow("tab and tab stop") << "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>x<w:tab/>y"
                                    << "x\ty";
  QTest::newRow("plain break") << "one<w:br/>two"
                               << "one\ntwo";
  QTest::newRow("break with attributes vanishes") << "one<w:br w:type=\"page\"/>two"
                                                  << "onetwo";
  QTest::newRow("replacements are case-sensitive") << "one<W:BR/>two</W:P>"
                                                   << "onetwo";
  QTest::newRow("entities decoded after tags go") << "Fish &amp; chips &lt;b&gt;"
                                                  << "Fish & chips <b>";
  QTest::newRow("tag across lines") << "a<w:t\nxml:space=\"preserve\">b"
                                    << "ab";
  QTest::newRow("empty angle brackets stay") << "a <> b"
                                             << "a <> b";
  QTest::newRow("unclosed bracket stays") << "x < y"
                                          << "x < y";
  QTest::newRow("bracket inside a tag") << "a<<w:t>b"
                                        << "ab";
  QTest::newRow("declaration") << "<?xml version=\"1.0\"?><w:document>text</w:document>"
                               << "text";
}

void DocxTest::xml() {
  QFETCH(QString, xml);
  QFETCH(QString, text);
  QCOMPARE(DocumentReader::docxText(xml), text);
}

QTEST_GUILESS_MAIN(DocxTest)
#include "DocxTest.moc"
