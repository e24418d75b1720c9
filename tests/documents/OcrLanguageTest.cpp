#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "Fixtures.h"
#include "sources/OCR.h"

namespace {

// Each thread keeps its own recogniser, made with the languages of the moment: a
// fresh thread reads with the environment the test has just set.
QString recognizeOnNewThread(const QImage& picture) {
  QString text;
  std::thread([&] { text = OCR::recognize(picture); }).join();
  return text;
}

void setLocale(const QByteArray& language, const QByteArray& all, const QByteArray& messages, const QByteArray& lang) {
  const auto set = [](const char* name, const QByteArray& value) {
    if (value.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, value);
  };
  set("LANGUAGE", language);
  set("LC_ALL", all);
  set("LC_MESSAGES", messages);
  set("LANG", lang);
}

}  // namespace

// Text recognition in the languages of the desktop.
class OcrLanguageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void desktopLanguages_data();
  void desktopLanguages();
  void scansInTheirLanguage_data();
  void scansInTheirLanguage();
  void missingDataIsNamedOnce();
  void cleanup() { setLocale({}, {}, {}, {}); }
};

void OcrLanguageTest::desktopLanguages_data() {
  QTest::addColumn<QByteArray>("language");
  QTest::addColumn<QByteArray>("all");
  QTest::addColumn<QByteArray>("messages");
  QTest::addColumn<QByteArray>("lang");
  QTest::addColumn<QStringList>("codes");
  QTest::newRow("LANG") << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8")
                        << QStringList{"deu"};
  QTest::newRow("LANGUAGE in its order, then the locale")
      << QByteArray("cs:de_AT:en") << QByteArray() << QByteArray() << QByteArray("fr_FR.UTF-8")
      << QStringList{"ces", "deu", "eng", "fra"};
  QTest::newRow("LC_ALL over LC_MESSAGES over LANG")
      << QByteArray() << QByteArray("el_GR.UTF-8") << QByteArray("ja_JP.UTF-8") << QByteArray("de_DE.UTF-8")
      << QStringList{"ell"};
  QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8")
                                         << QByteArray("de_DE.UTF-8") << QStringList{"jpn"};
  QTest::newRow("LANGUAGE ignored beside the C locale")
      << QByteArray("de") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << QStringList{};
  QTest::newRow("Chinese by its country")
      << QByteArray() << QByteArray() << QByteArray() << QByteArray("zh_TW.UTF-8") << QStringList{"chi_tra"};
  QTest::newRow("modifier and unknown language") << QByteArray("xx:sr@latin") << QByteArray() << QByteArray()
                                                 << QByteArray("de_DE@euro") << QStringList{"srp", "deu"};
  QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QStringList{};
}

void OcrLanguageTest::desktopLanguages() {
  QFETCH(QByteArray, language);
  QFETCH(QByteArray, all);
  QFETCH(QByteArray, messages);
  QFETCH(QByteArray, lang);
  QFETCH(QStringList, codes);
  setLocale(language, all, messages, lang);
  QCOMPARE(OCR::desktopLanguages(), codes);
}

// A scan in German or Czech: its accented words come back with their data installed
// (tesseract-ocr-deu, tesseract-ocr-ces), and English beside them still reads.
void OcrLanguageTest::scansInTheirLanguage_data() {
  QTest::addColumn<QByteArray>("lang");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("German") << QByteArray("de_DE.UTF-8")
                          << QStringList{QStringLiteral("Die Größe der Häuser überrascht die Bürger."),
                                         QStringLiteral("Müller fährt über die Brücke nach Köln."),
                                         QStringLiteral("Schöne Grüße aus München und Düsseldorf.")};
  QTest::newRow("Czech") << QByteArray("cs_CZ.UTF-8")
                         << QStringList{QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy."),
                                        QStringLiteral("Na řece plují lodě se zvířaty a dřevem."),
                                        QStringLiteral("Čeština je krásný jazyk, řekl učitel.")};
}

void OcrLanguageTest::scansInTheirLanguage() {
  QFETCH(QByteArray, lang);
  QFETCH(QStringList, lines);
  setLocale({}, {}, {}, lang);
  const QString text = recognizeOnNewThread(Fixtures::linesPicture(lines, 1300));
  const double recall = Fixtures::recall(text, lines.join(u' '), false);
  QVERIFY2(recall >= 0.95, qPrintable(QString::number(recall) + u'\n' + text));
  QCOMPARE(OCR::takeLanguageHint(), QString());
}

// With only the English data to hand, a German desktop's first recognition says which
// package adds German, once, and still reads what it can.
void OcrLanguageTest::missingDataIsNamedOnce() {
  const QString english = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
  QVERIFY(QFile::exists(english));
  QTemporaryDir data;
  QVERIFY(QFile::link(english, data.filePath(QStringLiteral("eng.traineddata"))));
  qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
  setLocale({}, {}, {}, "de_DE.UTF-8");
  const QString text = recognizeOnNewThread(Fixtures::textPicture(QStringLiteral("Meeting moved to Friday")));
  qunsetenv("TESSDATA_PREFIX");
  QVERIFY2(Fixtures::recall(text, QStringLiteral("Meeting moved to Friday"), false) >= 0.75, qPrintable(text));
  QCOMPARE(OCR::takeLanguageHint(),
           QStringLiteral("Install tesseract-ocr-deu so that text recognition reads your language too."));
  qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
  recognizeOnNewThread(Fixtures::textPicture(QStringLiteral("Meeting moved to Friday")));
  qunsetenv("TESSDATA_PREFIX");
  QCOMPARE(OCR::takeLanguageHint(), QString());
}

QTEST_MAIN(OcrLanguageTest)
#include "OcrLanguageTest.moc"
