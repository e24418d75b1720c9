#pragma once

#include <QString>
#include <memory>
#include <optional>

class PDFDoc;
class PdfBudget;

// One PDF's text layers, page by page, as pdftotext reads them: Poppler's own text
// output in reading order (columns one after the other, hyphenated line ends
// joined), one call per page with no box per word. One reader per thread: a
// document is not for two threads at once.
class PdfText {
 public:
  // Poppler's global settings must exist: they do while a Poppler::Document does.
  explicit PdfText(const QString& path);
  ~PdfText();
  PdfText(const PdfText&) = delete;
  PdfText& operator=(const PdfText&) = delete;

  bool isOk() const;
  int pageCount() const;
  // Page `index` (from 0), or nothing when the budget stopped it part way.
  std::optional<QString> page(int index, PdfBudget& work);

 private:
  std::unique_ptr<PDFDoc> document;
};
