// RtfReader on arbitrary bytes: no crash, no sanitizer report, no deep recursion,
// and never a lone surrogate in the text.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "core/AppError.h"
#include "sources/RtfReader.h"

namespace {

void check(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      ++i;
    else if (text[i].isSurrogate())
      std::abort();
  }
}

void read(const QByteArray& bytes) {
  try {
    check(RtfReader::text(bytes));
  } catch (const AppError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  read(bytes);
  read("{\\rtf1 " + bytes);  // past the signature check, whatever the input
  return 0;
}
