#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Decoding image files and preparing bitmaps for the recogniser.
namespace OcrImage {

// Pixel bounds. A bitmap is read by the recogniser at no more than maxOcrPixels
// (larger ones are scaled down first: a 600-dpi A4 scan keeps about 510 dpi); an
// image file is decoded only when it has no more than maxDecodePixels.
constexpr qint64 maxOcrPixels = 25'000'000;
constexpr qint64 maxDecodePixels = 120'000'000;

// The file name suffixes (lower case) read as images: every format Qt's readers
// decode here, and HEIC/HEIF through libheif.
QStringList fileSuffixes();

// True when the file starts like a PNG, JPEG, GIF, TIFF, BMP, WebP or HEIF image,
// whatever its name says.
bool hasImageSignature(const QString& path);

// The resolution at which a page of `points` renders within the page's pixel bound
// (16 megapixels: 144 dpi of an A2 page), `preferred` at most; 0 for a page without an area.
double renderDpi(const QSizeF& points, double preferred);

// The bitmap scaled down into the recogniser's pixel bound (unchanged when within it).
QImage bounded(const QImage& image);

// "NAME is an SVG drawing, which Brevio does not read." A drawing can name fonts and
// other files to draw; Brevio reads only what is inside the chosen file.
QString drawingMessage(const QString& name);

// The image in a file, decoded by Qt's image readers (EXIF orientation applied) or,
// for HEIC/HEIF, by libheif, within the pixel bounds; a null image when neither can
// read it. Throws AppError for a pipe or device, a file past Input::fileLimit, an SVG
// drawing (whatever its name), and a picture past maxDecodePixels that cannot be
// decoded smaller.
QImage load(const QString& path);

// An 8-bit grey bitmap as Tesseract reads text best: dark text on a light background,
// small text (screen captures) enlarged twice. The recogniser estimates the resolution
// from the text itself.
struct Prepared {
  QImage grey;
  bool enlarged = false;
};
Prepared prepare(const QImage& image);

// True when an 8-bit grey bitmap is all of nearly one shade.
bool isPlain(const QImage& grey);

}  // namespace OcrImage
