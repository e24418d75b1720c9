#include "state/Text.h"

#include <QTextBoundaryFinder>

namespace Text {

qsizetype characterCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

bool longerThan(const QString& text, qsizetype limit) {
  // Every character has at least one UTF-16 unit: a short text needs no finder.
  if (text.size() <= limit) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) {
    if (++count > limit) return true;
  }
  return false;
}

QString leftCharacters(const QString& text, qsizetype count) {
  if (count <= 0) return {};
  if (text.size() <= count) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  qsizetype position = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) return text;
    position = next;
    ++seen;
  }
  return text.left(position);
}

QList<qsizetype> boundaries(const QString& text) {
  QList<qsizetype> result{0};
  if (text.isEmpty()) return result;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype next;
  while ((next = finder.toNextBoundary()) != -1) result.append(next);
  return result;
}

bool isWhitespace(char32_t c) {
  // Unicode White_Space: what trimming "white space and line breaks" removes.
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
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
