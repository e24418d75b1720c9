// The reader under libFuzzer: no crash or sanitizer report on any input, and on
// small inputs the same reader text as the patterns run by the
// regular-expression engine.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "ReferencePatterns.h"
#include "sources/HTMLScan.h"
#include "sources/HTMLText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString reader = HTMLText::readerText(text);
  HTMLText::decodeEntities(text);

  // The same bytes as UTF-16, lone surrogates and all.
  const QString units(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
  HTMLText::readerText(units);
  HTMLText::decodeEntities(units);

  if (size <= 2048) {
    // Counting is held to the boundary finder by the tests; here only the patterns are compared.
    Reference::countCharacters = [](const QString& s) { return HTMLScan::characterCount(s); };
    const auto expected = Reference::readerText(text);
    if (expected && *expected != reader) std::abort();
    const auto decoded = Reference::decodeEntities(text);
    if (decoded && *decoded != HTMLText::decodeEntities(text)) std::abort();
  }
  return 0;
}
