#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "Fixtures.h"
#include "sources/OCR.h"
#include "sources/OcrLanguages.h"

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

// A data folder holding only English and the orientation and script detection.
bool englishOnly(const QTemporaryDir& data) {
  const QString installed = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/");
  for (const QString& name : {QStringLiteral("eng.traineddata"), QStringLiteral("osd.traineddata")})
    if (!QFile::link(installed + name, data.filePath(name))) return false;
  return true;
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
  void scriptLanguages_data();
  void scriptLanguages();
  void otherScripts_data();
  void otherScripts();
  void turnedScans_data();
  void turnedScans();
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

// A scan in German, Czech or French: its accented words come back with their data
// installed (tesseract-ocr-deu, …), where English data alone misses them.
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
  QTest::newRow("French") << QByteArray("fr_FR.UTF-8")
                          << QStringList{QStringLiteral("L'été dernier, nous sommes allés à la forêt."),
                                         QStringLiteral("Le garçon a reçu une lettre très élégante."),
                                         QStringLiteral("Où est la bibliothèque? Voilà, à côté du théâtre.")};
}

void OcrLanguageTest::scansInTheirLanguage() {
  QFETCH(QByteArray, lang);
  QFETCH(QStringList, lines);
  const QImage scan = Fixtures::linesPicture(lines, 1300);
  const QString source = lines.join(u' ');
  setLocale({}, {}, {}, lang);
  const QString text = recognizeOnNewThread(scan);
  QCOMPARE(OCR::takeLanguageHint(), QString());
  setLocale({}, {}, {}, "C.UTF-8");
  const double recall = Fixtures::recall(text, source, false);
  const double englishAlone = Fixtures::recall(recognizeOnNewThread(scan), source, false);
  qInfo("%s scan on a %s desktop: recall %.2f with English data alone, %.2f with its own", QTest::currentDataTag(),
        QTest::currentDataTag(), englishAlone, recall);
  QVERIFY2(recall >= 0.95, qPrintable(QString::number(recall) + u'\n' + text));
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

// The languages a detected script adds to the desktop's, given the data installed.
void OcrLanguageTest::scriptLanguages_data() {
  QTest::addColumn<QByteArray>("lang");
  QTest::addColumn<QStringList>("installed");
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("languages");
  QTest::addColumn<QString>("hint");
  const QStringList english{"eng"};
  QTest::newRow("Latin adds nothing") << QByteArray("de_DE.UTF-8") << QStringList{"eng", "deu", "ell"} << "Latin"
                                      << "deu+eng" << QString();
  QTest::newRow("Greek first, then the desktop's")
      << QByteArray("de_DE.UTF-8") << QStringList{"eng", "deu", "ell"} << "Greek"
      << "ell+deu+eng" << QString();
  QTest::newRow("Cyrillic read by the desktop's Ukrainian")
      << QByteArray("uk_UA.UTF-8") << QStringList{"eng", "rus", "ukr"} << "Cyrillic"
      << "ukr+eng" << QString();
  QTest::newRow("Cyrillic on an English desktop")
      << QByteArray("en_US.UTF-8") << QStringList{"eng", "rus"} << "Cyrillic"
      << "rus+eng" << QString();
  QTest::newRow("Han with traditional Chinese alone")
      << QByteArray("en_US.UTF-8") << QStringList{"eng", "chi_tra"} << "Han"
      << "chi_tra+eng" << QString();
  QTest::newRow("Arabic missing") << QByteArray("en_US.UTF-8") << english << "Arabic"
                                  << "eng"
                                  << "Install tesseract-ocr-ara so that text recognition reads Arabic text.";
  QTest::newRow("Korean desktop without its data: one hint")
      << QByteArray("ko_KR.UTF-8") << english << "Korean"
      << "eng"
      << "Install tesseract-ocr-kor so that text recognition reads your language too.";
}

void OcrLanguageTest::scriptLanguages() {
  QFETCH(QByteArray, lang);
  QFETCH(QStringList, installed);
  QFETCH(QString, script);
  QFETCH(QString, languages);
  QFETCH(QString, hint);
  setLocale({}, {}, {}, lang);
  OCR::takeLanguageHint();
  std::set<std::string> data;
  for (const QString& code : installed) data.insert(code.toStdString());
  QCOMPARE(QString::fromStdString(OcrLanguages::choose(data, script)), languages);
  QCOMPARE(OCR::takeLanguageHint(), hint);
}

// A scan in a script the desktop's languages do not cover, on an English desktop: the
// detection of its script picks its data when installed; with English alone, the first
// recognition names the package to install, once, and still gives what it read.
void OcrLanguageTest::otherScripts_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("family");
  QTest::addColumn<bool>("spaced");  // words between spaces, else recall by letters
  QTest::addColumn<double>("least");
  QTest::addColumn<QString>("hint");
  QTest::newRow("Greek") << QStringList{QStringLiteral("Η γρήγορη καφέ αλεπού πηδά πάνω από το σκυλί."),
                                        QStringLiteral("Σήμερα ο καιρός είναι καλός στην Αθήνα."),
                                        QStringLiteral("Οι μαθητές διαβάζουν βιβλία στη βιβλιοθήκη."),
                                        QStringLiteral("Το πλοίο φεύγει από τον Πειραιά το πρωί.")}
                         << QStringLiteral("DejaVu Sans") << true << 0.95
                         << QStringLiteral("Install tesseract-ocr-ell so that text recognition reads Greek text.");
  QTest::newRow("Japanese") << QStringList{QStringLiteral("今日は天気がとても良いので、公園へ散歩に行きました。"),
                                           QStringLiteral("私たちは駅の近くの店で新しい本を買いました。"),
                                           QStringLiteral("東京の電車はいつも時間どおりに来ます。"),
                                           QStringLiteral("会議は来週の金曜日の午後三時に始まります。")}
                            << QStringLiteral("IPAexGothic") << false << 0.95
                            << QStringLiteral(
                                   "Install tesseract-ocr-jpn so that text recognition reads Japanese text.");
}

void OcrLanguageTest::otherScripts() {
  QFETCH(QStringList, lines);
  QFETCH(QString, family);
  QFETCH(bool, spaced);
  QFETCH(double, least);
  QFETCH(QString, hint);
  const QImage scan = Fixtures::linesPicture(lines, 1300, family);
  const QString source = lines.join(u'\n');
  const auto recall = [&](const QString& text) {
    return spaced ? Fixtures::recall(text, source) : Fixtures::characterRecall(text, source);
  };
  setLocale({}, {}, {}, "en_US.UTF-8");
  OCR::takeLanguageHint();

  QTemporaryDir data;
  QVERIFY(englishOnly(data));
  qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
  const QString englishText = recognizeOnNewThread(scan);
  const QString firstHint = OCR::takeLanguageHint();
  recognizeOnNewThread(scan);
  const QString secondHint = OCR::takeLanguageHint();
  qunsetenv("TESSDATA_PREFIX");
  QCOMPARE(firstHint, hint);
  QCOMPARE(secondHint, QString());

  const QString text = recognizeOnNewThread(scan);
  const double withData = recall(text), englishAlone = recall(englishText);
  qInfo("%s scan on an English desktop: recall %.2f with English data alone, %.2f with its own",
        QTest::currentDataTag(), englishAlone, withData);
  QVERIFY2(withData >= least, qPrintable(QString::number(withData) + u'\n' + text));
  QVERIFY2(withData > englishAlone, qPrintable(englishText));
  QCOMPARE(OCR::takeLanguageHint(), QString());
}

// A page scanned on its side or upside down reads as if it were upright.
void OcrLanguageTest::turnedScans_data() {
  QTest::addColumn<int>("clockwise");
  QTest::addColumn<QString>("family");
  QTest::addColumn<QStringList>("lines");
  const QStringList english{QStringLiteral("The committee met on Tuesday to review the budget."),
                            QStringLiteral("Several members asked for a clearer schedule of payments."),
                            QStringLiteral("The chair promised a revised plan before the next meeting."),
                            QStringLiteral("Minutes will be sent to every department by Friday.")};
  for (int clockwise : {0, 90, 180, 270})
    QTest::addRow("English, %d degrees", clockwise) << clockwise << QStringLiteral("DejaVu Sans") << english;
  QTest::newRow("Greek, 180 degrees") << 180 << QStringLiteral("DejaVu Sans")
                                      << QStringList{QStringLiteral("Σήμερα ο καιρός είναι καλός στην Αθήνα."),
                                                     QStringLiteral("Οι μαθητές διαβάζουν βιβλία στη βιβλιοθήκη."),
                                                     QStringLiteral("Το πλοίο φεύγει από τον Πειραιά το πρωί.")};
}

void OcrLanguageTest::turnedScans() {
  QFETCH(int, clockwise);
  QFETCH(QString, family);
  QFETCH(QStringList, lines);
  setLocale({}, {}, {}, "en_US.UTF-8");
  const QImage scan = Fixtures::linesPicture(lines, 1300, family).transformed(QTransform().rotate(clockwise));
  const QString text = recognizeOnNewThread(scan);
  const double recall = Fixtures::recall(text, lines.join(u'\n'));
  QVERIFY2(recall >= 0.95, qPrintable(QString::number(recall) + u'\n' + text));
}

QTEST_MAIN(OcrLanguageTest)
#include "OcrLanguageTest.moc"
