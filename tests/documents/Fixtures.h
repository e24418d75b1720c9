#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Document fixtures made at test time.
namespace Fixtures {

// One page of a PDF written by writePdf(): lines of Helvetica text, and
// optionally a picture at the top left, two pixels a point.
struct PdfPage {
  QStringList lines;
  bool invisibleText = false;  // text render mode 3, as in a scan's hidden text layer
  QImage picture;              // none when null
};

// A small PDF with US Letter pages.
void writePdf(const QString& path, const QList<PdfPage>& pages);

// Black text on white, large enough to be read by text recognition.
QImage textPicture(const QString& text, int width = 1000, int height = 160);

// A scanned page's worth of lines, black on white, 40 pixels high each.
QImage linesPicture(const QStringList& lines, int width = 1100, const QString& family = QStringLiteral("DejaVu Sans"));

// Runs a program with arguments; true when it exits with status 0 within the
// time limit (it is killed after it).
bool run(const QString& program, const QStringList& arguments, const QString& workingDirectory = QString(),
         QByteArray* output = nullptr, int timeLimitMs = 120000);

void writeFile(const QString& path, const QByteArray& bytes);

// The message DocumentReader::read fails with for this file, or "(no error)".
QString errorOf(const QString& path);

// The share of the source's words (letters and digits, in lower case) that the text
// holds in the source's order (the longest common subsequence), or in any order.
double recall(const QString& text, const QString& source, bool inOrder = true);

// The share of the source's letters and digits that the text holds in the source's
// order: recall for scripts written without spaces between words (Japanese, Chinese).
double characterRecall(const QString& text, const QString& source);

}  // namespace Fixtures
