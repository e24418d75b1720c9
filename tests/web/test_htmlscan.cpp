// The fast scans against the patterns themselves, run by the regular-expression
// engine: the same character classes, and the same result for every step on
// many generated pages.
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include "ReferencePatterns.h"
#include "sources/HTMLScan.h"
#include "sources/HTMLText.h"

namespace {

QString fromCodePoint(char32_t c) { return QString::fromUcs4(&c, 1); }

// Every code point the engine's pattern matches, found in one pass over a text
// holding each code point once (surrogates excluded, as they are no characters).
QSet<char32_t> matchedCodePoints(const QString& source, char32_t last) {
  QString all;
  for (char32_t c = 0; c <= last; ++c)
    if (c < 0xD800 || c > 0xDFFF) all += fromCodePoint(c);
  QSet<char32_t> matched;
  auto it = Reference::pattern(source).globalMatch(all);
  while (it.hasNext()) matched.insert(it.next().captured().toUcs4().value(0));
  return matched;
}

// Pieces that put tags, entities and odd characters next to each other in many ways.
const QStringList pieces = {
    "<",
    ">",
    "/",
    "</",
    "<!--",
    "-->",
    "-",
    "!",
    " ",
    "  ",
    "\n",
    "\t",
    "x",
    "é",
    "\u017F",
    "\u212A",
    "_",
    "1",
    "a",
    "script",
    "SCRIPT",
    "\u017Fcript",
    "style",
    "nav",
    "navx",
    "header",
    "footer",
    "aside",
    "form",
    "iframe",
    "button",
    "noscript",
    "svg",
    "article",
    "ARTICLE",
    "main",
    "body",
    "title",
    "TITLE",
    "p",
    "P",
    "h2",
    "H7",
    "li",
    "div",
    "tr",
    "blockquote",
    "bloc\u212Aquote",
    "section",
    "br",
    "BR",
    "/>",
    "&#",
    "&#x",
    "&#X",
    "41",
    "2014",
    "D800",
    "12ab",
    ";",
    "&amp;",
    "&lt;",
    "&nbsp;",
    "&mdash;",
    "e\u0301",
    "\U0001F600",
    "\u00A0",
    "\u2028",
    "<title>",
    "</title>",
    "<script>",
    "</script>",
    "<style type=x>",
    "</style>",
    "<nav>",
    "</nav>",
    "<article>",
    "</article>",
    "<main>",
    "</main>",
    "<body>",
    "</body>",
    "<!-- ",
    " -->",
    "<br>",
    "<br />",
    "<BR/>",
    "</p>",
    "</H2>",
    "</li>",
    "<header class=\"h\">",
    "</header>",
    "<p>",
    "abcdefghijklmnopqrstuvwxyz0123",
    "abcdefghijklmnopqrstuvwxyz012",
    QString(120, u'w'),
};

QString generatedPage(QRandomGenerator& random) {
  QString page;
  const int count = random.bounded(60);
  for (int i = 0; i < count; ++i) page += pieces[random.bounded(int(pieces.size()))];
  return page;
}

QString bodiesText(const QList<HTMLScan::Span>& spans, const QString& text) {
  QStringList out;
  for (const auto& s : spans) out.append(text.mid(s.begin, s.end - s.begin));
  return out.join(u'|');
}

}  // namespace

class TestHTMLScan : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void caseFoldingOfTagLetters() {
    QString units;
    for (char32_t c = 0; c <= 0xFFFF; ++c)
      if (c < 0xD800 || c > 0xDFFF) units += QChar(char16_t(c));
    const QString patternChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    for (QChar pc : patternChars) {
      QSet<char16_t> matched;
      auto it = Reference::pattern(QString(pc)).globalMatch(units);
      while (it.hasNext()) matched.insert(it.next().captured().at(0).unicode());
      for (QChar u : units)
        if (HTMLScan::foldEquals(u.unicode(), pc.unicode()) != matched.contains(u.unicode()))
          QFAIL(qPrintable(QStringLiteral("pattern %1, text U+%2").arg(pc).arg(u.unicode(), 4, 16, QChar(u'0'))));
    }
  }

  void wordAndSpaceCharacters() {
    // A word character is a letter, a number or the underscore: \w of Debian 12's PCRE2.
    // Debian 13's (10.43 and later) also counts combining marks and connector
    // punctuation, so the class is spelled out: the reader means the same on both.
    const QSet<char32_t> words = matchedCodePoints(QStringLiteral("[\\p{L}\\p{N}_]"), 0x10FFFF);
    const QSet<char32_t> spaces = matchedCodePoints(QStringLiteral("\\s"), 0x10FFFF);
    QVERIFY(words.contains(U'é') && words.contains(U'_') && !words.contains(U'-'));
    QVERIFY(spaces.contains(U'\u2028') && spaces.contains(U'\u00A0'));
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      // The reader knows the characters of Qt's Unicode version; PCRE2's may be newer
      // (Debian 13's names letters that its Qt 6.8 has not assigned yet).
      if (QChar::unicodeVersion(c) == QChar::Unicode_Unassigned) continue;
      if (HTMLScan::isWordChar(c) != words.contains(c))
        QFAIL(qPrintable(QStringLiteral("\\w U+%1").arg(uint(c), 4, 16)));
      if (HTMLScan::isSpace(c) != spaces.contains(c)) QFAIL(qPrintable(QStringLiteral("\\s U+%1").arg(uint(c), 4, 16)));
    }
  }

  // The count that skips the boundary finder over ASCII agrees with it. Qt's
  // finder is not consistent where an extending character follows a control
  // character (CR LF may split, a CR may join the character after it, depending
  // on what came before), nor anywhere in a text with Indic script (it splits
  // surrogate pairs there); such texts are left out.
  void characterCountMatchesTheBoundaryFinder() {
    const auto qtSplitsCrLf = [](const QString& t) {
      for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        const QChar next = t[i + 1];
        if (t[i].category() == QChar::Other_Control &&
            (next.category() == QChar::Mark_NonSpacing || next.category() == QChar::Mark_Enclosing ||
             next.category() == QChar::Mark_SpacingCombining || next == u'\u200D' || next == u'\uFE0F'))
          return true;
      }
      return false;
    };
    const QStringList parts = {"a",
                               " ",
                               "\r",
                               "\n",
                               "\r\n",
                               "\t",
                               "e\u0301",
                               "\u0301",
                               "\u200D",
                               "\U0001F469",
                               "\U0001F1E9",
                               "\U0001F1EA",
                               "\uAC00",
                               "\u1100\u1161",
                               "\uFE0F",
                               "x\u0308\u0308",
                               "\u00E9",
                               QString(QChar(0xD800)),
                               QString(QChar(0xDC00))};
    QRandomGenerator random(99);
    for (int round = 0; round < 20000; ++round) {
      QString text;
      const int count = random.bounded(12);
      for (int i = 0; i < count; ++i) text += parts[random.bounded(int(parts.size()))];
      if (qtSplitsCrLf(text)) continue;
      if (HTMLScan::characterCount(text) != Text::characterCount(text))
        QFAIL(qPrintable(QStringLiteral("%1: %2 against %3")
                             .arg(QString::fromLatin1(text.toUtf8().toHex(' ')))
                             .arg(HTMLScan::characterCount(text))
                             .arg(Text::characterCount(text))));
    }
  }

  // Each step, and the whole reader, on thousands of generated pages.
  void stepsMatchThePatterns() {
    QRandomGenerator random(20240611);
    for (int round = 0; round < 4000; ++round) {
      const QString page = generatedPage(random);
      const auto context = [&] { return (QStringLiteral("page: ") + page).toUtf8(); };
      QCOMPARE_EQ(HTMLScan::removeComments(page), *Reference::removeComments(page));
      const auto span = HTMLScan::titleSpan(page);
      const QString title = span ? page.mid(span->begin, span->end - span->begin) : QString();
      if (title != *Reference::title(page)) QFAIL(context().constData());
      for (const char* kind : {"script", "style", "nav", "header", "article", "main", "body"}) {
        const QString name = QString::fromLatin1(kind);
        if (HTMLScan::removeElements(page, name) != *Reference::removeElements(page, name))
          QFAIL(context().constData());
        if (bodiesText(HTMLScan::elementBodies(page, name), page) != Reference::elementBodies(page, name)->join(u'|'))
          QFAIL(context().constData());
      }
      if (HTMLScan::breakAtBlockEnds(page) != *Reference::breakAtBlockEnds(page)) QFAIL(context().constData());
      if (HTMLScan::breakAtBr(page) != *Reference::breakAtBr(page)) QFAIL(context().constData());
      if (HTMLScan::removeTags(page) != *Reference::removeTags(page)) QFAIL(context().constData());
      if (HTMLText::decodeEntities(page) != *Reference::decodeEntities(page)) QFAIL(context().constData());
      if (HTMLText::readerText(page) != *Reference::readerText(page)) QFAIL(context().constData());
    }
  }
};

QTEST_GUILESS_MAIN(TestHTMLScan)
#include "test_htmlscan.moc"
