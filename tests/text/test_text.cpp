// Counts and cuts in user-perceived characters, and the two trims.
#include <QtTest>

#include "core/Text.h"

class TestText : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void counts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::newRow("ascii") << QStringLiteral("abc") << 3;
    QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
    QTest::newRow("CR LF is one") << QStringLiteral("a\r\nb") << 3;
    QTest::newRow("family emoji") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
    QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA") << 1;
    QTest::newRow("Devanagari syllables") << QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947") << 3;
    QTest::newRow("Devanagari beside an astral character") << QStringLiteral("\u0915\u094D\u0937\U0001D400") << 2;
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8") << 1;
    // Past Text::longestCluster code points a cluster is cut as code points.
    QTest::newRow("base and 31 marks") << u'a' + QString(31, QChar(0x0301)) << 1;
    QTest::newRow("base and 5,000 marks") << u'a' + QString(5000, QChar(0x0301)) << 157;
    QTest::newRow("long cluster then a letter") << u'a' + QString(40, QChar(0x0301)) + u'b' << 3;
    // A cluster of astral code points is cut between pairs, never inside one.
    QTest::newRow("astral base and 40 astral marks")
        << QStringLiteral("\U00011000") + QStringLiteral("\U0001D167").repeated(40) << 2;
  }
  void counts() {
    QFETCH(QString, text);
    QFETCH(int, characters);
    QCOMPARE(Text::characterCount(text), characters);
    QCOMPARE(Text::boundaries(text).size() - 1, characters);
    QVERIFY(!Text::longerThan(text, characters));
    QVERIFY(Text::longerThan(text, characters - 1));
  }

  void cutsNeverSplitACharacter() {
    const QString text = QStringLiteral("\u0915\u094D\u0937\U0001D400e\u0301\U0001F468\u200D\U0001F469x");
    for (int n = 0; n <= 6; ++n) {
      const QString head = Text::leftCharacters(text, n);
      QCOMPARE(Text::characterCount(head), std::min<qsizetype>(n, Text::characterCount(text)));
      QVERIFY(text.startsWith(head));
      if (!head.isEmpty()) QVERIFY(!head.back().isHighSurrogate());
    }
    QCOMPARE(Text::leftCharacters(text, 100), text);
    // A cluster cut as code points is cut between surrogate pairs.
    const QString marks = QStringLiteral("\U00011000") + QStringLiteral("\U0001D167").repeated(40);
    const QString first = Text::leftCharacters(marks, 1);
    QCOMPARE(first.size(), 64);
    QVERIFY(first.back().isLowSurrogate());
  }

  void trims() {
    QCOMPARE(Text::trimmed(QStringLiteral("\u2028\u00A0 \t\n a b \r\n\u3000")), QStringLiteral("a b"));
    QCOMPARE(Text::trimmedBlanks(QStringLiteral("\u00A0\t a b \t\u2003")), QStringLiteral("a b"));
    QCOMPARE(Text::trimmedBlanks(QStringLiteral("\n a \n")), QStringLiteral("\n a \n"));
  }
};

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
