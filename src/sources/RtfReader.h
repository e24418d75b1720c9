#pragma once

#include <QByteArray>
#include <QString>

// Our own reader of rich text: the plain characters of an RTF document, or of
// an RTFD folder's TXT.rtf. Formatting, tables of fonts, colours and styles,
// document information, pictures, headers and footers are left out.
namespace RtfReader {

// The document's characters; throws AppError when the bytes are not RTF.
QString text(const QByteArray& rtf);

// Reads an .rtf file, or the TXT.rtf inside an .rtfd folder; throws AppError.
QString read(const QString& path);

// The message of every failure to read rich text.
QString errorMessage();

}  // namespace RtfReader
