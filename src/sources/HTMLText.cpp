#include "sources/HTMLText.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

#include "core/Text.h"
#include "sources/HTMLScan.h"

namespace HTMLText {

namespace {

struct NamedEntity {
  QStringView entity;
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
  QString out;
  bool changed = false;
  const qsizetype n = text.size();
  qsizetype copied = 0;
  qsizetype i = 0;
  while (i < n) {
    const qsizetype amp = text.indexOf(u'&', i);
    if (amp < 0) break;
    if (amp + 1 >= n || text.at(amp + 1) != u'#') {
      i = amp + 1;
      continue;
    }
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
    if (!changed) {
      out.reserve(text.size());
      changed = true;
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
  if (!changed) return text;
  out.append(QStringView(text).mid(copied));
  return out;
}

// The named pass in one scan. Applying the table's entries one after another
// differs from a single scan in one way only: the "&" that "&amp;" leaves can
// begin an entity that comes later in the table ("&amp;lt;" ends as "<"). No
// other replacement is an "&", and none is a letter, digit, "#" or ";", so none
// can join its neighbours into a new entity.
QString decodeNamed(const QString& text) {
  const QStringView s(text);
  QString out;
  qsizetype copied = 0;
  const auto entityAt = [&](qsizetype i) -> qsizetype {
    if (i + 1 >= s.size()) return -1;
    const QChar second = s[i + 1];
    for (qsizetype e = 0; e < qsizetype(namedEntities.size()); ++e) {
      const QStringView entity = namedEntities[e].entity;
      if (entity[1] == second && s.mid(i, entity.size()) == entity) return e;
    }
    return -1;
  };
  constexpr qsizetype ampEntry = 1;
  for (qsizetype i = s.indexOf(u'&'); i >= 0; i = s.indexOf(u'&', i)) {
    qsizetype e = entityAt(i);
    if (e < 0) {
      ++i;
      continue;
    }
    if (out.isNull()) out.reserve(text.size());
    out.append(s.mid(copied, i - copied));
    qsizetype end = i + namedEntities[e].entity.size();
    if (e == ampEntry) {
      // "&" + the rest of a later entry, with no "&" of its own.
      for (qsizetype later = ampEntry + 1; later < qsizetype(namedEntities.size()); ++later) {
        const QStringView tail = namedEntities[later].entity.mid(1);
        if (s.mid(end).startsWith(tail)) {
          e = later;
          end += tail.size();
          break;
        }
      }
    }
    out.append(QChar(namedEntities[e].replacement));
    copied = i = end;
  }
  if (out.isNull()) return text;
  out.append(s.mid(copied));
  return out;
}

}  // namespace

QString decodeEntities(const QString& text) {
  if (!text.contains(u'&')) return text;
  return decodeNumeric(decodeNamed(text));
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
struct Longest {
  qsizetype index = -1;
  qsizetype count = -1;
};
Longest longest(const QList<QStringView>& candidates) {
  QList<qsizetype> order(candidates.size());
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](qsizetype a, qsizetype b) { return candidates[a].size() > candidates[b].size(); });
  Longest best;
  for (qsizetype i : order) {
    if (candidates[i].size() < best.count) break;
    const qsizetype count = HTMLScan::characterCount(candidates[i]);
    if (count > best.count || (count == best.count && i < best.index)) best = {i, count};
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
  const Longest best = longest(candidates);
  if (best.count <= contentThreshold) return std::nullopt;
  return candidates[best.index].toString();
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
    if (line.size() < lineThreshold || HTMLScan::characterCount(line) < lineThreshold) continue;
    if (!joined.isEmpty()) joined += QStringLiteral("\n\n");
    joined += line;
  }
  if (title.isEmpty()) return joined;
  return title + QStringLiteral("\n\n") + joined;
}

}  // namespace HTMLText
