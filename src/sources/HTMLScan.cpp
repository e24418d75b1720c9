#include "sources/HTMLScan.h"

#include "core/Text.h"

namespace HTMLScan {

namespace {

char32_t codePointAt(QStringView s, qsizetype i) {
  const QChar c = s[i];
  if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) return QChar::surrogateToUcs4(c, s[i + 1]);
  return c.unicode();
}

// NAME matched case-insensitively at i.
bool nameAt(QStringView s, qsizetype i, QStringView name) {
  if (i + name.size() > s.size()) return false;
  for (qsizetype k = 0; k < name.size(); ++k)
    if (!foldEquals(s[i + k].unicode(), name[k].unicode())) return false;
  return true;
}

// "\b" after a name that ends in a word character.
bool boundaryAt(QStringView s, qsizetype i) { return i >= s.size() || !isWordChar(codePointAt(s, i)); }

// Start of the next "<NAME\b" at or after `from`, or -1.
qsizetype findOpen(QStringView s, qsizetype from, QStringView name) {
  while (true) {
    const qsizetype p = s.indexOf(u'<', from);
    if (p < 0) return -1;
    if (nameAt(s, p + 1, name) && boundaryAt(s, p + 1 + name.size())) return p;
    from = p + 1;
  }
}

// Start of the next "</NAME>" at or after `from`, or -1.
qsizetype findClose(QStringView s, qsizetype from, QStringView name) {
  const qsizetype length = name.size() + 3;
  while (true) {
    const qsizetype p = s.indexOf(u'<', from);
    if (p < 0) return -1;
    if (p + length <= s.size() && s[p + 1] == u'/' && nameAt(s, p + 2, name) && s[p + length - 1] == u'>') return p;
    from = p + 1;
  }
}

struct Element {
  qsizetype begin;      // the "<" of the opening tag
  qsizetype bodyBegin;  // just after its ">"
  qsizetype bodyEnd;    // the "<" of the closing tag
  qsizetype end;        // just after the closing tag
};

// Every "<NAME\b[^>]*>(.*?)</NAME>", left to right, non-overlapping. When an
// opening tag has no ">" or no closing tag after it, no later one can have
// either, so the scan ends there instead of trying each later tag.
template <typename Visit>
void forEachElement(QStringView s, QStringView name, Visit visit) {
  qsizetype from = 0;
  while (true) {
    const qsizetype open = findOpen(s, from, name);
    if (open < 0) return;
    const qsizetype gt = s.indexOf(u'>', open + 1 + name.size());
    if (gt < 0) return;
    const qsizetype close = findClose(s, gt + 1, name);
    if (close < 0) return;
    const Element e{open, gt + 1, close, close + name.size() + 3};
    visit(e);
    from = e.end;
  }
}

// Builds the replaced text from the original's unchanged stretches; leaves the
// original shared when nothing matched.
class Rewriter {
 public:
  explicit Rewriter(const QString& text) : original(text) {}
  void replace(qsizetype begin, qsizetype end, QStringView with) {
    if (!changed) {
      out.reserve(original.size());
      changed = true;
    }
    out.append(QStringView(original).mid(copied, begin - copied));
    out.append(with);
    copied = end;
  }
  QString finish() {
    if (!changed) return original;
    out.append(QStringView(original).mid(copied));
    return out;
  }

 private:
  const QString& original;
  QString out;
  qsizetype copied = 0;
  bool changed = false;
};

}  // namespace

bool foldEquals(char16_t textUnit, char16_t patternChar) {
  if (textUnit == patternChar) return true;
  const char16_t lower = (patternChar >= u'A' && patternChar <= u'Z') ? char16_t(patternChar + 32) : patternChar;
  if (lower < u'a' || lower > u'z') return false;
  if (textUnit == lower || textUnit == lower - 32) return true;
  // The two non-ASCII characters whose case folding is an ASCII letter.
  return (lower == u's' && textUnit == 0x017F) || (lower == u'k' && textUnit == 0x212A);
}

bool isWordChar(char32_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

bool isSpace(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x180E) return true;
  if (c < 0xA0) return false;
  switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

qsizetype characterCount(QStringView s) {
  const qsizetype n = s.size();
  const auto ascii = [&](qsizetype i) { return s[i].unicode() < 0x80; };
  const auto crlf = [&](qsizetype i) { return s[i] == u'\r' && s[i + 1] == u'\n'; };  // at i and i + 1
  // A boundary certainly lies before position i (0 < i < n).
  const auto cut = [&](qsizetype i) { return ascii(i - 1) && ascii(i) && !crlf(i - 1); };
  qsizetype count = 0;
  qsizetype i = 0;
  while (i < n) {
    if (ascii(i)) {
      qsizetype j = i;
      while (j < n && ascii(j)) ++j;
      // Leave the run's last character to the stretch after it, which it may join.
      qsizetype end = j < n ? j - 1 : j;
      if (end > i && end < n && crlf(end - 1)) --end;
      for (qsizetype k = i; k < end; ++k)
        if (!(k + 1 < end && crlf(k))) ++count;
      i = end;
      if (i >= n) break;
    }
    qsizetype k = i + 1;
    while (k < n && !cut(k)) ++k;
    count += Text::characterCount(s.mid(i, k - i).toString());
    i = k;
  }
  return count;
}

bool isPlainName(QStringView name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    const char16_t u = c.unicode();
    if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_')) return false;
  }
  return true;
}

QString removeComments(const QString& text) {
  const QStringView s(text);
  Rewriter out(text);
  qsizetype from = 0;
  while (true) {
    const qsizetype open = s.indexOf(u'<', from);
    if (open < 0) break;
    if (!s.mid(open + 1).startsWith(u"!--")) {
      from = open + 1;
      continue;
    }
    // The first "-->" that starts after the opening "<!--".
    qsizetype close = -1;
    for (qsizetype gt = s.indexOf(u'>', open + 6); gt >= 0; gt = s.indexOf(u'>', gt + 1)) {
      if (s[gt - 1] == u'-' && s[gt - 2] == u'-') {
        close = gt - 2;
        break;
      }
    }
    if (close < 0) break;
    out.replace(open, close + 3, {});
    from = close + 3;
  }
  return out.finish();
}

std::optional<Span> titleSpan(QStringView s) {
  static constexpr QStringView title = u"title";
  // Only the first "<title" can start a match: a later one would need a ">"
  // and a closing tag further on, which the first would have found as well.
  qsizetype open = -1;
  for (qsizetype from = 0;;) {
    const qsizetype p = s.indexOf(u'<', from);
    if (p < 0) return std::nullopt;
    if (nameAt(s, p + 1, title)) {
      open = p;
      break;
    }
    from = p + 1;
  }
  const qsizetype gt = s.indexOf(u'>', open + 6);
  if (gt < 0) return std::nullopt;
  const qsizetype close = findClose(s, gt + 1, title);
  if (close < 0) return std::nullopt;
  return Span{gt + 1, close};
}

QString removeElements(const QString& text, QStringView name) {
  Rewriter out(text);
  forEachElement(QStringView(text), name, [&](const Element& e) { out.replace(e.begin, e.end, {}); });
  return out.finish();
}

QList<Span> elementBodies(QStringView text, QStringView name) {
  QList<Span> bodies;
  forEachElement(text, name, [&](const Element& e) { bodies.append(Span{e.bodyBegin, e.bodyEnd}); });
  return bodies;
}

QString breakAtBlockEnds(const QString& text) {
  static constexpr QStringView names[] = {u"p", u"li", u"div", u"tr", u"blockquote", u"section"};
  const QStringView s(text);
  Rewriter out(text);
  qsizetype from = 0;
  while (true) {
    const qsizetype p = s.indexOf(u'<', from);
    if (p < 0) break;
    if (p + 1 >= s.size() || s[p + 1] != u'/') {
      from = p + 1;
      continue;
    }
    // Every alternative is followed by ">", so at most one of them can match.
    qsizetype end = -1;
    const qsizetype n = p + 2;
    if (n + 2 < s.size() && foldEquals(s[n].unicode(), u'h') && s[n + 1] >= u'1' && s[n + 1] <= u'6' &&
        s[n + 2] == u'>') {
      end = n + 3;
    } else {
      for (QStringView name : names) {
        if (n + name.size() < s.size() && nameAt(s, n, name) && s[n + name.size()] == u'>') {
          end = n + name.size() + 1;
          break;
        }
      }
    }
    if (end < 0) {
      from = p + 1;
      continue;
    }
    out.replace(p, end, u"\n");
    from = end;
  }
  return out.finish();
}

QString breakAtBr(const QString& text) {
  const QStringView s(text);
  Rewriter out(text);
  qsizetype from = 0;
  while (true) {
    const qsizetype p = s.indexOf(u'<', from);
    if (p < 0) break;
    from = p + 1;
    if (!nameAt(s, p + 1, u"br")) continue;
    qsizetype i = p + 3;
    // No white space lies outside the Basic Multilingual Plane, so a code unit is enough.
    while (i < s.size() && isSpace(s[i].unicode())) ++i;
    if (i < s.size() && s[i] == u'/') ++i;
    if (i >= s.size() || s[i] != u'>') continue;
    out.replace(p, i + 1, u"\n");
    from = i + 1;
  }
  return out.finish();
}

QString removeTags(const QString& text) {
  const QStringView s(text);
  Rewriter out(text);
  qsizetype from = 0;
  while (true) {
    const qsizetype p = s.indexOf(u'<', from);
    if (p < 0) break;
    const qsizetype gt = s.indexOf(u'>', p + 1);
    if (gt < 0) break;  // no later "<" has a ">" after it either
    if (gt == p + 1) {  // "<>": the body needs one character
      from = p + 1;
      continue;
    }
    out.replace(p, gt + 1, {});
    from = gt + 1;
  }
  return out.finish();
}

}  // namespace HTMLScan
