// Reader throughput on a large page that looks like the web (paragraphs,
// scripts, styles, navigation, comments, entities) and on a hostile one
// (100,000 unclosed article and script tags on one 20 MB line).
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <cstdio>

#include "ReferencePatterns.h"
#include "sources/HTMLText.h"

namespace {

const char* const words[] = {"the",   "reader",  "keeps",       "paragraphs", "of",   "text",    "and",
                             "drops", "menus",   "caf&eacute;", "&amp;",      "page", "summary", "local",
                             "model", "&mdash;", "quick",       "brown",      "fox",  "jumps",   "&#8217;s"};

QString sentence(QRandomGenerator& random, int count) {
  QString s;
  for (int i = 0; i < count; ++i) {
    if (i) s += u' ';
    s += QString::fromLatin1(words[random.bounded(int(std::size(words)))]);
  }
  return s + u'.';
}

QString realisticPage(qsizetype bytes) {
  QRandomGenerator random(7);
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>A long article &amp; its "
      "comments</title>\n<style>body { font: 16px/1.5 sans-serif } .nav a { color: #333 }</style>\n"
      "<script>window.dataLayer = window.dataLayer || []; function gtag(){dataLayer.push(arguments);}</script>\n"
      "</head>\n<body>\n<header class=\"site\"><nav class=\"nav\"><ul>");
  for (int i = 0; i < 40; ++i) html += QStringLiteral("<li><a href=\"/section/%1\">Section %1</a></li>").arg(i);
  html += QStringLiteral("</ul></nav></header>\n<main>\n<article class=\"post\">\n<h1>The article</h1>\n");
  int n = 0;
  while (html.size() < bytes - 4000) {
    html += QStringLiteral("<p class=\"p\">") + sentence(random, 12 + random.bounded(40)) +
            QStringLiteral(" <a href=\"/x\">a link</a> ") + sentence(random, 10) + QStringLiteral("</p>\n");
    if (++n % 20 == 0) html += QStringLiteral("<h2 id=\"s%1\">Heading number %1 of the article</h2>\n").arg(n);
    if (n % 50 == 0)
      html += QStringLiteral("<!-- ad slot %1 --><div class=\"ad\"><script>load(%1)</script></div>\n").arg(n);
    if (n % 70 == 0)
      html += QStringLiteral("<figure><svg viewBox=\"0 0 10 10\"><path d=\"M0 0L10 10\"/></svg></figure>\n");
    if (n % 90 == 0)
      html += QStringLiteral("<ul><li>") + sentence(random, 8) + QStringLiteral("</li><li>") + sentence(random, 8) +
              QStringLiteral("</li></ul><br/>\n");
  }
  html += QStringLiteral(
      "</article>\n<aside><h3>Related</h3><ul><li><a href=\"/r\">Other story</a></li></ul></aside>\n"
      "</main>\n<footer><form><input name=q><button>Search</button></form> &copy; 2024</footer>\n"
      "</body>\n</html>\n");
  return html;
}

QString hostilePage() {
  QString html = QStringLiteral("<html><head><title>Hostile<!-- never closed ");
  html.reserve(21'000'000);
  const QString filler = QStringLiteral(" some words between the tags, and a > here and there; ");
  for (int i = 0; i < 100'000; ++i) {
    html += QStringLiteral("<article class=\"a%1\" ").arg(i);
    html += filler;
    html += QStringLiteral("<script type=\"text/javascript\">");
    while (html.size() < qsizetype(i + 1) * 200) html += filler;
  }
  return html;
}

// Best of three, in seconds.
template <typename F>
double timed(F f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer timer;
    timer.start();
    f();
    best = std::min(best, timer.nsecsElapsed() / 1e9);
  }
  return best;
}

}  // namespace

int main() {
  const QString real = realisticPage(12 * 1000 * 1000);
  const QString hostile = hostilePage();
  const double realBytes = real.toUtf8().size(), hostileBytes = hostile.toUtf8().size();

  qsizetype realLength = 0, hostileLength = 0;
  const double realSeconds = timed([&] { realLength = HTMLText::readerText(real).size(); });
  const double hostileSeconds = timed([&] { hostileLength = HTMLText::readerText(hostile).size(); });
  const double realRate = realBytes / 1e6 / realSeconds, hostileRate = hostileBytes / 1e6 / hostileSeconds;
  const double perByteRatio = (hostileSeconds / hostileBytes) / (realSeconds / realBytes);

  std::printf("realistic page: %.1f MB in %.3f s = %.1f MB/s (%lld characters of reader text; target >= 50 MB/s)\n",
              realBytes / 1e6, realSeconds, realRate, static_cast<long long>(realLength));
  std::printf("hostile page:   %.1f MB in %.3f s = %.1f MB/s (%lld characters of reader text)\n", hostileBytes / 1e6,
              hostileSeconds, hostileRate, static_cast<long long>(hostileLength));
  std::printf("per-byte time, hostile / realistic: %.2f (target <= 5)\n", perByteRatio);

  // The same steps written as the patterns, run by the regular-expression
  // engine, on the realistic page: the yardstick the scans replace.
  std::optional<QString> engine;
  const double engineSeconds = timed([&] { engine = Reference::readerText(real); });
  std::printf("realistic page through the regular-expression engine: %.1f MB/s (%s result)\n",
              realBytes / 1e6 / engineSeconds,
              !engine ? "failed, no" : (*engine == HTMLText::readerText(real) ? "the same" : "a DIFFERENT"));
  std::printf("scans / engine speed: %.1fx\n", engineSeconds / realSeconds);
  return 0;
}
