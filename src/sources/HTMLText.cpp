#include "sources/HTMLText.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

#include "sources/HTMLScan.h"
#include "state/Text.h"

namespace HTMLText {

namespace {

struct NamedEntity {
  const char16_t* entity;
  char16_t replacement;
};

// Applied one after another, each over the whole text once.
constexpr std::array<NamedEntity, 14> namedEntities{{
    {u"&nbsp;", u' '},
    {u"&amp;", u'&'},
    {u"&lt;", u'<'},
    {u"&gt;", u'>'},
    {u"&quot;", u'"'},
    {u"&#39;", u'\''},
    {u"&apos;", u'\''},
    {u"&rsquo;", u'\u2019'},
    {u"&lsquo;", u'\u2018'},
    {u"&ldquo;", u'\u201C'},
    {u"&rdquo;", u'\u201D'},
    {u"&mdash;", u'\u2014'},
    {u"&ndash;", u'\u2013'},
    {u"&hellip;", u'\u2026'},
}};

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// The numeric pass: "&#(x?)([0-9a-fA-F]+);" replaced left to right. Since "x"
// is not a hex digit, the optional x never needs to be given back, so a plain
// scan finds exactly the matches the pattern finds.
QString decodeNumeric(const QString& text) {
  if (!text.contains(QLatin1String("&#"))) return text;
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype copied = 0;
  qsizetype i = 0;
  while (i < n) {
    const qsizetype amp = text.indexOf(QLatin1String("&#"), i);
    if (amp < 0) break;
    qsizetype j = amp + 2;
    const bool hex = j < n && text.at(j) == u'x';
    if (hex) ++j;
    const qsizetype digitsStart = j;
    while (j < n && hexValue(text.at(j)) >= 0) ++j;
    if (j == digitsStart || j >= n || text.at(j) != u';') {
      i = amp + 1;
      continue;
    }
    // Parse as an unsigned 32-bit number; overflow or a letter in a decimal
    // reference means the digits do not parse.
    const quint64 base = hex ? 16 : 10;
    quint64 value = 0;
    bool parsed = true;
    for (qsizetype k = digitsStart; k < j; ++k) {
      const int digit = hexValue(text.at(k));
      if (quint64(digit) >= base) {
        parsed = false;
        break;
      }
      value = value * base + quint64(digit);
      if (value > 0xFFFFFFFFull) {
        parsed = false;
        break;
      }
    }
    out.append(QStringView(text).mid(copied, amp - copied));
    const bool scalar = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (parsed && scalar) {
      const char32_t c = char32_t(value);
      out.append(QString::fromUcs4(&c, 1));
    }
    copied = j + 1;
    i = j + 1;
  }
  out.append(QStringView(text).mid(copied));
  return out;
}

}  // namespace

QString decodeEntities(const QString& text) {
  if (!text.contains(u'&')) return text;
  QString named = text;
  for (const NamedEntity& e : namedEntities)
    named.replace(QString::fromUtf16(e.entity), QString(QChar(e.replacement)), Qt::CaseSensitive);
  return decodeNumeric(named);
}

namespace {

// The element kinds the reader removes, in this order, and the ones it tries as content.
constexpr QStringView removedKinds[] = {u"script", u"style", u"noscript", u"svg",    u"nav",   u"header",
                                        u"footer", u"aside", u"form",     u"iframe", u"button"};
constexpr QStringView contentKinds[] = {u"article", u"main", u"body"};

constexpr qsizetype contentThreshold = 400;  // characters of inner markup, exclusive
constexpr qsizetype lineThreshold = 30;      // characters, inclusive

// Group 1 of every match of the pattern built from a tag that is not a plain
// name, through the regular-expression engine. Nothing when the pattern does
// not compile or the engine gives up part way (a match limit, say): a partial
// list could name the wrong element as the largest.
std::optional<QList<QString>> bodiesByPattern(const QString& html, const QString& tag) {
  const QRegularExpression pattern(
      QStringLiteral("<") + tag + QStringLiteral("\\b[^>]*>(.*?)</") + tag + QStringLiteral(">"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
          QRegularExpression::UseUnicodePropertiesOption);
  if (!pattern.isValid()) return std::nullopt;
  QList<QString> bodies;
  QRegularExpressionMatchIterator it = pattern.globalMatch(html);
  while (it.hasNext()) bodies.append(it.next().captured(1));
  if (!it.isValid()) return std::nullopt;
  return bodies;
}

// The longest candidate by character count, the earliest among equals. A
// candidate's count never exceeds its UTF-16 length, so candidates shorter
// than the best count so far need no counting.
qsizetype longestIndex(const QList<QStringView>& candidates) {
  QList<qsizetype> order(candidates.size());
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](qsizetype a, qsizetype b) { return candidates[a].size() > candidates[b].size(); });
  qsizetype best = -1;
  qsizetype bestCount = -1;
  for (qsizetype i : order) {
    if (candidates[i].size() < bestCount) break;
    const qsizetype count = Text::characterCount(candidates[i].toString());
    if (count > bestCount || (count == bestCount && i < best)) {
      best = i;
      bestCount = count;
    }
  }
  return best;
}

}  // namespace

std::optional<QString> largestMatch(const QString& html, const QString& tag) {
  QList<QStringView> candidates;
  QList<QString> owned;
  if (HTMLScan::isPlainName(tag)) {
    for (const HTMLScan::Span& span : HTMLScan::elementBodies(html, tag))
      candidates.append(QStringView(html).mid(span.begin, span.end - span.begin));
  } else {
    auto bodies = bodiesByPattern(html, tag);
    if (!bodies) return std::nullopt;
    owned = std::move(*bodies);
    for (const QString& body : owned) candidates.append(body);
  }
  if (candidates.isEmpty()) return std::nullopt;
  const QString best = candidates[longestIndex(candidates)].toString();
  if (!Text::longerThan(best, contentThreshold)) return std::nullopt;
  return best;
}

QString readerText(const QString& html) {
  const QString uncommented = HTMLScan::removeComments(html);

  QString title;
  if (const auto span = HTMLScan::titleSpan(uncommented))
    title = Text::trimmed(decodeEntities(uncommented.mid(span->begin, span->end - span->begin)));

  QString text = uncommented;
  for (QStringView kind : removedKinds) text = HTMLScan::removeElements(text, kind);

  QString content = text;
  for (QStringView kind : contentKinds) {
    if (auto match = largestMatch(text, kind.toString())) {
      content = std::move(*match);
      break;
    }
  }
  text.clear();

  content = HTMLScan::breakAtBlockEnds(content);
  content = HTMLScan::breakAtBr(content);
  content = HTMLScan::removeTags(content);
  content = decodeEntities(content);

  QString joined;
  for (QStringView piece : QStringView(content).split(u'\n')) {
    const QString line = Text::trimmedBlanks(piece.toString());
    if (!Text::longerThan(line, lineThreshold - 1)) continue;
    if (!joined.isEmpty()) joined += QStringLiteral("\n\n");
    joined += line;
  }
  if (title.isEmpty()) return joined;
  return title + QStringLiteral("\n\n") + joined;
}

}  // namespace HTMLText
