#include "sources/HTMLText.h"

#include <array>

#include "state/AppError.h"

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

std::optional<QString> largestMatch(const QString&, const QString&) { return std::nullopt; }

QString readerText(const QString& html) { return html; }

QString fetch(const QString&) { throw AppError(QStringLiteral("Enter a valid web address.")); }

}  // namespace HTMLText
