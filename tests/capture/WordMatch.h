#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <vector>

// Recognition is judged by words, never by pixels: the share of the expected words
// that come back right, in order (longest common subsequence of whitespace-split words).
inline QStringList wordsOf(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.split(blanks, Qt::SkipEmptyParts);
}

inline double wordsRight(const QString& expected, const QString& recognised) {
  const QStringList want = wordsOf(expected);
  const QStringList got = wordsOf(recognised);
  if (want.isEmpty()) return got.isEmpty() ? 1.0 : 0.0;
  std::vector<int> previous(got.size() + 1, 0), current(got.size() + 1, 0);
  for (const QString& word : want) {
    for (qsizetype j = 1; j <= got.size(); ++j)
      current[j] = word == got[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
    std::swap(previous, current);
  }
  return double(previous[got.size()]) / double(want.size());
}
