#pragma once

#include <QString>
#include <QUrl>

#include "core/CancelToken.h"

// A document file becomes plain text, by the file name's extension: PDF (with
// text recognition of scanned pages), DOCX, RTF and RTFD, images, and every
// other file as plain text. Stateless; synchronous, so call it on a background thread.
namespace DocumentReader {

// The text of the file the URL names, untrimmed except a PDF's text layer.
// Throws AppError with the message the user sees. A cancelled token stops text
// recognition early; what was read so far is returned.
QString read(const QUrl& url, const CancelTokenPtr& token = {});

// The same for a file whose type is named apart from its path (a path such as
// /proc/self/fd/N has no suffix of its own).
QString readAs(const QString& path, const QString& suffix, const CancelTokenPtr& token = {});

// The text layer when it has 41 or more characters after trimming, otherwise
// the first 15 pages recognised, joined with "\n\n".
QString readPDF(const QUrl& url, const CancelTokenPtr& token = {});

// The text of word/document.xml, through the ZIP tool.
QString readDOCX(const QUrl& url);

// The plain text of a DOCX's document.xml: paragraph ends, tabs and plain line
// breaks become characters, every other tag goes, entities are decoded.
QString docxText(const QString& xml);

// The file decoded by Input::decodeText, up to Input::textLimit bytes;
// "Unsupported file type." when it cannot be read.
QString readPlainText(const QString& path);

}  // namespace DocumentReader
