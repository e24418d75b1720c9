#pragma once

#include <QString>
#include <QUrl>

#include "core/CancelToken.h"
#include "core/Input.h"

// A document file becomes plain text, judged by its content first and its name
// second: PDF (with text recognition of scanned pages), DOCX, OpenDocument (ODT,
// ODP, ODS, flat ODT), EPUB, RTF and RTFD, HTML, images, and plain text in any
// encoding. Anything else (other archives, office files of other formats, compressed
// or random bytes) is "Unsupported file type.". Stateless; synchronous, so call it
// on a background thread.
namespace DocumentReader {

// The text of the file the URL names, untrimmed except a PDF's text layer.
// Throws AppError with the message the user sees. A cancelled token stops text
// recognition early; what was read so far is returned. `notice`, when given, gets
// what the user should know of a read that left something out (pages past the
// recognition bound).
QString read(const QUrl& url, const CancelTokenPtr& token = {}, QString* notice = nullptr);

// The same for a file whose type is named apart from its path (a path such as
// /proc/self/fd/N has no suffix of its own).
QString readAs(const QString& path, const QString& suffix, const CancelTokenPtr& token = {}, QString* notice = nullptr);

// Every page's text layer in reading order; a page without a page of text (fewer
// than 41 characters, or a stamp on a scan) read by text recognition, at most 15
// such pages, joined with "\n\n".
QString readPDF(const QUrl& url, const CancelTokenPtr& token = {}, QString* notice = nullptr);

// The text of word/document.xml, then its footnotes and endnotes, through the ZIP tool.
QString readDOCX(const QUrl& url);

// The text of a DOCX's XML part (the document or its notes) as a reader sees it:
// paragraph ends, tabs, breaks and non-breaking hyphens become characters; deleted
// text, field instructions and the fallback of an alternate content go.
QString docxText(const QString& xml);

// The text of an OpenDocument content.xml or flat document.
QString openDocumentText(const QString& xml);

// The text of an XHTML chapter.
QString xhtmlText(const QString& xml);

// An OpenDocument or EPUB archive already opened.
QString readOpenDocument(const Input::File& file, const QString& name);
QString readEPUB(const Input::File& file, const QString& name);

// The file decoded by Input::decodeText, up to Input::textLimit bytes;
// "Unsupported file type." when it cannot be read or holds no text.
QString readPlainText(const QString& path);

}  // namespace DocumentReader
