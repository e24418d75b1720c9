#pragma once

#include <QImage>
#include <QString>

// Decoding image files and preparing bitmaps for the recogniser.
namespace OcrImage {

// The image in a file, decoded by Qt's image readers (EXIF orientation applied) or,
// for HEIC/HEIF, by libheif; a null image when neither can read it.
QImage load(const QString& path);

// An 8-bit grey bitmap as Tesseract reads text best: dark text on a light background,
// small (screen-sized) pictures enlarged. resolution is the pixel density to announce,
// 0 when unknown (the recogniser then estimates it from the text).
struct Prepared {
  QImage grey;
  int resolution = 0;
};
Prepared prepare(const QImage& image);

}  // namespace OcrImage
