// What the reader keeps of a page: the tables of cases that catch faults in
// each step, failures of the engine, and real manuals installed on the system.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "ReferencePatterns.h"
#include "core/Text.h"
#include "sources/HTMLText.h"

namespace {

// A line of exactly `count` characters that says which one it is.
QString line(const QString& tag, int count) {
  QString text = tag + u' ';
  while (text.size() < count) text += u"lorem ipsum dolor sit amet "_qs;
  return text.left(count).trimmed().leftJustified(count, u'x');
}

QString longLine(const QString& tag) { return line(tag, 60); }

// Exactly `count` characters: lines of 60, then blanks.
QString innerOf(const QString& tag, int count) {
  QString text;
  int n = 0;
  while (text.size() + 61 <= count) text += longLine(tag + QString::number(n++)) + u'\n';
  return text + QString(count - text.size(), u' ');
}

QString paragraphs(const QStringList& lines) {
  QString html;
  for (const QString& l : lines) html += QStringLiteral("<p>") + l + QStringLiteral("</p>\n");
  return html;
}

}  // namespace

class TestHTMLText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readerText_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    const QString a = longLine("alpha"), b = longLine("bravo"), c = longLine("charlie");

    QTest::newRow("title with an ampersand, no-break spaces")
        << QStringLiteral(
               "<html><head><title>  Fish &amp; Chips\n</title></head>\n<body><p>Cod&nbsp;and&nbsp;"
               "chips with salt and vinegar today</p></body></html>")
        << QStringLiteral("Fish & Chips\n\nCod and chips with salt and vinegar today");
    QTest::newRow("title keeps its tags") << QStringLiteral("<title>A <b>bold</b> title</title>\n<p>%1</p>").arg(a)
                                          << QStringLiteral("A <b>bold</b> title\n\n%1").arg(a);
    QTest::newRow("no title") << QStringLiteral("<p>%1</p><p>%2</p>").arg(a, b) << a + u"\n\n" + b;
    QTest::newRow("nothing readable, title only")
        << QStringLiteral("<title>Only a title</title><p>short</p>") << QStringLiteral("Only a title\n\n");
    QTest::newRow("empty page") << QString() << QString();

    // Furniture goes before the content is chosen.
    QTest::newRow("long header and footer are never the content")
        << QStringLiteral(
               "<body><header><article>%1</article></header>\n<main>%2</main>\n"
               "<footer><article>%3</article></footer></body>")
               .arg(innerOf("header", 600), paragraphs({a, b, c, innerOf("main", 300)}), innerOf("footer", 700))
        << QStringList{a, b, c}.join(u"\n\n") + u"\n\n" + longLine("main0") + u"\n\n" + longLine("main1") + u"\n\n" +
               longLine("main2") + u"\n\n" + longLine("main3");
    QTest::newRow("scripts, styles, navigation, forms removed")
        << QStringLiteral(
               "<script>var s = '%1';</script><style>p { content: '%1' }</style><nav>%1</nav>"
               "<aside>%1</aside><form>%1<button>%1</button></form><noscript>%1</noscript>"
               "<svg><text>%1</text></svg><iframe>%1</iframe><p>%2</p>")
               .arg(c, a)
        << a;
    QTest::newRow("a kind's name must end at a word boundary")
        << QStringLiteral("<navigation>%1</navigation>\n<nav-bar>%2</nav>\n<Script_x>%3</script>").arg(a, b, c)
        << a + u"\n\n" + c;
    QTest::newRow("unclosed script stays") << QStringLiteral("<script>var note = '%1';\n<p>%2</p>").arg(a, b)
                                           << QStringLiteral("var note = '%1';\n\n%2").arg(a, b);
    QTest::newRow("upper-case and long-s tags")
        << QStringLiteral("<SCRIPT>%1</Script><\u017Fcript>%2</script>%3").arg(a, b, c) << c;
    QTest::newRow("one removal can form the next kind's element")
        << QStringLiteral("<sty<script>x</script>le>%1</style>%2").arg(a, b) << b;
    QTest::newRow("comments removed, even around markup; an unclosed one stays")
        << QStringLiteral("<!-- <article>%1</article> -->%2<!---->\n<!-- unclosed %3").arg(innerOf("c", 500), a, c)
        << a + u"\n\n<!-- unclosed " + c;

    // The content block.
    QTest::newRow("no content block: the whole document, title twice")
        << QStringLiteral("<html><head><title>A title long enough to be a line</title></head>\n<body><p>%1</p>").arg(a)
        << QStringLiteral("A title long enough to be a line\n\nA title long enough to be a line\n\n%1").arg(a);
    QTest::newRow("article of 400 is passed over for body")
        << QStringLiteral("<body><article>%1</article>\n<p>%2</p></body>").arg(innerOf("art", 400), a)
        << longLine("art0") + u"\n\n" + longLine("art1") + u"\n\n" + longLine("art2") + u"\n\n" + longLine("art3") +
               u"\n\n" + longLine("art4") + u"\n\n" + longLine("art5") + u"\n\n" + a;
    QTest::newRow("article of 401 is the content")
        << QStringLiteral("<body><article>%1</article>\n<p>%2</p></body>").arg(innerOf("art", 401), a)
        << longLine("art0") + u"\n\n" + longLine("art1") + u"\n\n" + longLine("art2") + u"\n\n" + longLine("art3") +
               u"\n\n" + longLine("art4") + u"\n\n" + longLine("art5");

    // Line breaks.
    for (const char* form : {"<br>", "<BR>", "<br/>", "<br />", "<Br  />", "<bR\t/>", "<br\n>"})
      QTest::newRow(qPrintable(QStringLiteral("break %1")
                                   .arg(QString::fromLatin1(form).replace(u'\n', u"\\n"_qs).replace(u'\t', u"\\t"_qs))))
          << QStringLiteral("<p>%1%2%3</p>").arg(a, QString::fromLatin1(form), b) << a + u"\n\n" + b;
    for (const char* form : {"<br/ >", "<brx>", "<b r>"})
      QTest::newRow(qPrintable(QStringLiteral("not a break %1").arg(QString::fromLatin1(form))))
          << QStringLiteral("<p>%1%2%3</p>").arg(a, QString::fromLatin1(form), b) << a + b;
    for (const char* end : {"</P>", "</H2>", "</h6>", "</LI>", "</Div>", "</TR>", "</BLOCKQUOTE>", "</Section>"})
      QTest::newRow(qPrintable(QStringLiteral("block end %1").arg(QString::fromLatin1(end))))
          << a + QString::fromLatin1(end) + b << a + u"\n\n" + b;
    for (const char* end : {"</h7>", "</span>", "</p >", "</ul>"})
      QTest::newRow(qPrintable(QStringLiteral("not a block end %1").arg(QString::fromLatin1(end))))
          << a + QString::fromLatin1(end) + b << a + b;

    // Short lines.
    QTest::newRow("30 characters kept, 29 dropped")
        << QStringLiteral("<p>\t  %1  </p><p>%2</p>").arg(line("thirty", 30), line("twentynine", 29))
        << line("thirty", 30);
    QTest::newRow("characters, not code units")
        << QStringLiteral("<p>%1</p><p>%2</p>")
               .arg(QString(u"e\u0301"_qs).repeated(30), QString(u"\U0001F600"_qs).repeated(29))
        << QString(u"e\u0301"_qs).repeated(30);
    QTest::newRow("entities decoded after tags are gone")
        << QStringLiteral("<p>&lt;b&gt;not bold&lt;/b&gt; is shown as text &#8212; &#x2014; &mdash; &hellip;</p>")
        << QStringLiteral("<b>not bold</b> is shown as text \u2014 \u2014 \u2014 \u2026");
  }
  void readerText() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HTMLText::readerText(html), expected);
  }

  void largestMatch_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");  // null for none
    const QString x400 = innerOf("x", 400), x401 = innerOf("x", 401);
    QTest::newRow("none") << QStringLiteral("<p>text</p>") << "article" << QString();
    QTest::newRow("400 characters") << QStringLiteral("<article>%1</article>").arg(x400) << "article" << QString();
    QTest::newRow("401 characters") << QStringLiteral("<article>%1</article>").arg(x401) << "article" << x401;
    QTest::newRow("401 code units, 400 characters")
        << QStringLiteral("<article>%1\u0301</article>").arg(x400) << "article" << QString();
    QTest::newRow("inner markup counts") << QStringLiteral("<main class=\"m\"><b>%1</b></main>").arg(innerOf("x", 394))
                                         << "main" << QStringLiteral("<b>%1</b>").arg(innerOf("x", 394));
    QTest::newRow("equal lengths: the first")
        << QStringLiteral("<article>%1</article><article>%2</article>").arg(innerOf("a", 450), innerOf("b", 450))
        << "article" << innerOf("a", 450);
    QTest::newRow("the longest")
        << QStringLiteral("<article>%1</article><article>%2</article>").arg(innerOf("a", 450), innerOf("b", 451))
        << "article" << innerOf("b", 451);
    QTest::newRow("nested: up to the inner closing tag")
        << QStringLiteral("<article id=o>%1<article>%2</article>%3</article>")
               .arg(innerOf("a", 300), innerOf("b", 200), innerOf("c", 300))
        << "article" << innerOf("a", 300) + u"<article>" + innerOf("b", 200);
    QTest::newRow("case-insensitive") << QStringLiteral("<ARTICLE>%1</Article>").arg(x401) << "article" << x401;
    QTest::newRow("longer element names are not it")
        << QStringLiteral("<articles>%1</article>").arg(x401) << "article" << QString();
    QTest::newRow("unclosed") << QStringLiteral("<article>%1").arg(x401) << "article" << QString();
    QTest::newRow("a tag that is not a name goes through the pattern")
        << QStringLiteral("<h1>%1</h1>").arg(x401) << "h[1-6]" << x401;
    QTest::newRow("a tag whose pattern does not compile")
        << QStringLiteral("<a(>%1</a(>").arg(x401) << "a(" << QString();
  }
  void largestMatch() {
    QFETCH(QString, html);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    const auto result = HTMLText::largestMatch(html, tag);
    QCOMPARE(result.has_value(), !expected.isNull());
    if (result) QCOMPARE(*result, expected);
  }

  void decodeEntities_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const std::pair<const char*, const char16_t*> named[] = {
        {"&nbsp;", u" "},       {"&amp;", u"&"},        {"&lt;", u"<"},         {"&gt;", u">"},
        {"&quot;", u"\""},      {"&#39;", u"'"},        {"&apos;", u"'"},       {"&rsquo;", u"\u2019"},
        {"&lsquo;", u"\u2018"}, {"&ldquo;", u"\u201C"}, {"&rdquo;", u"\u201D"}, {"&mdash;", u"\u2014"},
        {"&ndash;", u"\u2013"}, {"&hellip;", u"\u2026"}};
    for (const auto& [entity, replacement] : named)
      QTest::newRow(entity) << u"a"_qs + QString::fromLatin1(entity) + u"b"
                            << u"a"_qs + QString::fromUtf16(replacement) + u"b";
    QTest::newRow("named entities are case-sensitive") << "&AMP; &Nbsp;"
                                                       << "&AMP; &Nbsp;";
    QTest::newRow("decimal 8212") << "&#8212;" << u"\u2014"_qs;
    QTest::newRow("hex 2014") << "&#x2014;" << u"\u2014"_qs;
    QTest::newRow("upper-case X stays") << "&#X2014;"
                                        << "&#X2014;";
    QTest::newRow("decimal with letters removed") << "a&#12ab;b"
                                                  << "ab";
    QTest::newRow("surrogate D800 removed") << "a&#xD800;b"
                                            << "ab";
    QTest::newRow("surrogate DFFF removed") << "a&#57343;b"
                                            << "ab";
    QTest::newRow("last code point") << "&#x10FFFF;" << QString::fromUcs4(U"\U0010FFFF", 1);
    QTest::newRow("past the last code point removed") << "a&#x110000;b"
                                                      << "ab";
    QTest::newRow("largest 32-bit value removed") << "a&#4294967295;b"
                                                  << "ab";
    QTest::newRow("overflowing 32 bits removed") << "a&#4294967296;b"
                                                 << "ab";
    QTest::newRow("leading zeros") << "&#0000065;&#x00041;"
                                   << "AA";
    QTest::newRow("outside the first plane") << "&#x1F600;&#128512;" << u"\U0001F600\U0001F600"_qs;
    QTest::newRow("zero") << "a&#0;b" << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    QTest::newRow("no semicolon stays") << "&#65 &#x41"
                                        << "&#65 &#x41";
    QTest::newRow("no digits stay") << "&#; &#x; &#xx41;"
                                    << "&#; &#x; &#xx41;";
    QTest::newRow("a reference after a stray ampersand") << "&#&#65;"
                                                         << "&#A";
    QTest::newRow("named before numeric") << "&amp;#65;"
                                          << "A";
    QTest::newRow("amp before lt, in table order") << "&amp;lt;"
                                                   << "<";
    QTest::newRow("no-break space is an ordinary space") << "a&nbsp;b"
                                                         << "a b";
  }
  void decodeEntities() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(HTMLText::decodeEntities(text), expected);
  }

  // The engine gives up part way through this pattern (its match limit), after
  // one candidate: that candidate alone must not be taken for the largest.
  void patternFailingAtRunTimeGivesNoMatch() {
    const QString tag = QStringLiteral("(?:a|aa)+z");
    const QString html = QStringLiteral("<az>%1</az> <%2!z></az>").arg(innerOf("x", 500), QString(40, u'a'));
    const auto engine = Reference::elementBodies(html, tag);
    QVERIFY2(!engine, "the engine was expected to fail on this input");
    QVERIFY(!HTMLText::largestMatch(html, tag).has_value());
  }

  // An article of over ten million characters is past the engine's match limit
  // for the content pattern; the reader still finds it, and leaves the
  // navigation out.
  void articleTooLongForTheEngineIsFound() {
    const QString paragraph = QStringLiteral("<p>") + longLine("para") + QStringLiteral("</p>\n");
    const QString inner = paragraph.repeated(10'500'000 / paragraph.size());
    const QString html =
        QStringLiteral("<body><div class=\"menu\">%1</div>\n<article>%2</article></body>").arg(longLine("menu"), inner);
    QVERIFY2(!Reference::elementBodies(html, QStringLiteral("article")), "the engine was expected to give up");
    const auto content = HTMLText::largestMatch(html, QStringLiteral("article"));
    QVERIFY(content.has_value());
    QCOMPARE(content->size(), inner.size());
    const QString text = HTMLText::readerText(html);
    QVERIFY(text.startsWith(longLine("para") + u"\n\n"));
    QVERIFY(!text.contains(longLine("menu")));
  }

  // A page the engine refuses outright (it holds a lone surrogate) still goes
  // through every step; nothing of it is lost.
  void pageTheEngineRefusesIsReadWhole() {
    const QString odd = QString(QChar(0xD800));
    const QString a = longLine("alpha") + odd, b = longLine("bravo");
    const QString html = QStringLiteral(
                             "<title>T&amp;T</title><!-- c --><script>x</script><body><article>%1</article>"
                             "<p>%2</p></body>")
                             .arg(paragraphs({a, b}) + innerOf("z", 300), a);
    QVERIFY(!Reference::readerText(html));
    const QString result = HTMLText::readerText(html);
    QVERIFY(result.startsWith(QStringLiteral("T&T\n\n%1\n\n%2\n\n").arg(a, b)));
  }

  // Manuals from a Debian package: every plain paragraph long enough to be a
  // line is kept, and the navigation around it is not.
  void realManualPages() {
    // Debian 12 installs them into the first folder, Debian 13 into the second.
    QDir dir;
    QStringList pages;
    for (const char* folder : {"/usr/share/debian-reference", "/usr/share/doc/debian-reference-common/docs"}) {
      dir.setPath(QString::fromLatin1(folder));
      pages = dir.entryList({QStringLiteral("*.en.html")}, QDir::Files, QDir::Name);
      if (!pages.isEmpty()) break;
    }
    QVERIFY2(pages.size() >= 10, "debian-reference-en is not installed (scripts/install-deps)");
    const QRegularExpression plainParagraph(QStringLiteral("<p>([^<>]*)</p>"));
    const QRegularExpression tocEntry(QStringLiteral("<a href=\"[^\"]*\">([^<>]*)</a>\\s*</span>\\s*</dt>"));
    int kept = 0;
    for (const QString& name : pages) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString html = QString::fromUtf8(file.readAll());
      const QStringList lines = HTMLText::readerText(html).split(QStringLiteral("\n\n"));
      QVERIFY2(lines.size() > 5, qPrintable(name));
      for (auto it = plainParagraph.globalMatch(html); it.hasNext();) {
        const QString text = Text::trimmed(HTMLText::decodeEntities(it.next().captured(1)));
        if (Text::characterCount(text) < 30) continue;
        QVERIFY2(lines.contains(text), qPrintable(name + u": " + text));
        ++kept;
      }
      for (auto it = tocEntry.globalMatch(html); it.hasNext();) {
        const QString entry = Text::trimmed(it.next().captured(1));
        if (Text::characterCount(entry) < 30) QVERIFY2(!lines.contains(entry), qPrintable(name + u": " + entry));
      }
      // The title line aside, the name in the navigation bars is gone.
      QVERIFY2(!lines.mid(1).contains(QStringLiteral("Debian Reference")), qPrintable(name));
    }
    QVERIFY(kept > 500);
  }
};

QTEST_GUILESS_MAIN(TestHTMLText)
#include "test_htmltext.moc"
