#pragma once

#include <string>

namespace Utf8Pieces {
// Splits pending bytes into complete valid text (appended to `text`) and an
// incomplete tail that a later piece may finish (left in `pending`). Bytes
// that can never become valid UTF-8 are dropped, so one stray byte cannot
// hold back every later piece of the answer.
// Returns true when nothing incomplete is left.
bool takeValid(std::string& pending, std::string& text);
}  // namespace Utf8Pieces
