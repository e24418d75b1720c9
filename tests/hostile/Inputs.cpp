#include "Inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

namespace Inputs {

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

void writeEncoded(const QByteArray& path, const QByteArray& bytes) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, bytes.constData(), size_t(bytes.size())) < 0) {
  }
  ::close(fd);
}

void sparse(const QString& path, qint64 size) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.resize(size);
}

void fifo(const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }

namespace {

void put16(QByteArray& out, quint16 v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}
void put32(QByteArray& out, quint32 v) {
  put16(out, quint16(v & 0xffff));
  put16(out, quint16(v >> 16));
}

// A ZIP archive of word/document.xml alone: `data` as stored in the archive
// (deflated when `method` is 8), `size` and `crc` of the member itself.
QByteArray documentZip(quint16 method, const QByteArray& data, quint32 size, quint32 crc) {
  const QByteArray name = "word/document.xml";
  QByteArray zip;
  put32(zip, 0x04034b50);
  put16(zip, 20), put16(zip, 0), put16(zip, method), put16(zip, 0), put16(zip, 0);
  put32(zip, crc), put32(zip, quint32(data.size())), put32(zip, size);
  put16(zip, quint16(name.size())), put16(zip, 0);
  zip += name;
  zip += data;
  const quint32 central = quint32(zip.size());
  put32(zip, 0x02014b50);
  put16(zip, 20), put16(zip, 20), put16(zip, 0), put16(zip, method), put16(zip, 0), put16(zip, 0);
  put32(zip, crc), put32(zip, quint32(data.size())), put32(zip, size);
  put16(zip, quint16(name.size())), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0);
  put32(zip, 0), put32(zip, 0);
  zip += name;
  const quint32 centralSize = quint32(zip.size()) - central;
  put32(zip, 0x06054b50);
  put16(zip, 0), put16(zip, 0), put16(zip, 1), put16(zip, 1);
  put32(zip, centralSize), put32(zip, central), put16(zip, 0);
  return zip;
}

}  // namespace

namespace {

// Raw deflate of prefix, `copies` × block and suffix, from one compressed copy of
// the block: each part is deflated on its own with a full flush, so it refers to
// nothing before it and the same bytes repeated inflate to many copies.
struct Deflated {
  QByteArray bytes;
  uLong crc = 0, adler = 1;
  qint64 size = 0;
};

Deflated deflateRepeated(const QByteArray& prefix, const QByteArray& block, qint64 copies, const QByteArray& suffix) {
  const auto part = [](const QByteArray& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray compressed(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_out = uInt(compressed.size());
    deflate(&z, Z_FULL_FLUSH);
    compressed.resize(compressed.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return compressed;
  };
  const auto bytes = [](const QByteArray& data) { return reinterpret_cast<const Bytef*>(data.constData()); };
  Deflated out;
  const auto add = [&](const QByteArray& data, const QByteArray& compressed, qint64 times) {
    const uLong crc = crc32(0, bytes(data), uInt(data.size()));
    const uLong adler = adler32(1, bytes(data), uInt(data.size()));
    for (qint64 i = 0; i < times; ++i) {
      out.bytes += compressed;
      out.crc = crc32_combine(out.crc, crc, data.size());
      out.adler = adler32_combine(out.adler, adler, data.size());
      out.size += data.size();
    }
  };
  if (!prefix.isEmpty()) add(prefix, part(prefix), 1);
  add(block, part(block), copies);
  if (!suffix.isEmpty()) add(suffix, part(suffix), 1);
  out.bytes += QByteArray("\x03\x00", 2);  // the final, empty block
  return out;
}

// A block of about 1 MiB of `unit` repeated.
QByteArray megabyteOf(const QByteArray& unit) {
  QByteArray block;
  while (block.size() + unit.size() <= (1 << 20)) block += unit;
  return block;
}

}  // namespace

void docxBomb(const QString& path, qint64 inflated) {
  QByteArray block = megabyteOf("<w:p><w:r><w:t>All work and no play makes a dull document.</w:t></w:r></w:p>");
  block += QByteArray((1 << 20) - block.size(), ' ');
  const Deflated stream = deflateRepeated({}, block, inflated / block.size(), {});
  write(path, documentZip(8, stream.bytes, quint32(stream.size), quint32(stream.crc)));
}

namespace {

QByteArray pdfOf(const QList<QByteArray>& objects) {
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

QByteArray textPdf(const QByteArray& text) {
  const QByteArray content = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
  return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>",
                "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

QByteArray docx(const QByteArray& text) {
  const QByteArray xml =
      "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:body></w:document>";
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(xml.constData()), uInt(xml.size())));
  return documentZip(0, xml, quint32(xml.size()), crc);
}

void pdf(const QString& path, int pages, double width, double height, bool black) {
  const QByteArray box = QByteArray::number(width) + ' ' + QByteArray::number(height);
  const QByteArray content = black ? "0 0 0 rg 0 0 " + box + " re f" : QByteArray();
  QList<QByteArray> objects;
  QByteArray kids;
  for (int i = 0; i < pages; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
  objects << "<< /Type /Catalog /Pages 2 0 R >>";
  objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  objects << "<< >>";  // 3: shared resources
  for (int i = 0; i < pages; ++i) {
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Resources 3 0 R /Contents " +
                   QByteArray::number(5 + 2 * i) + " 0 R >>";
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
  }
  write(path, pdfOf(objects));
}

namespace {

// A Flate-encoded PDF stream of prefix, `copies` × unit and suffix, with the
// dictionary entries in `entries`.
QByteArray flateStream(const QByteArray& entries, const QByteArray& prefix, const QByteArray& unit, qint64 copies,
                       const QByteArray& suffix) {
  const QByteArray block = megabyteOf(unit);
  const qint64 perBlock = block.size() / unit.size();
  const Deflated deflated = deflateRepeated(prefix, block, std::max<qint64>(1, copies / perBlock), suffix);
  QByteArray data = "\x78\xda" + deflated.bytes;  // the zlib header, then its checksum
  for (int shift = 24; shift >= 0; shift -= 8) data += char((deflated.adler >> shift) & 0xff);
  return "<< " + entries + " /Filter /FlateDecode /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

const QByteArray helvetica = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

}  // namespace

void sharedStreamPdf(const QString& path, int pages, qint64 streamBytes, const QByteArray& firstPage) {
  const QByteArray unit = "q 1 0 0 1 0 0 cm Q\n";
  const QByteArray text = "BT /F1 12 Tf 72 700 Td (" + firstPage + ") Tj ET";
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                            {},
                            flateStream({}, {}, unit, streamBytes / unit.size(), {}),
                            "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream"};
  QByteArray kids;
  const int first = firstPage.isEmpty() ? 1 : 0;
  for (int i = first; i <= pages; ++i) {
    kids += QByteArray::number(objects.size() + 1) + " 0 R ";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + helvetica + " /Contents " +
                   (i == 0 ? "4" : "3") + " 0 R >>";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages + 1 - first) + " >>";
  write(path, pdfOf(objects));
}

void hugeImagePdf(const QString& path, int pages, qint64 width, qint64 height) {
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}, "q 612 0 0 792 0 0 cm /Im1 Do Q"};
  objects[2] = "<< /Length " + QByteArray::number(objects[2].size()) + " >>\nstream\n" + objects[2] + "\nendstream";
  objects << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                 QByteArray::number(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 16 >>\nstream\n" +
                 QByteArray(16, '\x80') + "\nendstream";
  QByteArray kids;
  for (int i = 0; i < pages; ++i) {
    kids += QByteArray::number(5 + i) + " 0 R ";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 4 0 R >> >> "
               "/Contents 3 0 R >>";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
  write(path, pdfOf(objects));
}

void textRunsPdf(const QString& path, qint64 runs) {
  const QByteArray content = flateStream({}, "BT /F1 12 Tf\n", "1 0 0 1 100 100 Tm (word) Tj\n", runs, "ET\n");
  write(path,
        pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + helvetica + " /Contents 4 0 R >>",
               content}));
}

bool heicClaiming(const QString& path, int width, int height) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("small.png"));
  QImage small(64, 64, QImage::Format_RGB32);
  small.fill(Qt::white);
  small.save(png);
  if (QProcess::execute(QStringLiteral("heif-enc"),
                        {QStringLiteral("-q"), QStringLiteral("50"), png, QStringLiteral("-o"), path}) != 0)
    return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  // "ispe": version and flags, then width and height, big-endian.
  qsizetype at = bytes.indexOf("ispe");
  bool patched = false;
  while (at >= 0) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + 8 + i] = char((quint32(width) >> (24 - 8 * i)) & 0xff);
      bytes[at + 12 + i] = char((quint32(height) >> (24 - 8 * i)) & 0xff);
    }
    patched = true;
    at = bytes.indexOf("ispe", at + 4);
  }
  file.seek(0);
  file.write(bytes);
  return patched;
}

void progressiveJpegClaiming(const QString& path, int width, int height) {
  QImage small(64, 64, QImage::Format_RGB32);
  small.fill(Qt::white);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.write(small);
  QByteArray bytes = buffer.data();
  // SOF2: marker, length (2), precision (1), height (2), width (2).
  const qsizetype at = bytes.indexOf("\xff\xc2");
  if (at < 0) return;
  bytes[at + 5] = char(height >> 8), bytes[at + 6] = char(height & 0xff);
  bytes[at + 7] = char(width >> 8), bytes[at + 8] = char(width & 0xff);
  write(path, bytes);
}

namespace {
void pngChunk(QFile& file, const QByteArray& type, const QByteArray& data) {
  QByteArray chunk;
  for (int i = 3; i >= 0; --i) chunk += char((quint32(data.size()) >> (8 * i)) & 0xff);
  const QByteArray body = type + data;
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
  chunk += body;
  for (int i = 3; i >= 0; --i) chunk += char((crc >> (8 * i)) & 0xff);
  file.write(chunk);
}
}  // namespace

void deepPng(const QString& path, int width, int height) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write("\x89PNG\r\n\x1a\n");
  QByteArray header;
  for (const int v : {width, height})
    for (int i = 3; i >= 0; --i) header += char((quint32(v) >> (8 * i)) & 0xff);
  header += QByteArray("\x10\x06\0\0\0", 5);  // 16 bits, RGBA, deflate, no filter kind, no interlace
  pngChunk(file, "IHDR", header);
  // The first row white; each further row "Up" of nothing: the same again.
  QByteArray first(1 + qsizetype(width) * 8, '\xff');
  first[0] = 0;
  QByteArray next(1 + qsizetype(width) * 8, '\0');
  next[0] = 2;
  z_stream z{};
  deflateInit(&z, 1);
  QByteArray out(1 << 20, '\0');
  auto feed = [&](const QByteArray& row, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    z.avail_in = uInt(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      const qsizetype produced = out.size() - qsizetype(z.avail_out);
      if (produced > 0) pngChunk(file, "IDAT", out.left(produced));
    } while (z.avail_out == 0);
  };
  feed(first, Z_NO_FLUSH);
  for (int y = 1; y < height; ++y) feed(next, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
  deflateEnd(&z);
  pngChunk(file, "IEND", {});
}

QImage words(const QString& text, int width, int height, int textHeight) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(textHeight);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(textHeight, textHeight, width - 2 * textHeight, textHeight * 2), Qt::AlignLeft, text);
  return image;
}

}  // namespace Inputs
