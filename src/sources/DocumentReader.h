#pragma once

#include <QString>
#include <QUrl>

// A document file becomes plain text, by the file name's extension: PDF (with
// text recognition of scanned pages), DOCX, RTF and RTFD, images, and every
// other file as plain text. Stateless; synchronous, so call it on a background thread.
namespace DocumentReader {

// The text of the file the URL names, untrimmed except a PDF's text layer.
// Throws AppError with the message the user sees.
QString read(const QUrl& url);

// The text layer when it has 41 or more characters after trimming, otherwise
// the first 15 pages recognised, joined with "\n\n".
QString readPDF(const QUrl& url);

// The text of word/document.xml, through the ZIP tool.
QString readDOCX(const QUrl& url);

// The plain text of a DOCX's document.xml: paragraph ends, tabs and plain line
// breaks become characters, every other tag goes, entities are decoded.
QString docxText(const QString& xml);

// The file as UTF-8, else as Latin-1; "Unsupported file type." when it cannot be read.
QString readPlainText(const QString& path);

}  // namespace DocumentReader
