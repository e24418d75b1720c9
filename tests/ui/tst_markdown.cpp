// The output panel's rendering of summaries: line marks, inline Markdown only,
// white space kept, the rich text that the panel shows.
#include <QTest>
#include <QTextDocument>

#include "ui/Markdown.h"

Q_DECLARE_METATYPE(Markdown::Run)

using Markdown::Run;
using Markdown::Runs;

namespace {

Run plain(const QString& text) {
  Run r;
  r.text = text;
  return r;
}
Run strong(const QString& text) {
  Run r = plain(text);
  r.strong = true;
  return r;
}
Run emphasis(const QString& text) {
  Run r = plain(text);
  r.emphasis = true;
  return r;
}
Run strongEmphasis(const QString& text) {
  Run r = strong(text);
  r.emphasis = true;
  return r;
}
Run code(const QString& text) {
  Run r = plain(text);
  r.code = true;
  return r;
}
Run link(const QString& text, const QString& href) {
  Run r = plain(text);
  r.link = href;
  return r;
}

QString describe(const Runs& runs) {
  QStringList parts;
  for (const Run& r : runs) {
    QString flags;
    if (r.strong) flags += u'B';
    if (r.emphasis) flags += u'I';
    if (r.code) flags += u'C';
    if (!r.link.isEmpty()) flags += QStringLiteral("L(") + r.link + u')';
    parts << QStringLiteral("[%1|%2]").arg(flags, r.text);
  }
  return parts.join(u' ');
}

}  // namespace

class TestMarkdown : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void render_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<Runs>("expected");

    QTest::newRow("four prefixes") << QStringLiteral("- [ ] open\n- [x] done\n* star\n- dash")
                                   << Runs{plain(QStringLiteral("☐ open\n☑ done\n• star\n• dash"))};
    QTest::newRow("upper-case X is a bullet keeping its box")
        << QStringLiteral("- [X] shouted") << Runs{plain(QStringLiteral("• [X] shouted"))};
    QTest::newRow("indented and numbered items literal")
        << QStringLiteral("  - indented\n1. first\n2) second\n-nospace")
        << Runs{plain(QStringLiteral("  - indented\n1. first\n2) second\n-nospace"))};
    QTest::newRow("heading and quote literal") << QStringLiteral("## Title\n> quoted")
                                               << Runs{plain(QStringLiteral("## Title\n> quoted"))};
    QTest::newRow("bold inside a bullet line")
        << QStringLiteral("- Send the **budget** today")
        << Runs{plain(QStringLiteral("• Send the ")), strong(QStringLiteral("budget")), plain(QStringLiteral(" today"))};
    QTest::newRow("bold inside a checkbox line")
        << QStringLiteral("- [ ] **Ana**: call")
        << Runs{plain(QStringLiteral("☐ ")), strong(QStringLiteral("Ana")), plain(QStringLiteral(": call"))};
    QTest::newRow("emphasis with star and underscore")
        << QStringLiteral("*one* and _two_")
        << Runs{emphasis(QStringLiteral("one")), plain(QStringLiteral(" and ")), emphasis(QStringLiteral("two"))};
    QTest::newRow("strong with underscores") << QStringLiteral("__big__") << Runs{strong(QStringLiteral("big"))};
    QTest::newRow("strong and emphasis together")
        << QStringLiteral("***both***") << Runs{strongEmphasis(QStringLiteral("both"))};
    QTest::newRow("nested emphasis in strong")
        << QStringLiteral("**a *b* c**")
        << Runs{strong(QStringLiteral("a ")), strongEmphasis(QStringLiteral("b")), strong(QStringLiteral(" c"))};
    QTest::newRow("intraword underscore literal")
        << QStringLiteral("snake_case_name") << Runs{plain(QStringLiteral("snake_case_name"))};
    QTest::newRow("intraword star emphasis")
        << QStringLiteral("un*frigging*believable")
        << Runs{plain(QStringLiteral("un")), emphasis(QStringLiteral("frigging")), plain(QStringLiteral("believable"))};
    QTest::newRow("unbalanced strong literal")
        << QStringLiteral("an **open marker") << Runs{plain(QStringLiteral("an **open marker"))};
    QTest::newRow("unbalanced star literal") << QStringLiteral("5 * 3 = 15") << Runs{plain(QStringLiteral("5 * 3 = 15"))};
    QTest::newRow("star after white space does not close")
        << QStringLiteral("*a *") << Runs{plain(QStringLiteral("*a *"))};
    QTest::newRow("left over star of a triple")
        << QStringLiteral("***a**") << Runs{plain(QStringLiteral("*")), strong(QStringLiteral("a"))};
    QTest::newRow("rule of three") << QStringLiteral("*foo**bar**baz*")
                                   << Runs{emphasis(QStringLiteral("foo")), strongEmphasis(QStringLiteral("bar")),
                                           emphasis(QStringLiteral("baz"))};
    QTest::newRow("code span") << QStringLiteral("run `make test` now")
                               << Runs{plain(QStringLiteral("run ")), code(QStringLiteral("make test")),
                                       plain(QStringLiteral(" now"))};
    QTest::newRow("code span keeps markers literal")
        << QStringLiteral("`**not bold**`") << Runs{code(QStringLiteral("**not bold**"))};
    QTest::newRow("double backtick code with a backtick inside")
        << QStringLiteral("`` a ` b ``") << Runs{code(QStringLiteral("a ` b"))};
    QTest::newRow("unclosed backtick literal") << QStringLiteral("a `b") << Runs{plain(QStringLiteral("a `b"))};
    QTest::newRow("link") << QStringLiteral("see [the notes](https://example.com/n) here")
                          << Runs{plain(QStringLiteral("see ")),
                                  link(QStringLiteral("the notes"), QStringLiteral("https://example.com/n")),
                                  plain(QStringLiteral(" here"))};
    QTest::newRow("link with title and bold text")
        << QStringLiteral("[**x**](https://e.com/a_(b) \"T\")")
        << Runs{[] {
             Run r = strong(QStringLiteral("x"));
             r.link = QStringLiteral("https://e.com/a_(b)");
             return r;
           }()};
    QTest::newRow("bracket without destination literal")
        << QStringLiteral("[not a link] and [x] (y)") << Runs{plain(QStringLiteral("[not a link] and [x] (y)"))};
    QTest::newRow("autolink") << QStringLiteral("<https://example.com>")
                              << Runs{link(QStringLiteral("https://example.com"), QStringLiteral("https://example.com"))};
    QTest::newRow("email autolink")
        << QStringLiteral("<ana@example.com>")
        << Runs{link(QStringLiteral("ana@example.com"), QStringLiteral("mailto:ana@example.com"))};
    QTest::newRow("html stays text") << QStringLiteral("<b>hi</b> & <i>")
                                     << Runs{plain(QStringLiteral("<b>hi</b> & <i>"))};
    QTest::newRow("backslash escape") << QStringLiteral("\\*not\\*") << Runs{plain(QStringLiteral("*not*"))};
    QTest::newRow("white space and blank lines kept")
        << QStringLiteral("a  b\n\n\n   c\t d\n")
        << Runs{plain(QStringLiteral("a  b\n\n\n   c\t d\n"))};
    QTest::newRow("emphasis does not cross into a code span")
        << QStringLiteral("*a `*` b*")
        << Runs{emphasis(QStringLiteral("a ")), [] {
                  Run r = code(QStringLiteral("*"));
                  r.emphasis = true;
                  return r;
                }(),
                emphasis(QStringLiteral(" b"))};
    QTest::newRow("empty") << QString() << Runs{};
  }

  void render() {
    QFETCH(QString, input);
    QFETCH(Runs, expected);
    const Runs actual = Markdown::render(input);
    QCOMPARE(describe(actual), describe(expected));
  }

  // Deeper nesting than a summary has is shown as the plain rewritten text.
  void tooDeepNestingFallsBackToPlainText() {
    QString text = QStringLiteral("- ");
    for (int i = 0; i < 100; ++i) text += QStringLiteral("*a ");
    text += u'x';
    for (int i = 0; i < 100; ++i) text += QStringLiteral(" a*");
    const Runs runs = Markdown::render(text);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first(), plain(Markdown::rewriteLines(text)));
  }

  // The rich text keeps every character: what the panel shows as plain text is
  // exactly the runs' text, markup characters included.
  void htmlKeepsTextExactly_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("layout") << QStringLiteral("line one\n\n  two  spaces\n\tTab\n");
    QTest::newRow("markup characters") << QStringLiteral("a <b>&amp; \"q\" 'x' </div> **y**");
    QTest::newRow("link with quote") << QStringLiteral("[x](https://e.com/?a=\"b\"&c=<d>)");
    QTest::newRow("unicode") << QStringLiteral("- café — naïve 😀 `ß`");
  }
  void htmlKeepsTextExactly() {
    QFETCH(QString, input);
    const Runs runs = Markdown::render(input);
    QTextDocument document;
    document.setHtml(Markdown::html(runs));
    QString shown = document.toPlainText();
    shown.replace(QChar::LineSeparator, u'\n');
    QCOMPARE(shown, Markdown::plainText(runs));
  }

  void htmlEscapesAndStyles() {
    const QString html = Markdown::html(Markdown::render(QStringLiteral("<script> **b** `c` [l](https://e.com/\"x)")));
    QVERIFY(!html.contains(QStringLiteral("<script>")));
    QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
    QVERIFY(html.contains(QStringLiteral("white-space: pre-wrap")));
    QVERIFY(html.contains(QStringLiteral("<b>b</b>")));
    QVERIFY(html.contains(QStringLiteral("<code>c</code>")));
    QVERIFY(html.contains(QStringLiteral("<a href=\"https://e.com/&quot;x\">l</a>")));
  }

  void openableLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("openable");
    QTest::newRow("https") << QStringLiteral("https://example.com") << true;
    QTest::newRow("http") << QStringLiteral("http://example.com") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:ana@example.com") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("relative") << QStringLiteral("notes.md") << false;
  }
  void openableLinks() {
    QFETCH(QString, link);
    QFETCH(bool, openable);
    QCOMPARE(Markdown::isOpenableLink(link), openable);
  }
};

QTEST_MAIN(TestMarkdown)
#include "tst_markdown.moc"
