#include "core/Text.h"

#include <unicode/ubrk.h>

namespace Text {

namespace {
// ICU's character break iterator: Qt 6.4's boundary finder falls short of the
// extended grapheme cluster rules (it can split a surrogate pair in Indic text).
// One iterator per thread, reset onto each text, since opening one is costly.
class Graphemes {
 public:
  explicit Graphemes(const QString& text) {
    struct Owned {
      UBreakIterator* it;
      ~Owned() {
        if (it) ubrk_close(it);
      }
    };
    thread_local Owned shared{[] {
      UErrorCode status = U_ZERO_ERROR;
      UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
      return U_SUCCESS(status) ? opened : nullptr;
    }()};
    it = shared.it;
    UErrorCode status = U_ZERO_ERROR;
    if (it) ubrk_setText(it, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) it = nullptr;
    size = text.size();
    units = text.utf16();
    if (it) ubrk_first(it);
  }
  // The next boundary after the current one, or -1 at the end. A cluster of more
  // than `longestCluster` code points (a base with thousands of combining marks)
  // is cut every `longestCluster` code points, so no "character" outgrows what a
  // cut or a count can handle.
  qsizetype next() {
    if (!it) {  // without ICU, every UTF-16 unit counts (never reached on Debian)
      return position < size ? ++position : -1;
    }
    if (clusterEnd <= position) {
      const int32_t b = ubrk_next(it);
      if (b == UBRK_DONE) return -1;
      clusterEnd = b;
    }
    position = advance(position, clusterEnd);
    return position;
  }

 private:
  // `from` moved on by at most longestCluster code points, never past `end`.
  qsizetype advance(qsizetype from, qsizetype end) const {
    if (end - from <= longestCluster) return end;  // even as single units it fits
    qsizetype at = from;
    for (qsizetype points = 0; points < longestCluster && at < end; ++points) {
      const bool pair = QChar::isHighSurrogate(units[at]) && at + 1 < end && QChar::isLowSurrogate(units[at + 1]);
      at += pair ? 2 : 1;
    }
    return at;
  }

  UBreakIterator* it = nullptr;
  const ushort* units = nullptr;
  qsizetype size = 0;
  qsizetype position = 0;
  qsizetype clusterEnd = 0;  // ICU's end of the cluster being walked
};
}  // namespace

qsizetype characterCount(const QString& text) {
  if (text.isEmpty()) return 0;
  Graphemes finder(text);
  qsizetype count = 0;
  while (finder.next() != -1) ++count;
  return count;
}

bool longerThan(const QString& text, qsizetype limit) {
  // Every character has at least one UTF-16 unit: a short text needs no finder.
  if (text.size() <= limit) return false;
  Graphemes finder(text);
  qsizetype count = 0;
  while (finder.next() != -1) {
    if (++count > limit) return true;
  }
  return false;
}

QString leftCharacters(const QString& text, qsizetype count) {
  if (count <= 0) return {};
  if (text.size() <= count) return text;
  Graphemes finder(text);
  qsizetype seen = 0;
  qsizetype position = 0;
  while (seen < count) {
    const qsizetype next = finder.next();
    if (next == -1) return text;
    position = next;
    ++seen;
  }
  return text.left(position);
}

QList<qsizetype> boundaries(const QString& text) {
  QList<qsizetype> result{0};
  if (text.isEmpty()) return result;
  Graphemes finder(text);
  qsizetype next;
  while ((next = finder.next()) != -1) result.append(next);
  return result;
}

bool isWhitespace(char32_t c) {
  // Unicode White_Space: what trimming "white space and line breaks" removes.
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

QString trimmed(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isWhitespace(text.at(begin).unicode())) ++begin;
  while (end > begin && isWhitespace(text.at(end - 1).unicode())) --end;
  if (begin == 0 && end == text.size()) return text;
  return text.mid(begin, end - begin);
}

QString trimmedBlanks(const QString& text) {
  auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && blank(text.at(begin))) ++begin;
  while (end > begin && blank(text.at(end - 1))) --end;
  if (begin == 0 && end == text.size()) return text;
  return text.mid(begin, end - begin);
}

}  // namespace Text
