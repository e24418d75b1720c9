#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The reader's patterns, matched by direct scans that find exactly the matches
// a backtracking engine finds (leftmost, non-greedy bodies, non-overlapping,
// case-insensitive with Unicode rules) in time linear in the text. Each scan
// looks for closing tags only forward of the last place it looked, so an
// unclosed tag costs one pass, not one pass per tag.
namespace HTMLScan {

// Case-insensitive equality of a text code unit with an ASCII pattern character,
// as Unicode simple case folding has it (so "ſ" matches s and the Kelvin sign k).
bool foldEquals(char16_t textUnit, char16_t patternChar);

// A word character for "\b": a letter, a number or the underscore.
bool isWordChar(char32_t c);

// White space for "\s".
bool isSpace(char32_t c);

// True when the tag names can be matched by these scans: ASCII letters, digits, underscores.
bool isPlainName(QStringView name);

// Text::characterCount, without a boundary finder over plain ASCII: two ASCII
// characters other than CR LF always have a grapheme boundary between them, so
// only the stretches around other characters need the finder.
qsizetype characterCount(QStringView text);

struct Span {
  qsizetype begin;
  qsizetype end;
};

// "<!--.*?-->" removed.
QString removeComments(const QString& text);

// Group 1 of the first "<title[^>]*>(.*?)</title>", if any.
std::optional<Span> titleSpan(QStringView text);

// Every "<NAME\b[^>]*>.*?</NAME>" removed. NAME must be plain.
QString removeElements(const QString& text, QStringView name);

// Group 1 of every "<NAME\b[^>]*>(.*?)</NAME>", in document order. NAME must be plain.
QList<Span> elementBodies(QStringView text, QStringView name);

// "</(p|h[1-6]|li|div|tr|blockquote|section)>" replaced by a line feed.
QString breakAtBlockEnds(const QString& text);

// "<br\s*/?>" replaced by a line feed.
QString breakAtBr(const QString& text);

// "<[^>]+>" removed.
QString removeTags(const QString& text);

}  // namespace HTMLScan
