#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

// Text recognition with Tesseract's LSTM engine, English, dictionary on.
// Synchronous and safe on any thread: each thread keeps its own recogniser.
namespace OCR {

// The recognised lines in the recogniser's order, joined with "\n", untrimmed;
// the empty text when nothing is recognised. Throws AppError when the recogniser fails.
QString recognize(const QImage& cgImage);

// The text of an image file (PNG, JPEG, GIF, BMP, TIFF, HEIC …) given as a file URL.
// Throws AppError "Could not read the image." when the file does not load as an image.
QString recognize(const QUrl& imageAt);

}  // namespace OCR
