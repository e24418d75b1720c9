#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "Fixtures.h"
#include "core/AppError.h"
#include "sources/DocumentReader.h"

namespace {

// The words of `expected` found in `text`, in lower case.
int wordsFound(const QString& text, const QString& expected) {
  const QString haystack = text.toLower();
  int found = 0;
  for (const QString& word : expected.toLower().split(u' ', Qt::SkipEmptyParts))
    if (haystack.contains(word)) ++found;
  return found;
}

}  // namespace

// Plain text, images and the dispatch by extension; PDF and DOCX have tests of their own.
class DocumentReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { QVERIFY(dir.isValid()); }

  void plainText_data();
  void plainText();
  void unreadable_data();
  void unreadable();
  void unreadableWithoutPermission();
  void documents_data();
  void documents();
  void openDocumentXml_data();
  void openDocumentXml();
  void flatOpenDocument();
  void refused_data();
  void refused();
  void legacyEncodings_data();
  void legacyEncodings();
  void images_data();
  void images();
  void brokenImage();

 private:
  QTemporaryDir dir;
};

void DocumentReaderTest::plainText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");

  QTest::newRow("UTF-8") << "notes.txt" << QByteArray("na\xc3\xafve \xe2\x9c\x93\r\n  spaced  \n")
                         << QStringLiteral("naïve ✓\r\n  spaced  \n");
  QTest::newRow("Latin-1 when not UTF-8")
      << "old.txt" << QByteArray("caf\xe9 cr\xe8me") << QStringLiteral("café crème");
  QTest::newRow("Markdown") << "README.md" << QByteArray("# Title\n") << QStringLiteral("# Title\n");
  QTest::newRow("CSV") << "data.csv" << QByteArray("a,b\n1,2\n") << QStringLiteral("a,b\n1,2\n");
  QTest::newRow("Windows-1252 quotes, dash and euro") << "memo.txt"
                                                      << QByteArray(
                                                             "\x93"
                                                             "Final\x94 \x96 \x80"
                                                             "5 isn\x92t much")
                                                      << QStringLiteral("“Final” – €5 isn’t much");
  QTest::newRow("notes that mention a PDF header")
      << "notes.md" << QByteArray("# Formats\nA PDF starts with %PDF-1.7 and an RTF with {\\rtf1.\n")
      << QStringLiteral("# Formats\nA PDF starts with %PDF-1.7 and an RTF with {\\rtf1.\n");
  QTest::newRow("no extension") << "Makefile" << QByteArray("all:\n\ttrue\n") << QStringLiteral("all:\n\ttrue\n");
  QTest::newRow("empty file") << "empty.txt" << QByteArray() << QString();
}

void DocumentReaderTest::plainText() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  const QString path = dir.filePath(name);
  Fixtures::writeFile(path, bytes);
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(path)), text);
}

// What pandoc writes from one Markdown text, read back by content and name.
void DocumentReaderTest::documents_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("rename");
  QTest::newRow("ODT") << "story.odt" << QString();
  QTest::newRow("EPUB") << "story.epub" << QString();
  QTest::newRow("HTML") << "story.html" << QString();
  QTest::newRow("Markdown as text") << "story.md" << QString();
  QTest::newRow("ODT without its suffix") << "story.odt"
                                          << "story";
  QTest::newRow("EPUB named .txt") << "story.epub"
                                   << "story.txt";
  QTest::newRow("HTML named .txt") << "story.html"
                                   << "page.txt";
}

void DocumentReaderTest::documents() {
  QFETCH(QString, name);
  QFETCH(QString, rename);
  const QStringList paragraphs{
      QStringLiteral("The lighthouse keeper counted the ships that passed the rocky northern cape every night."),
      QStringLiteral("In the winter of that year the storms grew stronger and the lamp needed constant care."),
      QStringLiteral("A young apprentice arrived from the mainland with letters, tools and a crate of oranges.")};
  const QString markdown = dir.filePath(QStringLiteral("story.md"));
  Fixtures::writeFile(markdown, ("# The Keeper\n\n" + paragraphs.join(QStringLiteral("\n\n")) + u'\n').toUtf8());
  QString path = dir.filePath(name);
  if (name != u"story.md")
    QVERIFY(Fixtures::run(QStringLiteral("pandoc"),
                          {QStringLiteral("--standalone"), QStringLiteral("--metadata"),
                           QStringLiteral("title=The Keeper"), markdown, QStringLiteral("-o"), path}));
  if (!rename.isEmpty()) {
    QVERIFY(QFile::rename(path, dir.filePath(rename)));
    path = dir.filePath(rename);
  }
  const QString text = DocumentReader::read(QUrl::fromLocalFile(path));
  const double recall = Fixtures::recall(text, paragraphs.join(u'\n'));
  QVERIFY2(recall == 1.0, qPrintable(QString::number(recall) + u'\n' + text));
  QVERIFY2(!text.contains(u'<') && !text.contains(QStringLiteral("xml")), qPrintable(text));
}

// OpenDocument's XML as LibreOffice writes it.
void DocumentReaderTest::openDocumentXml_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("text");
  QTest::newRow("paragraphs, spaces, tabs, breaks")
      << "<text:h>Title</text:h><text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d</text:p>"
      << "Title\na   b\tc\nd\n";
  QTest::newRow("note after the body, without its citation")
      << "<text:p>Signed<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
         "<text:note-body><text:p>A disputed date.</text:p></text:note-body></text:note> in spring.</text:p>"
      << "Signed in spring.\n\nA disputed date.\n";
  QTest::newRow("tracked deletion and comment left out")
      << "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion><text:p>ten</text:p>"
         "</text:deletion></text:changed-region></text:tracked-changes><text:p>The price is <text:change "
         "text:change-id=\"c1\"/>twelve<office:annotation><text:p>why?</text:p></office:annotation>.</text:p>"
      << "The price is twelve.\n";
  QTest::newRow("spreadsheet rows and cells")
      << "<table:table><table:table-row><table:table-cell><text:p>Name</text:p></table:table-cell><table:table-cell>"
         "<text:p>Total</text:p></table:table-cell><table:table-cell table:number-columns-repeated=\"1000\"/>"
         "</table:table-row><table:table-row><table:table-cell><text:p>Ann</text:p></table:table-cell>"
         "<table:table-cell><text:p>12</text:p></table:table-cell></table:table-row></table:table>"
      << "Name\tTotal\nAnn\t12\n\n";
  QTest::newRow("slides, without speaker notes")
      << "<draw:page><draw:frame><draw:text-box><text:p>First slide</text:p></draw:text-box></draw:frame>"
         "<presentation:notes><draw:frame><draw:text-box><text:p>Say hello</text:p></draw:text-box></draw:frame>"
         "</presentation:notes></draw:page><draw:page><draw:frame><draw:text-box><text:p>Second slide</text:p>"
         "</draw:text-box></draw:frame></draw:page>"
      << "First slide\n\nSecond slide\n\n";
  QTest::newRow("soft and non-breaking hyphens")
      << QStringLiteral("<text:p>docu\u00ADment is well\u2011known</text:p>") << "document is well-known\n";
}

void DocumentReaderTest::openDocumentXml() {
  QFETCH(QString, body);
  QFETCH(QString, text);
  const QString xml = QStringLiteral(
                          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                          "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\">"
                          "<office:body><office:text>") +
                      body + QStringLiteral("</office:text></office:body></office:document-content>");
  QCOMPARE(DocumentReader::openDocumentText(xml), text);
}

// A flat ODT, its meta data and styles (headers, footers) left out.
void DocumentReaderTest::flatOpenDocument() {
  const QString path = dir.filePath(QStringLiteral("letter.fodt"));
  Fixtures::writeFile(path,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                      "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
                      " <office:meta><meta:title xmlns:meta=\"m\">Meta title</meta:title></office:meta>\n"
                      " <office:master-styles><style:master-page><style:header><text:p>Page header</text:p>"
                      "</style:header></style:master-page></office:master-styles>\n"
                      " <office:body>\n  <office:text>\n   <text:p>Dear committee,</text:p>\n"
                      "   <text:p>the budget was approved.</text:p>\n  </office:text>\n </office:body>\n"
                      "</office:document>\n");
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(path)),
           QStringLiteral("Dear committee,\nthe budget was approved.\n"));
}

// No text and no document we know, whatever the name: never read as text.
void DocumentReaderTest::refused_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QByteArray random(20000, Qt::Uninitialized);
  quint32 seed = 2463534242u;
  for (char& byte : random) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;  // xorshift: the same bytes every run
    byte = char(seed >> 24);
  }
  QTest::newRow("random bytes") << "noise.txt" << random;
  QTest::newRow("random bytes, no name") << "noise" << random;
  QTest::newRow("gzip") << "notes.txt.gz" << QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + random.left(200));
  QTest::newRow("legacy Word (OLE)") << "letter.doc"
                                     << QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + random.left(500);
  QTest::newRow("ELF program") << "tool"
                               << QByteArray(
                                      "\x7f"
                                      "ELF\x02\x01\x01") +
                                      random.left(300);
}

void DocumentReaderTest::refused() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  const QString path = dir.filePath(name);
  Fixtures::writeFile(path, bytes);
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Unsupported file type."));
}

// Text in the legacy encodings of Linux desktops, as iconv writes it.
void DocumentReaderTest::legacyEncodings_data() {
  QTest::addColumn<QString>("encoding");
  QTest::addColumn<QString>("text");
  QTest::newRow("Windows-1252")
      << "WINDOWS-1252"
      << QStringLiteral("“Smart quotes” cost €5 — it’s the owner’s café.\nThe committee’s “final” report.\n");
  QTest::newRow("CP1250") << "CP1250"
                          << QStringLiteral(
                                 "Příliš žluťoučký kůň úpěl ďábelské ódy. Čeština je krásný jazyk, řekl učitel.\n"
                                 "Žádné nové zprávy z úřadu.\n");
  QTest::newRow("ISO-8859-2") << "ISO-8859-2"
                              << QStringLiteral(
                                     "Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm skrzyń fig.\n"
                                     "Łódź jest dużym miastem w środkowej Polsce.\n");
  QTest::newRow("Shift_JIS") << "SHIFT_JIS"
                             << QStringLiteral(
                                    "日本語のテキストです。東京は大きな都市です。今日は良い天気ですね。\n"
                                    "私は毎朝コーヒーを飲みます。\n");
  QTest::newRow("KOI8-R") << "KOI8-R"
                          << QStringLiteral(
                                 "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                 "Москва - столица России.\n");
}

void DocumentReaderTest::legacyEncodings() {
  QFETCH(QString, encoding);
  QFETCH(QString, text);
  const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
  Fixtures::writeFile(utf8, text.toUtf8());
  QByteArray encoded;
  QVERIFY(Fixtures::run(QStringLiteral("iconv"),
                        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding, utf8},
                        QString(), &encoded));
  QVERIFY(!QByteArrayView(encoded).isValidUtf8());
  const QString path = dir.filePath(QStringLiteral("legacy.txt"));
  Fixtures::writeFile(path, encoded);
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(path)), text);
}

void DocumentReaderTest::unreadable_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("message");
  const QString unsupported = QStringLiteral("Unsupported file type.");
  QDir(dir.path()).mkdir(QStringLiteral("folder"));
  QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
  QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
  QFile::link(dir.filePath(QStringLiteral("loop.txt")), dir.filePath(QStringLiteral("loop.txt")));
  QFile::link(dir.filePath(QStringLiteral("loop.png")), dir.filePath(QStringLiteral("loop.png")));
  QTest::newRow("folder") << dir.filePath(QStringLiteral("folder")) << "folder is a folder, not a file.";
  QTest::newRow("folder named like text")
      << dir.filePath(QStringLiteral("folder.txt")) << "folder.txt is a folder, not a file.";
  QTest::newRow("folder named like a PDF")
      << dir.filePath(QStringLiteral("folder.pdf")) << "folder.pdf is a folder, not a file.";
  QTest::newRow("missing file") << dir.filePath(QStringLiteral("missing.txt")) << unsupported;
  QTest::newRow("link to itself") << dir.filePath(QStringLiteral("loop.txt"))
                                  << "loop.txt is a symbolic link that leads back to itself.";
  QTest::newRow("link to itself named like a picture")
      << dir.filePath(QStringLiteral("loop.png")) << "loop.png is a symbolic link that leads back to itself.";
  // Past PATH_MAX: the system refuses the name before looking at any file.
  QTest::newRow("path past PATH_MAX") << dir.filePath(QStringLiteral("a/").repeated(2100) + QStringLiteral("x.txt"))
                                      << "The file's path is too long.";
  // Opens, but every read fails (address 0 is never mapped).
  QTest::newRow("read error") << QStringLiteral("/proc/self/mem") << unsupported;
}

void DocumentReaderTest::unreadable() {
  QFETCH(QString, path);
  QFETCH(QString, message);
  QCOMPARE(Fixtures::errorOf(path), message);
}

void DocumentReaderTest::unreadableWithoutPermission() {
  if (::geteuid() == 0) QSKIP("root reads files without read permission");
  const QString path = dir.filePath(QStringLiteral("secret.txt"));
  Fixtures::writeFile(path, "secret");
  QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Unsupported file type."));
}

void DocumentReaderTest::images_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("words");
  QTest::newRow("PNG") << "sign.png" << QStringLiteral("Quarterly results improved");
  QTest::newRow("upper-case JPG") << "PHOTO.JPG" << QStringLiteral("Meeting moved to Friday");
  QTest::newRow("TIFF") << "scan.tiff" << QStringLiteral("Invoice number seven");
  QTest::newRow("no text") << "blank.png" << QString();
}

void DocumentReaderTest::images() {
  QFETCH(QString, name);
  QFETCH(QString, words);
  const QString path = dir.filePath(name);
  QImage picture(1000, 160, QImage::Format_RGB32);
  picture.fill(Qt::white);
  if (!words.isEmpty()) picture = Fixtures::textPicture(words);
  QVERIFY(picture.save(path, QFileInfo(name).suffix().toUpper().toLatin1().constData()));
  const QString text = DocumentReader::read(QUrl::fromLocalFile(path));
  if (words.isEmpty()) {
    QCOMPARE(text, QString());
  } else {
    QVERIFY2(wordsFound(text, words) >= 3, qPrintable(text));
  }
}

void DocumentReaderTest::brokenImage() {
  const QString path = dir.filePath(QStringLiteral("broken.png"));
  Fixtures::writeFile(path, "\x89PNG not really");
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Could not read the image."));
}

QTEST_MAIN(DocumentReaderTest)
#include "DocumentReaderTest.moc"
