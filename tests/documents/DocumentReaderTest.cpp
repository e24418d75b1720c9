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
  QTest::newRow("HTML keeps its markup") << "page.html" << QByteArray("<p>Hi &amp; bye</p>")
                                         << QStringLiteral("<p>Hi &amp; bye</p>");
  QTest::newRow("legacy Word as Latin-1")
      << "letter.doc" << QByteArray("\xd0\xcf\x11\xe0 Dear", 9) << QStringLiteral("ÐÏ\u0011à Dear");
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

void DocumentReaderTest::unreadable_data() {
  QTest::addColumn<QString>("path");
  QDir(dir.path()).mkdir(QStringLiteral("folder"));
  QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
  QFile::link(dir.filePath(QStringLiteral("loop.txt")), dir.filePath(QStringLiteral("loop.txt")));
  QTest::newRow("folder") << dir.filePath(QStringLiteral("folder"));
  QTest::newRow("folder named like text") << dir.filePath(QStringLiteral("folder.txt"));
  QTest::newRow("missing file") << dir.filePath(QStringLiteral("missing.txt"));
  QTest::newRow("link to itself") << dir.filePath(QStringLiteral("loop.txt"));
  // Opens, but every read fails (address 0 is never mapped).
  QTest::newRow("read error") << QStringLiteral("/proc/self/mem");
}

void DocumentReaderTest::unreadable() {
  QFETCH(QString, path);
  QCOMPARE(Fixtures::errorOf(path), QStringLiteral("Unsupported file type."));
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
