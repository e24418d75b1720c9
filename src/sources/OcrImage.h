#pragma once

#include <QImage>
#include <QString>

// Decoding image files and preparing bitmaps for the recogniser.
namespace OcrImage {

// The image in a file, decoded by Qt's image readers (EXIF orientation applied) or,
// for HEIC/HEIF, by libheif; a null image when neither can read it.
QImage load(const QString& path);

// An 8-bit grey bitmap as Tesseract reads text best: dark text on a light background,
// small text (screen captures) enlarged twice. The recogniser estimates the resolution
// from the text itself.
struct Prepared {
  QImage grey;
  bool enlarged = false;
};
Prepared prepare(const QImage& image);

}  // namespace OcrImage
