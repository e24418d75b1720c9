#pragma once

// The reader's steps written as the patterns themselves, run by the
// regular-expression engine: the yardstick the fast scans are held to.

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <optional>

#include "core/Text.h"

namespace Reference {

// How characters are counted for the 400 and 30 thresholds.
inline qsizetype (*countCharacters)(const QString&) = [](const QString& s) { return Text::characterCount(s); };

// Compiled once per pattern and thread.
inline QRegularExpression pattern(const QString& source, bool flags = true) {
  thread_local QHash<QString, QRegularExpression> compiled[2];
  auto found = compiled[flags].constFind(source);
  if (found != compiled[flags].constEnd()) return *found;
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (flags) options |= QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
  QRegularExpression re(source, options);
  re.optimize();
  compiled[flags].insert(source, re);
  return re;
}

// Every match replaced; nothing when the engine fails part way.
inline std::optional<QString> replaced(const QString& text, const QRegularExpression& re, const QString& with) {
  QString out;
  qsizetype copied = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(copied, m.capturedStart() - copied);
    out += with;
    copied = m.capturedEnd();
  }
  if (!it.isValid()) return std::nullopt;
  out += QStringView(text).mid(copied);
  return out;
}

inline std::optional<QString> removeComments(const QString& t) {
  return replaced(t, pattern(QStringLiteral("<!--.*?-->")), {});
}

// Group 1 of the first title match; a null string when there is none.
inline std::optional<QString> title(const QString& t) {
  const auto m = pattern(QStringLiteral("<title[^>]*>(.*?)</title>")).match(t);
  if (!m.isValid()) return std::nullopt;
  return m.hasMatch() ? m.captured(1) : QString();
}

inline std::optional<QString> removeElements(const QString& t, const QString& name) {
  return replaced(t, pattern(QStringLiteral("<%1\\b[^>]*>.*?</%1>").arg(name)), {});
}

inline std::optional<QStringList> elementBodies(const QString& t, const QString& name) {
  QStringList bodies;
  auto it = pattern(QStringLiteral("<%1\\b[^>]*>(.*?)</%1>").arg(name)).globalMatch(t);
  while (it.hasNext()) bodies.append(it.next().captured(1));
  if (!it.isValid()) return std::nullopt;
  return bodies;
}

inline std::optional<QString> breakAtBlockEnds(const QString& t) {
  return replaced(t, pattern(QStringLiteral("</(p|h[1-6]|li|div|tr|blockquote|section)>")), QStringLiteral("\n"));
}

inline std::optional<QString> breakAtBr(const QString& t) {
  return replaced(t, pattern(QStringLiteral("<br\\s*/?>")), QStringLiteral("\n"));
}

inline std::optional<QString> removeTags(const QString& t) {
  return replaced(t, pattern(QStringLiteral("<[^>]+>")), {});
}

// The numeric pass of entity decoding.
inline std::optional<QString> decodeNumeric(const QString& t) {
  QString out;
  qsizetype copied = 0;
  auto it = pattern(QStringLiteral("&#(x?)([0-9a-fA-F]+);"), false).globalMatch(t);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(t).mid(copied, m.capturedStart() - copied);
    bool ok = false;
    const uint value = m.captured(2).toUInt(&ok, m.captured(1) == u"x" ? 16 : 10);
    if (ok && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
      const char32_t c = value;
      out += QString::fromUcs4(&c, 1);
    }
    copied = m.capturedEnd();
  }
  if (!it.isValid()) return std::nullopt;
  out += QStringView(t).mid(copied);
  return out;
}

inline std::optional<QString> decodeEntities(const QString& t) {
  static const std::pair<const char*, const char*> named[] = {
      {"&nbsp;", " "},       {"&amp;", "&"},        {"&lt;", "<"},         {"&gt;", ">"},         {"&quot;", "\""},
      {"&#39;", "'"},        {"&apos;", "'"},       {"&rsquo;", "\u2019"}, {"&lsquo;", "\u2018"}, {"&ldquo;", "\u201C"},
      {"&rdquo;", "\u201D"}, {"&mdash;", "\u2014"}, {"&ndash;", "\u2013"}, {"&hellip;", "\u2026"}};
  QString out = t;
  for (const auto& [entity, replacement] : named)
    out.replace(QString::fromUtf8(entity), QString::fromUtf8(replacement));
  return decodeNumeric(out);
}

// The longest body of more than 400 characters, the earliest among equals; a
// null string when there is none.
inline std::optional<QString> largestMatch(const QString& t, const QString& name) {
  const auto bodies = elementBodies(t, name);
  if (!bodies) return std::nullopt;
  QString best;
  qsizetype bestCount = -1;
  for (const QString& body : *bodies) {
    const qsizetype count = countCharacters(body);
    if (count > bestCount) {
      best = body;
      bestCount = count;
    }
  }
  if (bestCount <= 400) return QString();
  return best;
}

// The whole reader text, step by step; nothing when the engine fails anywhere.
inline std::optional<QString> readerText(const QString& html) {
  auto text = removeComments(html);
  if (!text) return std::nullopt;
  const auto rawTitle = title(*text);
  if (!rawTitle) return std::nullopt;
  const auto decodedTitle = decodeEntities(*rawTitle);
  if (!decodedTitle) return std::nullopt;
  const QString titleText = Text::trimmed(*decodedTitle);
  for (const char* kind :
       {"script", "style", "noscript", "svg", "nav", "header", "footer", "aside", "form", "iframe", "button"}) {
    text = removeElements(*text, QString::fromLatin1(kind));
    if (!text) return std::nullopt;
  }
  std::optional<QString> content;
  for (const char* kind : {"article", "main", "body"}) {
    const auto match = largestMatch(*text, QString::fromLatin1(kind));
    if (!match) return std::nullopt;
    if (!match->isNull()) {
      content = *match;
      break;
    }
  }
  if (!content) content = *text;
  for (auto step : {breakAtBlockEnds, breakAtBr, removeTags, decodeEntities}) {
    content = step(*content);
    if (!content) return std::nullopt;
  }
  QStringList lines;
  for (const QString& piece : content->split(u'\n')) {
    const QString line = Text::trimmedBlanks(piece);
    if (countCharacters(line) >= 30) lines.append(line);
  }
  const QString joined = lines.join(QStringLiteral("\n\n"));
  return titleText.isEmpty() ? joined : titleText + QStringLiteral("\n\n") + joined;
}

}  // namespace Reference
