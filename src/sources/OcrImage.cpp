#include "sources/OcrImage.h"

#include <libheif/heif.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QPoint>
#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/AppError.h"
#include "core/Input.h"

namespace OcrImage {
namespace {

constexpr int kSmallLine = 17;                     // text rows of a line, in pixels, below which text is enlarged
constexpr int kShortRun = 48;                      // longer runs of one brightness are margins, not text
constexpr int kLetterGap = 2 * kShortRun;          // a wider gap in a dark band is no letter
constexpr int kTextRowChanges = 8;                 // a row crossing text changes brightness more often
constexpr qint64 kMaxEnlargedPixels = 40'000'000;  // bounds the memory and time of enlarging
constexpr int kMaxSide = 32'000;
// A page is rendered within this: 144 dpi of an A2 poster. Larger pages hold larger type.
constexpr qint64 kMaxPagePixels = 16'000'000;  // the recogniser's and Qt's own bound on a side

// Qt refuses images past 256 MB of pixels by default, which turns away a 600-dpi
// scan at 16 bits per channel or a large photo; the decode bound above keeps the
// real ceiling.
constexpr int kAllocationLimitMB = 1024;
// The decoded bytes of a picture of 16 bits a channel: 60 megapixels of RGBA.
constexpr qint64 kMaxDeepBytes = 480'000'000;

// A progressive JPEG keeps every coefficient of the whole picture while it decodes
// (two bytes a sample), whatever size it is decoded to: one past the decode bound
// cannot be decoded smaller. Reads the frame header through the markers before it.
bool isProgressiveJpeg(int fd) {
  unsigned char marker[4];
  off_t at = 2;  // after SOI
  for (int segments = 0; segments < 64; ++segments) {
    if (::pread(fd, marker, 4, at) != 4 || marker[0] != 0xFF) return false;
    const int type = marker[1];
    if (type == 0xD8 || (type >= 0xD0 && type <= 0xD7) || type == 0x01) {  // no length
      at += 2;
      continue;
    }
    // Start of frame: 0xC0..0xCF except DHT (C4), JPG (C8), DAC (CC).
    if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC)
      return type == 0xC2 || type == 0xC6 || type == 0xCA || type == 0xCE;
    if (type == 0xDA || type == 0xD9) return false;  // scan data or the end, with no frame
    at += 2 + ((marker[2] << 8) | marker[3]);
  }
  return false;
}

QString tooLargeMessage(const QString& path) {
  return QFileInfo(path).fileName() +
         QStringLiteral(" is too large: Brevio reads images of up to %1 megapixels.").arg(maxDecodePixels / 1'000'000);
}

// The size that keeps the picture's shape within `bound` pixels.
QSize fitted(QSize size, qint64 bound = maxOcrPixels) {
  const qint64 pixels = qint64(size.width()) * size.height();
  if (pixels <= bound && size.width() <= kMaxSide && size.height() <= kMaxSide) return size;
  double scale = std::sqrt(double(bound) / double(pixels));
  scale = std::min({scale, double(kMaxSide) / size.width(), double(kMaxSide) / size.height()});
  return QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
}

QImage loadHeif(const QString& path, const QString& name) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  if (!context) return {};
  const QByteArray file = QFile::encodeName(path);
  if (heif_context_read_from_file(context.get(), file.constData(), nullptr).code != heif_error_Ok) return {};
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return {};
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
  // The header tells the size: a tiny file can describe a picture of gigabytes.
  const qint64 declared =
      qint64(heif_image_handle_get_width(handle.get())) * qint64(heif_image_handle_get_height(handle.get()));
  if (declared > maxDecodePixels) throw AppError(tooLargeMessage(name));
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
  // QImage's accessors are calls, not inlined: taken once, not per pixel.
  const int width = grey.width(), height = grey.height();
  for (int y = 0; y <= height; ++y) {
    bool textRow = false;
    if (y < height) {
      const uchar* row = grey.constScanLine(y);
      int changes = 0, runStart = 0;
      qint64 light = 0, dark = 0;
      for (int x = 1; x <= width; ++x) {
        const bool before = row[x - 1] >= 128;
        if (x < width && (row[x] >= 128) == before) continue;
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

// A large dark area is taken by the recogniser's layout analysis for a picture, and the
// text in it or around it is lost: a band behind text (a selection, inverse video, a dark
// panel in a light window), the desktop around a window in a capture of the screen, a
// dark frame. Each is inverted, so its text reads dark on light like the rest and the
// surround becomes background; the windows and pictures it surrounds stay as they are.
// Small dark pieces are letters and stay.
void lightenDarkAreas(QImage& grey) {
  const int width = grey.width(), height = grey.height();
  const qint64 large = std::max<qint64>(qint64(width) * height / 100, 10000);
  // Detached here, once: the inversions below write into this same buffer.
  uchar* const pixels = grey.bits();
  const qsizetype stride = grey.bytesPerLine();
  // 1 where a pixel is dark and in no area yet: what a fill may still take. Pixels
  // change only where an area is inverted, and those are then taken, so this
  // says of each pixel what its brightness and the areas so far would.
  std::vector<uchar> open(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uchar* line = pixels + qsizetype(y) * stride;
    uchar* row = open.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) row[x] = line[x] < 128;
  }
  const auto rowOf = [&](int y) { return open.data() + size_t(y) * size_t(width); };
  // The first pixel of row y in [x, end) that is open (or not), else end: a
  // page-wide dark area is a few scans of memory a row, not several looks a pixel.
  const auto find = [&](int y, int x, int end, uchar value) {
    if (x >= end) return end;
    const uchar* row = rowOf(y);
    const void* at = std::memchr(row + x, value, size_t(end - x));
    return at ? int(static_cast<const uchar*>(at) - row) : end;
  };
  // Filled a run of a row at a time: time and memory follow the runs, not the pixels.
  struct Run {
    int y, from, to;  // [from, to)
  };
  std::vector<Run> runs;
  std::vector<QPoint> seeds;
  auto fillFrom = [&](int x, int y) {
    runs.clear();
    seeds.assign(1, QPoint(x, y));
    qint64 area = 0;
    while (!seeds.empty()) {
      const QPoint seed = seeds.back();
      seeds.pop_back();
      const int row = seed.y();
      uchar* const line = rowOf(row);
      if (!line[seed.x()]) continue;
      int from = seed.x();
      while (from > 0 && line[from - 1]) --from;
      const int to = find(row, seed.x() + 1, width, 0);
      std::memset(line + from, 0, size_t(to - from));
      runs.push_back({row, from, to});
      area += to - from;
      // A seed where each open stretch of the rows beside starts within this run.
      for (const int next : {row - 1, row + 1}) {
        if (next < 0 || next >= height) continue;
        for (int i = find(next, from, to, 1); i < to; i = find(next, find(next, i + 1, to, 0), to, 1))
          seeds.push_back(QPoint(i, next));
      }
    }
    if (area < large) return;
    // Inverted so that the area's own shade becomes white, as the page around it: a
    // grey band would still look like a picture.
    qint64 sum = 0;
    for (const Run& run : runs) {
      const uchar* line = pixels + qsizetype(run.y) * stride;
      for (int x = run.from; x < run.to; ++x) sum += line[x];
    }
    const int shade = int(sum / area);
    uchar inverted[256];
    for (int v = 0; v < 256; ++v) inverted[v] = uchar(std::clamp((255 - v) * 255 / std::max(1, 255 - shade), 0, 255));
    // Row by row, the area's runs with only letter-wide gaps between them make one
    // stretch, inverted whole: the band turns light and the letters in it dark. A wide
    // gap is a window or a picture the area surrounds, and stays as it is.
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.y < b.y || (a.y == b.y && a.from < b.from); });
    for (size_t i = 0; i < runs.size();) {
      uchar* line = pixels + qsizetype(runs[i].y) * stride;
      size_t end = i + 1;
      while (end < runs.size() && runs[end].y == runs[i].y && runs[end].from - runs[end - 1].to <= kLetterGap) ++end;
      const int from = runs[i].from, to = runs[end - 1].to;
      for (int x = from; x < to; ++x) line[x] = inverted[line[x]];
      // The letters turned dark are not read again as an area of their own.
      std::memset(rowOf(runs[i].y) + from, 0, size_t(to - from));
      i = end;
    }
  };
  for (int y = 0; y < height; ++y)
    for (int x = find(y, 0, width, 1); x < width; x = find(y, x + 1, width, 1)) fillFrom(x, y);
}

}  // namespace

QStringList fileSuffixes() {
  static const QStringList suffixes = [] {
    QStringList list;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
      // Vector drawings and documents are text with markup, not pictures of text.
      if (format == "svg" || format == "svgz" || format == "pdf") continue;
      list << QString::fromLatin1(format).toLower();
    }
    for (const char* heif : {"heic", "heif", "hif"}) list << QString::fromLatin1(heif);
    list.removeDuplicates();
    list.sort();
    return list;
  }();
  return suffixes;
}

bool hasImageSignature(const QString& path) {
  Input::File file = Input::File::open(path);
  if (!file.isOpen()) return false;
  char head[16] = {};
  const ssize_t got = ::pread(file.descriptor(), head, sizeof head, 0);
  if (got < 12) return false;
  const QByteArrayView bytes(head, got);
  const bool heif = bytes.sliced(4, 4) == "ftyp" &&
                    (bytes.sliced(8, 3) == "hei" || bytes.sliced(8, 3) == "hev" || bytes.sliced(8, 4) == "mif1" ||
                     bytes.sliced(8, 4) == "msf1" || bytes.sliced(8, 4) == "avif");
  return bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF87a") ||
         bytes.startsWith("GIF89a") || bytes.startsWith("II*\0") || bytes.startsWith("MM\0*") ||
         (bytes.startsWith("BM") && got >= 14) || (bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP") || heif;
}

double renderDpi(const QSizeF& points, double preferred) {
  if (!(points.width() > 0) || !(points.height() > 0)) return 0;
  const QSize full(int(std::min(1e9, points.width() * preferred / 72.0)),
                   int(std::min(1e9, points.height() * preferred / 72.0)));
  const QSize size = fitted(full.expandedTo(QSize(1, 1)), kMaxPagePixels);
  return std::min(preferred, preferred * double(size.width()) / double(full.width()));
}

QImage bounded(const QImage& image) {
  const QSize size = fitted(image.size());
  if (size == image.size()) return image;
  return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString drawingMessage(const QString& name) {
  return name + QStringLiteral(" is an SVG drawing, which Brevio does not read.");
}

QImage load(const QString& path) {
  static const bool limitRaised = [] {
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    return true;
  }();
  Q_UNUSED(limitRaised);
  const QString name = QFileInfo(path).fileName();
  Input::File file = Input::File::open(path);
  if (file.status() == Input::File::Status::notRegular) throw AppError(Input::notRegularMessage(name));
  if (!file.isOpen()) return {};
  if (file.size() > Input::fileLimit)
    throw AppError(Input::tooLargeMessage(name, QStringLiteral("images"), Input::fileLimit));

  QFile device;
  if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return {};
  QImageReader reader(&device);
  // Told by the content, before any reader is asked for the size: the SVG reader
  // needs fonts (which abort a program without a GUI) and follows references
  // to other files.
  const QByteArray format = reader.format().toLower();
  if (format == "svg" || format == "svgz") throw AppError(drawingMessage(name));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  QImage image;
  if (size.isValid() || reader.canRead()) {
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    const QSize target = size.isValid() ? fitted(size) : QSize();
    // A baseline JPEG decodes straight at a smaller size; other formats (and a
    // progressive JPEG) decode whole first, which only the decode bound keeps in check.
    const bool progressive = format == "jpeg" && isProgressiveJpeg(file.descriptor());
    if (size.isValid() && target != size && !progressive && reader.supportsOption(QImageIOHandler::ScaledSize))
      reader.setScaledSize(target);
    else if (pixels > maxDecodePixels)
      throw AppError(tooLargeMessage(name));
    // 16 bits a channel is decoded as such and copied on the way to grey: past
    // this the copies alone would pass the memory bound of one read.
    const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    if (depth > 32 && pixels * (depth / 8) > kMaxDeepBytes)
      throw AppError(name + QStringLiteral(" is too large: Brevio reads images of 16 bits a channel of up to %1 "
                                           "megapixels.")
                                .arg(kMaxDeepBytes / 8 / 1'000'000));
    image = reader.read();
    // Deep colour (16 bits a channel) is twice the memory for nothing text needs:
    // narrowed in place before any scaled copy is made.
    if (image.depth() > 32) image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  }
  if (image.isNull()) image = loadHeif(file.procPath(), name);
  return bounded(image);
}

Prepared prepare(const QImage& image) {
  Prepared result;
  result.grey = toGrey(image);
  QImage& grey = result.grey;

  // Light text on dark (dark themes, terminals, selections, inverse video) reads far
  // better inverted: each dark area first, then the whole picture where light text on
  // dark is still the most.
  lightenDarkAreas(grey);
  const TextRows rows = scanRows(grey);
  if (rows.darkBackground) grey.invertPixels();

  // Screen text (about 96 dpi) is below the size the recogniser reads best; doubled,
  // a 10 pt UI font comes back nearly without errors.
  const qint64 pixels = qint64(grey.width()) * grey.height();
  if (rows.lineHeight > 0 && rows.lineHeight < kSmallLine && pixels <= kMaxEnlargedPixels / 4) {
    grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.enlarged = true;
  }
  return result;
}

bool isPlain(const QImage& grey) {
  uchar low = 255, high = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    const auto [least, most] = std::minmax_element(row, row + grey.width());
    low = std::min(low, *least);
    high = std::max(high, *most);
    if (high - low > 8) return false;
  }
  return true;
}

}  // namespace OcrImage
