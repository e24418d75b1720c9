#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Hostile and large inputs, made cheaply: sparse files and streams, never gigabytes
// written out.
namespace Inputs {

void write(const QString& path, const QByteArray& bytes);
// The same under a name given as bytes (it need not be UTF-8).
void writeEncoded(const QByteArray& path, const QByteArray& bytes);
// A file of `size` bytes that takes no space on disk.
void sparse(const QString& path, qint64 size);
void fifo(const QString& path);
// A DOCX whose word/document.xml inflates to `inflated` bytes of one repeated
// paragraph, from a file of about inflated / 1000 bytes.
void docxBomb(const QString& path, qint64 inflated);
// A one-page PDF whose text layer is `text` (ASCII, no parentheses or backslashes).
QByteArray textPdf(const QByteArray& text);
// A DOCX whose one paragraph is `text` (stored, not compressed).
QByteArray docx(const QByteArray& text);
// A PDF of `pages` pages of `width` × `height` points, blank or filled black.
void pdf(const QString& path, int pages, double width, double height, bool black);
// A PDF of `pages` pages that all draw one content stream of `streamBytes` bytes
// of operators that show nothing, from a file of about streamBytes / 1000 bytes;
// before them a page of `firstPage` (ASCII, no parentheses) when it is given.
void sharedStreamPdf(const QString& path, int pages, qint64 streamBytes, const QByteArray& firstPage = {});
// A PDF of `pages` pages each showing one picture that declares width × height
// grey pixels, of which it holds 16 bytes.
void hugeImagePdf(const QString& path, int pages, qint64 width, qint64 height);
// A one-page PDF of `runs` text runs, every one at the same point.
void textRunsPdf(const QString& path, qint64 runs);
// An HEIC whose header declares width × height pixels around a tiny picture; false
// when no encoder is at hand.
bool heicClaiming(const QString& path, int width, int height);
// A progressive JPEG whose frame header declares width × height pixels around a
// tiny picture.
void progressiveJpegClaiming(const QString& path, int width, int height);
// A white, opaque PNG of 16 bits a channel (RGBA), width × height, written row by
// row (never held whole).
void deepPng(const QString& path, int width, int height);
// Black words on white, the text about `textHeight` pixels tall, on a canvas of
// width × height.
QImage words(const QString& text, int width, int height, int textHeight);

}  // namespace Inputs
