#pragma once

#include <QByteArray>
#include <QString>

// What a web response's body is, told by its Content-Type and its first bytes,
// and a page's bytes as text in the charset it names.
namespace HTMLBody {

enum class Kind {
  page,      // HTML or other text: reader text
  document,  // a PDF, DOCX, RTF or picture: read as the document reader reads a file
  refused,   // anything else (a video, an archive, an unknown binary, an SVG drawing)
};

struct Type {
  Kind kind = Kind::page;
  QString suffix;    // for a document: the file name suffix its reader goes by
  QByteArray media;  // the media type, lower case, without parameters
};

// From the Content-Type header alone; an unknown or generic binary type is
// `refused` here and may become a document once its first bytes are seen.
Type declared(const QByteArray& contentType);

// The final type once the body's first bytes are known: a generic binary type
// (application/octet-stream) or none is told by its signature.
Type sniffed(const Type& declared, const QByteArray& head);

// The page's text: a byte-order mark decides; then valid UTF-8 is UTF-8; else the
// charset of the header, else of a <meta> in the first 4 KiB; else Latin-1.
QString decode(QByteArray&& body, const QByteArray& contentType);

// The charset a <meta> element names in the first 4 KiB, lower case; empty when none.
QByteArray metaCharset(const QByteArray& body);

}  // namespace HTMLBody
