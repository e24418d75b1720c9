#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>

#include "core/CancelToken.h"

// Text recognition with Tesseract's LSTM engine, dictionary on, in the desktop's
// languages whose data is installed, and English.
// Synchronous and safe on any thread: each thread keeps its own recogniser.
namespace OCR {

// The recognition work one request may do: a deadline shared by all its pages, and
// the request's token. Past the deadline recognition stops with an error; a
// cancelled token stops it quietly with what was read.
class Budget {
 public:
  static constexpr std::chrono::seconds perRequest{60};
  explicit Budget(CancelTokenPtr token = {}, std::chrono::milliseconds time = perRequest);
  bool cancelled() const { return token && token->isCancelled(); }
  bool expired() const { return std::chrono::steady_clock::now() >= deadline; }
  std::chrono::milliseconds remaining() const;
  std::chrono::milliseconds total() const { return time; }

 private:
  CancelTokenPtr token;
  std::chrono::milliseconds time;
  std::chrono::steady_clock::time_point deadline;
};

// Tesseract's codes of the desktop's languages (LANGUAGE, then LC_ALL, LC_MESSAGES or
// LANG), in the user's order: "deu", "chi_sim", … English among them only when named.
QStringList desktopLanguages();

// Once in a run of the program, after the first recognition that lacked the data of
// one of the desktop's languages: the message naming the packages that add it
// ("… install tesseract-ocr-deu …"). Empty every other time.
QString takeLanguageHint();

// The message when a request's recognition passes its deadline.
QString tooLongMessage(const Budget& budget);

// The recognised lines in the recogniser's order, joined with "\n", untrimmed;
// the empty text when nothing is recognised. Throws AppError when the recogniser fails.
QString recognize(const QImage& cgImage);
QString recognize(const QImage& cgImage, const Budget& budget);

// The text of an image file (PNG, JPEG, GIF, BMP, TIFF, HEIC …) given as a file URL.
// Throws AppError "Could not read the image." when the file does not load as an image.
// Images past the pixel bounds are read smaller (OcrImage::load).
QString recognize(const QUrl& imageAt, const CancelTokenPtr& token = {});

}  // namespace OCR
