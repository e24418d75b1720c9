#include "sources/PdfText.h"

#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <string>

#include "sources/PdfBudget.h"

namespace {

void append(void* stream, const char* text, int length) {
  static_cast<std::string*>(stream)->append(text, size_t(length));
}

bool exhausted(void* budget) { return static_cast<PdfBudget*>(budget)->exhausted(); }

}  // namespace

PdfText::PdfText(const QString& path)
    : document(std::make_unique<PDFDoc>(std::make_unique<GooString>(path.toLocal8Bit().toStdString()))) {}

PdfText::~PdfText() = default;

bool PdfText::isOk() const { return document->isOk(); }

int PdfText::pageCount() const { return isOk() ? document->getNumPages() : 0; }

std::optional<QString> PdfText::page(int index, PdfBudget& work) {
  std::string text;
  {
    // pdftotext's settings: neither the physical layout nor the content stream's
    // order, no form feed between pages.
    TextOutputDev output(append, &text, false, 0, false, false);
    output.setTextPageBreaks(false);
    if (!output.isOk()) return QString();
    document->displayPageSlice(&output, index + 1, 72, 72, 0, true, false, false, -1, -1, -1, -1, exhausted, &work);
  }  // the page's text is written when its output ends
  if (work.stopped() != PdfBudget::Stop::none) return std::nullopt;
  return QString::fromStdString(text);
}
