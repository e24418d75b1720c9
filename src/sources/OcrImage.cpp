#include "sources/OcrImage.h"

#include <libheif/heif.h>

#include <QImageReader>
#include <QList>
#include <QPoint>
#include <algorithm>
#include <memory>
#include <vector>

namespace OcrImage {
namespace {

constexpr int kSmallLine = 17;                     // text rows of a line, in pixels, below which text is enlarged
constexpr int kShortRun = 48;                      // longer runs of one brightness are margins, not text
constexpr int kTextRowChanges = 8;                 // a row crossing text changes brightness more often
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

// What the rows of a picture say about its text. A row crossing a line of text changes
// between dark and light many times; rows of margins, rules or a plain desktop do not.
// Within text rows the short runs are strokes and the gaps between them, mostly
// background, so their majority tells the background's brightness; long runs (margins,
// a dark desktop around a light window) are left out of that count.
struct TextRows {
  int lineHeight = 0;  // the median run of text rows; 0 when no text rows were found
  bool darkBackground = false;
};

TextRows scanRows(const QImage& grey) {
  QList<int> lineRuns;
  int textRun = 0;
  qint64 lightPixels = 0, darkPixels = 0;
  for (int y = 0; y <= grey.height(); ++y) {
    bool textRow = false;
    if (y < grey.height()) {
      const uchar* row = grey.constScanLine(y);
      int changes = 0, runStart = 0;
      qint64 light = 0, dark = 0;
      for (int x = 1; x <= grey.width(); ++x) {
        const bool before = row[x - 1] >= 128;
        if (x < grey.width() && (row[x] >= 128) == before) continue;
        const int length = x - runStart;
        if (length <= kShortRun) (before ? light : dark) += length;
        runStart = x;
        ++changes;
      }
      textRow = changes > kTextRowChanges;
      if (textRow) {
        lightPixels += light;
        darkPixels += dark;
      }
    }
    if (textRow) {
      ++textRun;
    } else if (textRun > 0) {
      if (textRun >= 4) lineRuns.append(textRun);  // shorter ones are rules and underlines
      textRun = 0;
    }
  }
  TextRows rows;
  rows.darkBackground = darkPixels > lightPixels;
  if (!lineRuns.isEmpty()) {
    std::nth_element(lineRuns.begin(), lineRuns.begin() + lineRuns.size() / 2, lineRuns.end());
    rows.lineHeight = lineRuns[lineRuns.size() / 2];
  }
  return rows;
}

// A large dark area reaching the edge (the desktop around a window in a capture of the
// screen, a dark frame) is taken by the recogniser's layout analysis for a picture and
// hides all the text it surrounds, so it becomes background. Small dark pieces at the
// edge are letters cut by the picture's border and stay.
void clearDarkSurround(QImage& grey) {
  const int width = grey.width(), height = grey.height();
  const qint64 large = std::max<qint64>(qint64(width) * height / 100, 10000);
  std::vector<uchar> seen(size_t(width) * size_t(height), 0);
  std::vector<QPoint> stack, area;
  auto dark = [&](int x, int y) { return grey.constScanLine(y)[x] < 128; };
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uchar& mark = seen[size_t(y) * size_t(width) + size_t(x)];
    if (mark || !dark(x, y)) return;
    mark = 1;
    stack.push_back(QPoint(x, y));
  };
  auto fillFrom = [&](int x, int y) {
    if (seen[size_t(y) * size_t(width) + size_t(x)] || !dark(x, y)) return;
    area.clear();
    visit(x, y);
    while (!stack.empty()) {
      const QPoint p = stack.back();
      stack.pop_back();
      area.push_back(p);
      visit(p.x() + 1, p.y());
      visit(p.x() - 1, p.y());
      visit(p.x(), p.y() + 1);
      visit(p.x(), p.y() - 1);
    }
    if (qint64(area.size()) < large) return;
    for (const QPoint& p : area) grey.scanLine(p.y())[p.x()] = 255;
  };
  for (int x = 0; x < width; ++x) {
    fillFrom(x, 0);
    fillFrom(x, height - 1);
  }
  for (int y = 0; y < height; ++y) {
    fillFrom(0, y);
    fillFrom(width - 1, y);
  }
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

  const TextRows rows = scanRows(grey);
  // Light text on a dark background (dark themes, terminals) reads far better inverted.
  if (rows.darkBackground) grey.invertPixels();
  clearDarkSurround(grey);

  // Screen text (about 96 dpi) is below the size the recogniser reads best; doubled,
  // a 10 pt UI font comes back nearly without errors.
  const qint64 pixels = qint64(grey.width()) * grey.height();
  if (rows.lineHeight > 0 && rows.lineHeight < kSmallLine && pixels <= kMaxEnlargedPixels / 4) {
    grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.enlarged = true;
  }
  return result;
}

}  // namespace OcrImage
