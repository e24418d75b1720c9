#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "Fixtures.h"
#include "core/AppError.h"
#include "sources/DocumentReader.h"
#include "sources/RtfReader.h"

class RtfReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void plainCharacters_data();
  void plainCharacters();
  void deepNestingNeedsNoRecursion();
  void notRichText_data();
  void notRichText();
  void rtfdFolder();
  void rtfdFolderWithoutText();
};

void RtfReaderTest::plainCharacters_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QString>("text");

  QTest::newRow("paragraphs and lines") << QByteArray(R"({\rtf1\ansi One\par Two\line Three})")
                                        << QStringLiteral("One\nTwo\nThree");
  QTest::newRow("source line breaks are not text")
      << QByteArray("{\\rtf1 one\r\ntwo\ntail}") << QStringLiteral("onetwotail");
  QTest::newRow("backslash and line break is a paragraph")
      << QByteArray("{\\rtf1 one\\\ntwo}") << QStringLiteral("one\ntwo");
  QTest::newRow("one delimiting space belongs to the word")
      << QByteArray(R"({\rtf1\b bold\b0  plain})") << QStringLiteral("bold plain");
  QTest::newRow("tables of fonts, colours, styles and info")
      << QByteArray(R"({\rtf1\ansi{\fonttbl{\f0\fswiss Helvetica;}{\f1 Times;}}{\colortbl;\red255\green0\blue0;})"
                    R"({\stylesheet{\s0 Normal;}}{\info{\title Title}{\author Ann}}\f0\cf1 Body})")
      << QStringLiteral("Body");
  QTest::newRow("ignorable destinations") << QByteArray(R"({\rtf1{\*\generator Writer 1.0;}{\*\unknown junk)"
                                                        R"({nested junk}}Text})")
                                          << QStringLiteral("Text");
  QTest::newRow("nested destinations, headers and footers")
      << QByteArray(R"({\rtf1 A{\*\a{\b{\c deep}}more}B{\header H}{\footer F}{\headerl L}{\footerr R}C})")
      << QStringLiteral("ABC");
  QTest::newRow("picture in hexadecimal")
      << QByteArray(R"({\rtf1 Before{\pict\pngblip\picw10 89504e47}After})") << QStringLiteral("BeforeAfter");
  QTest::newRow("picture in binary holding braces")
      << QByteArray(R"({\rtf1 A{\pict\bin4 }}{{}B})") << QStringLiteral("AB");
  QTest::newRow("field result, not its instruction")
      << QByteArray(R"({\rtf1 See {\field{\*\fldinst HYPERLINK "http://x.test"}{\fldrslt the link}}.})")
      << QStringLiteral("See the link.");
  QTest::newRow("footnotes after the body")
      << QByteArray(
             R"({\rtf1 The treaty{\super\chftn}{\*\footnote\pard\plain{\super\chftn} A disputed date.} was signed.)"
             R"(\par It ended the war{\footnote\ftnalt At least on paper.}.})")
      << QStringLiteral("The treaty was signed.\nIt ended the war.\n A disputed date.\nAt least on paper.");
  QTest::newRow("text frame of a shape, without its properties and fallback")
      << QByteArray(R"({\rtf1 Before{\shp{\*\shpinst\shpleft0{\sp{\sn shapeType}{\sv 202}})"
                    R"({\shptxt Framed words\par}}{\shprslt{\*\do\dobxcolumn Framed words}}} after.})")
      << QStringLiteral("BeforeFramed words\n after.");
  QTest::newRow("tracked deletion left out, insertion kept")
      << QByteArray(R"({\rtf1 The price is {\deleted ten}{\revised twelve} euros, {\deleted\u8364?5 }\deleted)"
                    R"( gone\plain kept.})")
      << QStringLiteral("The price is twelve euros, kept.");
  QTest::newRow("non-breaking and soft hyphens")
      << QByteArray(R"({\rtf1 well\_known docu\-ment, re\u173?sent, co\u8209?op})")
      << QStringLiteral("well-known document, resent, co-op");
  QTest::newRow("unicode with one fallback character")
      << QByteArray(R"({\rtf1 caf\u233?s})") << QStringLiteral("cafés");
  QTest::newRow("uc0 has no fallback") << QByteArray(R"({\rtf1\uc0 \u8364 x})") << QStringLiteral("€x");
  QTest::newRow("uc2 skips two code-page bytes")
      << QByteArray(R"({\rtf1\uc2 A\u1046\'c6\'e6B})") << QStringLiteral("AЖB");
  QTest::newRow("uc is scoped to its group")
      << QByteArray(R"({\rtf1{\uc2 \u1046 xy}\u1046 zq})") << QStringLiteral("ЖЖq");
  QTest::newRow("fallback ends at a group") << QByteArray(R"({\rtf1\uc3 \u1046{x}y})") << QStringLiteral("Жxy");
  QTest::newRow("negative values and surrogate pairs")
      << QByteArray(R"({\rtf1 \u-10179?\u-8704?!})") << QStringLiteral("😀!");
  QTest::newRow("lone surrogate replaced") << QByteArray(R"({\rtf1 a\u-10179?b})") << QStringLiteral("a\uFFFDb");
  QTest::newRow("code page 1252 when none is named")
      << QByteArray(R"({\rtf1 \'93quoted\'94 \'80 caf\'e9})") << QStringLiteral("“quoted” € café");
  QTest::newRow("code page 1251") << QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})")
                                  << QStringLiteral("Привет");
  QTest::newRow("double-byte code page 932")
      << QByteArray(R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b})") << QStringLiteral("日本");
  QTest::newRow("raw code-page bytes") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}")
                                       << QStringLiteral("При");
  QTest::newRow("unknown code page reads as 1252") << QByteArray(R"({\rtf1\ansicpg99999 \'e9})") << QStringLiteral("é");
  QTest::newRow("typographic characters")
      << QByteArray(R"({\rtf1 a\tab b\~c\emdash d\endash e\lquote f\rquote g\ldblquote h\rdblquote i\bullet j})")
      << QStringLiteral("a\tb\u00A0c—d–e‘f’g“h”i•j");
  QTest::newRow("escaped symbols") << QByteArray(R"({\rtf1 \{braces\} and \\back\-slash})")
                                   << QStringLiteral("{braces} and \\backslash");
  QTest::newRow("table cells and rows") << QByteArray(R"({\rtf1\trowd a\cell b\cell\row c})")
                                        << QStringLiteral("a\tb\t\nc");
  QTest::newRow("RTFD attachment and its placeholder")
      << QByteArray(R"({\rtf1 A{{\NeXTGraphic pic.png \width100 \height50}\'ac}B})") << QStringLiteral("AB");
  QTest::newRow("text after the document is ignored") << QByteArray(R"({\rtf1 a}junk)") << QStringLiteral("a");
  QTest::newRow("cut-off document keeps its text") << QByteArray(R"({\rtf1 abc{\b def)") << QStringLiteral("abcdef");
  QTest::newRow("cut-off escape") << QByteArray(R"({\rtf1 abc\')") << QStringLiteral("abc");
  QTest::newRow("TextEdit document")
      << QByteArray(
             "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
             "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
             "{\\colortbl;\\red255\\green255\\blue255;}\n"
             "{\\*\\expandedcolortbl;;}\n"
             "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
             "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n\n"
             "\\f0\\fs24 \\cf0 First line \\'96 with a dash\\\nSecond \\uc0\\u8594  arrow}")
      << QStringLiteral("First line – with a dash\nSecond → arrow");
}

void RtfReaderTest::plainCharacters() {
  QFETCH(QByteArray, rtf);
  QFETCH(QString, text);
  QCOMPARE(RtfReader::text(rtf), text);
}

void RtfReaderTest::deepNestingNeedsNoRecursion() {
  const int depth = 200000;
  const QByteArray rtf = "{\\rtf1 " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " end}";
  QCOMPARE(RtfReader::text(rtf), QStringLiteral("deep end"));
  // A destination opened deep inside stays skipped down to its own end.
  const QByteArray skipped = "{\\rtf1 a{\\*\\x" + QByteArray(depth, '{') + "gone" + QByteArray(depth, '}') + "}b}";
  QCOMPARE(RtfReader::text(skipped), QStringLiteral("ab"));
}

void RtfReaderTest::notRichText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("plain text") << QByteArray("Just words in a file named .rtf");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("HTML") << QByteArray("<html><body>{\\rtf1 no}</body></html>");
}

void RtfReaderTest::notRichText() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.rtf"));
  Fixtures::writeFile(path, bytes);
  try {
    DocumentReader::read(QUrl::fromLocalFile(path));
    QFAIL("read without an error");
  } catch (const AppError& error) {
    QCOMPARE(error.message, QStringLiteral("Could not read the rich text file."));
  }
}

void RtfReaderTest::rtfdFolder() {
  QTemporaryDir dir;
  const QString package = dir.filePath(QStringLiteral("Notes.RTFD"));
  QVERIFY(QDir().mkpath(package));
  Fixtures::writeFile(package + QStringLiteral("/TXT.rtf"),
                      "{\\rtf1\\ansi Caption{{\\NeXTGraphic picture.png \\width20}\\'ac}\\par After}");
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QVERIFY(picture.save(package + QStringLiteral("/picture.png")));
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(package)), QStringLiteral("Caption\nAfter"));
  QCOMPARE(DocumentReader::read(QUrl::fromLocalFile(package + u'/')), QStringLiteral("Caption\nAfter"));
}

void RtfReaderTest::rtfdFolderWithoutText() {
  QTemporaryDir dir;
  const QString package = dir.filePath(QStringLiteral("Empty.rtfd"));
  QVERIFY(QDir().mkpath(package));
  QVERIFY_THROWS_EXCEPTION(AppError, DocumentReader::read(QUrl::fromLocalFile(package)));
}

QTEST_GUILESS_MAIN(RtfReaderTest)
#include "RtfReaderTest.moc"
