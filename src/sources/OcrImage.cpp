#include "sources/OcrImage.h"

#include <libheif/heif.h>

#include <QImageReader>
#include <QList>
#include <algorithm>
#include <memory>

namespace OcrImage {
namespace {

constexpr int kSmallLine = 20;                     // pixels from ascender to descender
constexpr qint64 kMaxEnlargedPixels = 40'000'000;  // bounds the memory and time of enlarging

QImage loadHeif(const QString& path) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  if (!context) return {};
  const QByteArray file = path.toLocal8Bit();
  if (heif_context_read_from_file(context.get(), file.constData(), nullptr).code != heif_error_Ok) return {};
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return {};
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
  heif_image* rawImage = nullptr;
  if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return {};
  std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (!pixels || width <= 0 || height <= 0) return {};
  // copy() detaches from libheif's buffer, which dies with `image`.
  return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

// Luminance with transparency laid over white, as the picture would be seen on a page.
QImage toGrey(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  QImage grey(argb.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = grey.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      const int alpha = qAlpha(in[x]);
      out[x] = uchar((qGray(in[x]) * alpha + 255 * (255 - alpha)) / 255);
    }
  }
  return grey;
}

// The typical height of a text line in pixels: the median run of rows holding ink (dark
// on the light background). Unreliable layouts (columns out of step, pictures) give tall
// runs, which leave the picture as it is.
int typicalLineHeight(const QImage& grey) {
  QList<int> runs;
  int run = 0;
  for (int y = 0; y <= grey.height(); ++y) {
    bool ink = false;
    if (y < grey.height()) {
      const uchar* row = grey.constScanLine(y);
      for (int x = 0; x < grey.width() && !ink; ++x) ink = row[x] < 128;
    }
    if (ink) {
      ++run;
    } else if (run > 0) {
      if (run >= 4) runs.append(run);  // shorter ones are rules and underlines
      run = 0;
    }
  }
  if (runs.isEmpty()) return 0;
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

QImage load(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) image = loadHeif(path);
  return image;
}

Prepared prepare(const QImage& image) {
  Prepared result;
  result.grey = toGrey(image);
  QImage& grey = result.grey;

  // Light text on a dark background (dark themes, terminals) reads far better inverted.
  qint64 sum = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) sum += row[x];
  }
  const qint64 pixels = qint64(grey.width()) * grey.height();
  if (pixels > 0 && sum < 128 * pixels) grey.invertPixels();

  // Screen text (about 96 dpi, lines of 13-18 pixels) is below the size the recogniser
  // reads best; doubled, a 10 pt UI font comes back nearly without errors.
  const int lineHeight = typicalLineHeight(grey);
  if (lineHeight > 0 && lineHeight < kSmallLine && pixels <= kMaxEnlargedPixels / 4) {
    grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.enlarged = true;
  }
  return result;
}

}  // namespace OcrImage
