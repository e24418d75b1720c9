#include "sources/OcrLanguages.h"

#include <QHash>
#include <algorithm>
#include <mutex>

#include "sources/OCR.h"

namespace {

std::mutex hintLock;
QString pendingHint;
QStringList hintedPackages;

// Each package is named once in a run of the program, after the first recognition
// that lacked it; hints not yet taken are kept together.
void offerHint(const QStringList& codes, const QString& what) {
  QStringList packages;
  for (const QString& code : codes) packages << OcrLanguages::package(code);
  const std::lock_guard<std::mutex> lock(hintLock);
  for (const QString& name : packages)
    if (hintedPackages.contains(name)) return;
  hintedPackages << packages;
  const QString hint =
      QStringLiteral("Install %1 so that text recognition reads %2.").arg(packages.join(QStringLiteral(", ")), what);
  pendingHint = pendingHint.isEmpty() ? hint : pendingHint + u' ' + hint;
}

struct Script {
  QStringList codes;  // the usual language first
  QString name;       // of the usual language, for the hint
};

}  // namespace

namespace OcrLanguages {

QStringList ofScript(const QString& script) {
  // The scripts of Tesseract's detection (osd.traineddata) that Latin data cannot read.
  static const QHash<QString, QStringList> languages{
      {u"Greek"_qs, {u"ell"_qs, u"grc"_qs}},
      {u"Cyrillic"_qs, {u"rus"_qs, u"ukr"_qs, u"bul"_qs, u"srp"_qs, u"bel"_qs, u"mkd"_qs, u"kaz"_qs}},
      {u"Japanese"_qs, {u"jpn"_qs}},
      {u"Hiragana"_qs, {u"jpn"_qs}},
      {u"Katakana"_qs, {u"jpn"_qs}},
      {u"Han"_qs, {u"chi_sim"_qs, u"chi_tra"_qs, u"jpn"_qs}},
      {u"Korean"_qs, {u"kor"_qs}},
      {u"Hangul"_qs, {u"kor"_qs}},
      {u"Arabic"_qs, {u"ara"_qs, u"fas"_qs, u"urd"_qs}},
      {u"Hebrew"_qs, {u"heb"_qs, u"yid"_qs}},
      {u"Devanagari"_qs, {u"hin"_qs, u"mar"_qs, u"nep"_qs, u"san"_qs}},
      {u"Bengali"_qs, {u"ben"_qs, u"asm"_qs}},
      {u"Thai"_qs, {u"tha"_qs}},
      {u"Tamil"_qs, {u"tam"_qs}},
      {u"Telugu"_qs, {u"tel"_qs}},
      {u"Kannada"_qs, {u"kan"_qs}},
      {u"Malayalam"_qs, {u"mal"_qs}},
      {u"Gujarati"_qs, {u"guj"_qs}},
      {u"Gurmukhi"_qs, {u"pan"_qs}},
      {u"Oriya"_qs, {u"ori"_qs}},
      {u"Sinhala"_qs, {u"sin"_qs}},
      {u"Georgian"_qs, {u"kat"_qs}},
      {u"Armenian"_qs, {u"hye"_qs}},
      {u"Ethiopic"_qs, {u"amh"_qs}},
      {u"Khmer"_qs, {u"khm"_qs}},
      {u"Lao"_qs, {u"lao"_qs}},
      {u"Myanmar"_qs, {u"mya"_qs}},
      {u"Tibetan"_qs, {u"bod"_qs}},
      {u"Thaana"_qs, {u"div"_qs}}};
  return languages.value(script);
}

QString package(const QString& code) {
  return QStringLiteral("tesseract-ocr-") + QString(code).replace(u'_', u'-').toLower();
}

std::string choose(const std::set<std::string>& installed, const QString& script) {
  static const QHash<QString, QString> names{
      {u"ell"_qs, u"Greek"_qs},       {u"rus"_qs, u"Russian"_qs},   {u"jpn"_qs, u"Japanese"_qs},
      {u"chi_sim"_qs, u"Chinese"_qs}, {u"kor"_qs, u"Korean"_qs},    {u"ara"_qs, u"Arabic"_qs},
      {u"heb"_qs, u"Hebrew"_qs},      {u"hin"_qs, u"Hindi"_qs},     {u"ben"_qs, u"Bengali"_qs},
      {u"tha"_qs, u"Thai"_qs},        {u"tam"_qs, u"Tamil"_qs},     {u"tel"_qs, u"Telugu"_qs},
      {u"kan"_qs, u"Kannada"_qs},     {u"mal"_qs, u"Malayalam"_qs}, {u"guj"_qs, u"Gujarati"_qs},
      {u"pan"_qs, u"Punjabi"_qs},     {u"ori"_qs, u"Oriya"_qs},     {u"sin"_qs, u"Sinhala"_qs},
      {u"kat"_qs, u"Georgian"_qs},    {u"hye"_qs, u"Armenian"_qs},  {u"amh"_qs, u"Amharic"_qs},
      {u"khm"_qs, u"Khmer"_qs},       {u"lao"_qs, u"Lao"_qs},       {u"mya"_qs, u"Burmese"_qs},
      {u"bod"_qs, u"Tibetan"_qs},     {u"div"_qs, u"Dhivehi"_qs}};
  const auto has = [&](const QString& code) { return installed.count(code.toStdString()) > 0; };
  QStringList chosen, missing;
  const QStringList desktop = OCR::desktopLanguages();
  for (const QString& code : desktop) {
    if (code == u"eng" || chosen.contains(code) || missing.contains(code)) continue;
    (has(code) ? chosen : missing).append(code);
  }
  if (!missing.isEmpty())
    offerHint(missing,
              missing.size() == 1 ? QStringLiteral("your language too") : QStringLiteral("your languages too"));

  // A script the desktop's languages do not cover: its usual language, or the first of
  // its others that is installed, reads first.
  const QStringList forScript = ofScript(script);
  const bool covered =
      std::any_of(forScript.begin(), forScript.end(), [&](const QString& code) { return chosen.contains(code); });
  if (!forScript.isEmpty() && !covered) {
    const auto found = std::find_if(forScript.begin(), forScript.end(), has);
    if (found != forScript.end())
      chosen.prepend(*found);
    else if (!std::any_of(forScript.begin(), forScript.end(),
                          [&](const QString& code) { return missing.contains(code); }))
      offerHint({forScript.first()}, names.value(forScript.first(), script) + QStringLiteral(" text"));
  }
  chosen.append(QStringLiteral("eng"));
  return chosen.join(u'+').toStdString();
}

}  // namespace OcrLanguages

namespace OCR {

QStringList desktopLanguages() {
  // Tesseract's names for the languages of the locale's two- and three-letter codes.
  static const QHash<QString, QString> names{
      {u"de"_qs, u"deu"_qs},        {u"fr"_qs, u"fra"_qs},        {u"es"_qs, u"spa"_qs},
      {u"it"_qs, u"ita"_qs},        {u"pt"_qs, u"por"_qs},        {u"nl"_qs, u"nld"_qs},
      {u"pl"_qs, u"pol"_qs},        {u"cs"_qs, u"ces"_qs},        {u"sk"_qs, u"slk"_qs},
      {u"sl"_qs, u"slv"_qs},        {u"hr"_qs, u"hrv"_qs},        {u"sr"_qs, u"srp"_qs},
      {u"ru"_qs, u"rus"_qs},        {u"uk"_qs, u"ukr"_qs},        {u"be"_qs, u"bel"_qs},
      {u"bg"_qs, u"bul"_qs},        {u"el"_qs, u"ell"_qs},        {u"tr"_qs, u"tur"_qs},
      {u"sv"_qs, u"swe"_qs},        {u"da"_qs, u"dan"_qs},        {u"nb"_qs, u"nor"_qs},
      {u"nn"_qs, u"nor"_qs},        {u"no"_qs, u"nor"_qs},        {u"fi"_qs, u"fin"_qs},
      {u"hu"_qs, u"hun"_qs},        {u"ro"_qs, u"ron"_qs},        {u"et"_qs, u"est"_qs},
      {u"lv"_qs, u"lav"_qs},        {u"lt"_qs, u"lit"_qs},        {u"ca"_qs, u"cat"_qs},
      {u"eu"_qs, u"eus"_qs},        {u"gl"_qs, u"glg"_qs},        {u"ga"_qs, u"gle"_qs},
      {u"is"_qs, u"isl"_qs},        {u"ja"_qs, u"jpn"_qs},        {u"ko"_qs, u"kor"_qs},
      {u"zh_CN"_qs, u"chi_sim"_qs}, {u"zh_SG"_qs, u"chi_sim"_qs}, {u"zh_TW"_qs, u"chi_tra"_qs},
      {u"zh_HK"_qs, u"chi_tra"_qs}, {u"zh"_qs, u"chi_sim"_qs},    {u"ar"_qs, u"ara"_qs},
      {u"he"_qs, u"heb"_qs},        {u"fa"_qs, u"fas"_qs},        {u"hi"_qs, u"hin"_qs},
      {u"bn"_qs, u"ben"_qs},        {u"th"_qs, u"tha"_qs},        {u"vi"_qs, u"vie"_qs},
      {u"id"_qs, u"ind"_qs},        {u"ms"_qs, u"msa"_qs},        {u"en"_qs, u"eng"_qs}};
  // LANGUAGE lists the user's languages in order; it counts only beside a locale
  // other than C, as gettext has it.
  QStringList locales;
  QString locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(variable);
    if (!locale.isEmpty()) break;
  }
  const bool plain =
      locale.isEmpty() || locale == u"C" || locale.startsWith(QStringLiteral("C.")) || locale == u"POSIX";
  if (!plain) locales = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
  locales.append(locale);
  QStringList codes;
  for (QString entry : locales) {
    entry = entry.section(u'.', 0, 0).section(u'@', 0, 0);  // "de_DE.UTF-8@euro" → "de_DE"
    if (entry.isEmpty() || entry == u"C" || entry == u"POSIX") continue;
    const QString code = names.value(entry, names.value(entry.section(u'_', 0, 0)));
    if (!code.isEmpty() && !codes.contains(code)) codes.append(code);
  }
  return codes;
}

QString takeLanguageHint() {
  const std::lock_guard<std::mutex> lock(hintLock);
  return std::exchange(pendingHint, QString());
}

}  // namespace OCR
