// Markdown::render on arbitrary text: no crash or sanitizer report, every run
// has text, and the shown text never holds more characters than the rewritten
// input (markup is only ever removed).
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "ui/Markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const Markdown::Runs runs = Markdown::render(text);
  for (const Markdown::Run& run : runs)
    if (run.text.isEmpty()) std::abort();
  if (Markdown::plainText(runs).size() > Markdown::rewriteLines(text).size()) std::abort();
  Markdown::html(runs);
  return 0;
}
