#include "Fixtures.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <vector>

#include "core/AppError.h"
#include "sources/DocumentReader.h"

namespace Fixtures {

namespace {

QByteArray pdfString(const QString& text) {
  QByteArray bytes = text.toLatin1();
  bytes.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
  return "(" + bytes + ")";
}

QByteArray grayPixels(const QImage& picture) {
  const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
  QByteArray pixels;
  pixels.reserve(gray.width() * gray.height());
  for (int y = 0; y < gray.height(); ++y)
    pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());
  return pixels;
}

}  // namespace

void writePdf(const QString& path, const QList<PdfPage>& pages) {
  QList<QByteArray> objects;  // object n is objects[n - 1]
  objects.append("<< /Type /Catalog /Pages 2 0 R >>");
  objects.append(QByteArray());  // the page tree, once the pages are known
  objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  QByteArray kids;
  for (const PdfPage& page : pages) {
    QByteArray content;
    QByteArray xobjects;
    if (!page.picture.isNull()) {
      // zlib's stream without qCompress's four-byte length prefix.
      const QByteArray deflated = qCompress(grayPixels(page.picture)).mid(4);
      objects.append("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(page.picture.width()) +
                     " /Height " + QByteArray::number(page.picture.height()) +
                     " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                     QByteArray::number(deflated.size()) + " >>\nstream\n" + deflated + "\nendstream");
      xobjects = " /XObject << /Im1 " + QByteArray::number(objects.size()) + " 0 R >>";
      // Two pixels a point: rendered at 144 dpi the picture comes back pixel for pixel.
      const double width = page.picture.width() / 2.0, height = page.picture.height() / 2.0;
      content += "q " + QByteArray::number(width) + " 0 0 " + QByteArray::number(height) + " 54 " +
                 QByteArray::number(792 - 54 - height) + " cm /Im1 Do Q\n";
    }
    if (!page.lines.isEmpty()) {
      content += "BT /F1 11 Tf 14 TL " + QByteArray(page.invisibleText ? "3" : "0") + " Tr 54 740 Td\n";
      for (const QString& line : page.lines) content += pdfString(line) + " Tj T*\n";
      content += "ET\n";
    }
    objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    const int contentNumber = objects.size();
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >>" +
                   xobjects + " >> /Contents " + QByteArray::number(contentNumber) + " 0 R >>");
    kids += QByteArray::number(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";

  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  writeFile(path, pdf);
}

QImage textPicture(const QString& text, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(height / 3);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(picture.rect().adjusted(20, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  return picture;
}

QImage linesPicture(const QStringList& lines, int width, const QString& family) {
  QImage picture(width, int(lines.size()) * 64 + 40, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  QFont font(family);
  font.setPixelSize(36);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (qsizetype i = 0; i < lines.size(); ++i) painter.drawText(QPoint(30, int(i) * 64 + 64), lines[i]);
  return picture;
}

bool run(const QString& program, const QStringList& arguments, const QString& workingDirectory, QByteArray* output,
         int timeLimitMs) {
  QProcess process;
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted(-1) || !process.waitForFinished(timeLimitMs)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  if (output) *output = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QString errorOf(const QString& path) {
  try {
    DocumentReader::read(QUrl::fromLocalFile(path));
  } catch (const AppError& error) {
    return error.message;
  }
  return QStringLiteral("(no error)");
}

namespace {

QStringList wordsOf(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
  QStringList words;
  for (auto it = word.globalMatch(text.toLower()); it.hasNext();) words << it.next().captured();
  return words;
}

}  // namespace

namespace {

// The length of the longest common subsequence of two lists.
template <typename List>
qsizetype commonInOrder(const List& want, const List& got) {
  std::vector<qsizetype> previous(size_t(got.size()) + 1, 0), current(previous.size(), 0);
  for (const auto& w : want) {
    for (qsizetype j = 0; j < got.size(); ++j)
      current[size_t(j) + 1] =
          w == got[j] ? previous[size_t(j)] + 1 : std::max(previous[size_t(j) + 1], current[size_t(j)]);
    std::swap(previous, current);
  }
  return previous.back();
}

}  // namespace

double recall(const QString& text, const QString& source, bool inOrder) {
  const QStringList want = wordsOf(source), got = wordsOf(text);
  if (want.isEmpty()) return 1.0;
  if (!inOrder) {
    QHash<QString, int> have;
    for (const QString& w : got) ++have[w];
    int found = 0;
    for (const QString& w : want)
      if (have.value(w) > 0) {
        --have[w];
        ++found;
      }
    return double(found) / want.size();
  }
  return double(commonInOrder(want, got)) / want.size();
}

double characterRecall(const QString& text, const QString& source) {
  const QString want = wordsOf(source).join(QString()), got = wordsOf(text).join(QString());
  if (want.isEmpty()) return 1.0;
  return double(commonInOrder(want, got)) / want.size();
}

}  // namespace Fixtures
