#pragma once

#include <QString>
#include <optional>

// The web page reader: a web address becomes plain reader text. Stateless and
// safe to call from any thread.
namespace HTMLText {

// Downloads the page the text names and returns its reader text. Blocks the
// calling thread (never the main one) until the request ends. Throws AppError
// with the message the user sees; transport failures carry Qt's own description.
QString fetch(const QString& urlText);

// The reader text of a whole HTML document: title, then the main content's
// lines of 30 or more characters, separated by blank lines.
QString readerText(const QString& html);

// The inner markup of the longest `tag` element when it has more than 400
// characters; the earliest wins among equally long ones.
std::optional<QString> largestMatch(const QString& html, const QString& tag);

// The 14 named entities and numeric character references decoded.
QString decodeEntities(const QString& text);

}  // namespace HTMLText
