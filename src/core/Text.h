#pragma once

#include <QList>
#include <QString>

// Counts and cuts in user-perceived characters (extended grapheme clusters),
// and the two kinds of trimming the system uses.
namespace Text {

// The most code points one character holds: the longest real clusters (emoji
// sequences, stacked diacritics) have about ten; past this a cluster is cut as
// code points.
constexpr qsizetype longestCluster = 32;

// Number of grapheme clusters.
qsizetype characterCount(const QString& text);

// True when the text has more than `limit` characters; stops counting early.
bool longerThan(const QString& text, qsizetype limit);

// The first `count` grapheme clusters (the whole text when it is shorter).
QString leftCharacters(const QString& text, qsizetype count);

// UTF-16 offsets of every grapheme boundary, 0 and text.size() included.
QList<qsizetype> boundaries(const QString& text);

// Removes Unicode white space, line breaks included, from both ends.
QString trimmed(const QString& text);

// Removes only space separators (Zs) and U+0009 from both ends.
QString trimmedBlanks(const QString& text);

// True for Unicode white space or a line break.
bool isWhitespace(char32_t c);

}  // namespace Text
