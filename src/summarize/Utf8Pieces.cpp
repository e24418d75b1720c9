#include "summarize/Utf8Pieces.h"

namespace {

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether `b` may follow `lead` as the second byte (excludes overlongs, surrogates, > U+10FFFF).
bool validSecond(unsigned char lead, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (lead == 0xE0) return b >= 0xA0;
  if (lead == 0xED) return b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90;
  if (lead == 0xF4) return b <= 0x8F;
  return true;
}

}  // namespace

bool Utf8Pieces::takeValid(std::string& pending, std::string& text) {
  std::string out;
  size_t i = 0;
  const size_t n = pending.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(pending[i]);
    const int len = sequenceLength(lead);
    if (len == 0) {
      ++i;
      continue;
    }
    size_t j = 1;
    bool broken = false;
    while (j < static_cast<size_t>(len) && i + j < n) {
      const auto b = static_cast<unsigned char>(pending[i + j]);
      if (j == 1 ? !validSecond(lead, b) : (b & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      ++j;
    }
    if (broken) {
      i += j;  // drop the lead and the continuation bytes it had
      continue;
    }
    if (j < static_cast<size_t>(len)) {  // incomplete tail: wait for the next piece
      text += out;
      pending.erase(0, i);
      return false;
    }
    out.append(pending, i, len);
    i += len;
  }
  text += out;
  pending.clear();
  return true;
}
