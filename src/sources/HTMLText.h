#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/CancelToken.h"

// The web page reader: a web address becomes plain reader text. Stateless and
// safe to call from any thread.
namespace HTMLText {

// Reads a document file (path, name suffix) as the document reader does.
using DocumentReading = std::function<QString(const QString& path, const QString& suffix)>;

// Downloads the page the text names and returns its reader text; a PDF, DOCX, RTF
// or picture in the response is read by `readDocument` (refused without one). An
// address typed without a scheme is fetched over http:// for a host of this machine
// or the local network, else over https:// (then http:// when the server answers
// TLS in plain HTTP). Blocks the calling thread (never the main one) until the
// request ends. Throws AppError with the message the user sees: a transport
// failure names the host and says what to try.
// A cancelled token stops the transfer within a tenth of a second (UserCancelled).
// `requested`, when given, is set to the address last requested (with the scheme put in
// front), also when the fetch fails after its address was understood.
QString fetch(const QString& urlText, const DocumentReading& readDocument = {}, const CancelTokenPtr& token = {},
              QUrl* requested = nullptr);

// The reader text of a whole HTML document: title, then the main content's
// lines of 30 or more characters, separated by blank lines.
QString readerText(const QString& html);

// The inner markup of the longest `tag` element when it has more than 400
// characters; the earliest wins among equally long ones.
std::optional<QString> largestMatch(const QString& html, const QString& tag);

// The 14 named entities and numeric character references decoded.
QString decodeEntities(const QString& text);

}  // namespace HTMLText
