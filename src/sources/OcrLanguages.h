#pragma once

#include <QString>
#include <QStringList>
#include <set>
#include <string>

// Which Tesseract language data reads a picture: the desktop's languages, the language
// of a script the orientation and script detection found, and English.
namespace OcrLanguages {

// The languages that read text in a script as Tesseract's detection names it
// ("Greek" → {"ell"}, "Cyrillic" → {"rus", "ukr", …}), the usual one first; empty for
// Latin and for scripts without data of their own.
QStringList ofScript(const QString& script);

// The Debian package that installs a language's data: "chi_sim" → "tesseract-ocr-chi-sim".
QString package(const QString& code);

// The languages to read with, joined as Tesseract takes them ("ell+deu+eng"): the
// language of `script` when none of the desktop's languages covers it, then the desktop's
// languages, then English, each only when `installed` holds its data. What is missing is
// offered once in a run of the program as the hint OCR::takeLanguageHint() gives.
std::string choose(const std::set<std::string>& installed, const QString& script = {});

}  // namespace OcrLanguages
