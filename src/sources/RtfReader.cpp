#include "sources/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/AppError.h"
#include "core/Input.h"

namespace RtfReader {

namespace {

// Destinations whose content is never document text.
bool isSkippedDestination(const QByteArray& word) {
  static const char* const names[] = {"fonttbl",
                                      "colortbl",
                                      "stylesheet",
                                      "info",
                                      "pict",
                                      "header",
                                      "headerl",
                                      "headerr",
                                      "headerf",
                                      "footer",
                                      "footerl",
                                      "footerr",
                                      "footerf",
                                      "listtable",
                                      "listoverridetable",
                                      "revtbl",
                                      "rsidtbl",
                                      "generator",
                                      "filetbl",
                                      "xmlnstbl",
                                      "themedata",
                                      "colorschememapping",
                                      "datastore",
                                      "latentstyles",
                                      "objdata",
                                      "pgdsctbl",
                                      "fldinst",
                                      "nonshppict",
                                      "xe",
                                      "tc",
                                      "ftnsep",
                                      "ftnsepc",
                                      "aftnsep",
                                      "aftnsepc",
                                      "expandedcolortbl",
                                      "private",
                                      "sp",
                                      "shprslt",
                                      "annotation",
                                      "atnid",
                                      "atnauthor"};
  for (const char* name : names)
    if (word == name) return true;
  return false;
}

// Control words that stand for one character or a line or cell end.
const char16_t* characterOf(const QByteArray& word) {
  struct Entry {
    const char* word;
    const char16_t* text;
  };
  static const Entry entries[] = {
      {"par", u"\n"},         {"line", u"\n"},          {"sect", u"\n"},          {"page", u"\n"},
      {"row", u"\n"},         {"nestrow", u"\n"},       {"tab", u"\t"},           {"cell", u"\t"},
      {"nestcell", u"\t"},    {"emdash", u"\u2014"},    {"endash", u"\u2013"},    {"emspace", u"\u2003"},
      {"enspace", u"\u2002"}, {"qmspace", u"\u2005"},   {"bullet", u"\u2022"},    {"lquote", u"\u2018"},
      {"rquote", u"\u2019"},  {"ldblquote", u"\u201C"}, {"rdblquote", u"\u201D"}, {"zwj", u"\u200D"},
      {"zwnj", u"\u200C"},    {"ltrmark", u"\u200E"},   {"rtlmark", u"\u200F"}};
  for (const Entry& entry : entries)
    if (word == entry.word) return entry.text;
  return nullptr;
}

// A decoder for a Windows code page number; Windows-1252 when the page is unknown.
QStringDecoder decoderFor(qint64 codePage) {
  QList<QByteArray> names;
  switch (codePage) {
    case 65001:
      names = {"UTF-8"};
      break;
    case 10000:
      names = {"macintosh"};
      break;
    case 932:
      names = {"windows-31j"};
      break;
    case 936:
      names = {"GBK"};
      break;
    case 949:
      names = {"windows-949"};
      break;
    case 950:
      names = {"Big5"};
      break;
    case 20127:
      names = {"US-ASCII"};
      break;
    default: {
      const QByteArray number = QByteArray::number(codePage);
      names = {"windows-" + number, "cp" + number, "ibm-" + number};
      if (codePage >= 28591 && codePage <= 28606) names.prepend("ISO-8859-" + QByteArray::number(codePage - 28590));
    }
  }
  for (const QByteArray& name : names) {
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (decoder.isValid()) return decoder;
  }
  return QStringDecoder("windows-1252", QStringDecoder::Flag::Stateless);
}

// Ignorable destinations (\*) that hold text after all: footnotes and endnotes, and
// a shape's instructions, whose text box (\shptxt) is a text frame of the page.
bool isKeptDestination(const QByteArray& word) { return word == "footnote" || word == "shpinst" || word == "shptxt"; }

struct Group {
  qint32 uc = 1;         // fallback characters after each \uN (at most 2^20)
  bool skip = false;     // inside a destination that is not text
  bool note = false;     // inside a footnote or endnote, read after the body
  bool deleted = false;  // a tracked deletion
  bool operator==(const Group&) const = default;
};

// The groups enclosing the current one, with runs of equal groups held once: a
// file of nothing but "{" costs a few bytes, not a group per byte, and a group that
// differs from its parent needs a control word, so the stack stays within a small
// multiple of the file's size.
class GroupStack {
 public:
  bool empty() const { return runs.empty(); }
  void push(const Group& group) {
    if (!runs.empty() && runs.back().group == group)
      ++runs.back().count;
    else
      runs.push_back({group, 1});
  }
  Group pop() {
    const Group top = runs.back().group;
    if (--runs.back().count == 0) runs.pop_back();
    return top;
  }
  // The innermost enclosing group becomes skipped.
  void skipOuter() {
    Group top = pop();
    top.skip = true;
    push(top);
  }

 private:
  struct Run {
    Group group;
    qint64 count;  // with the group, 16 bytes a run
  };
  std::vector<Run> runs;
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass over the bytes with an explicit stack of groups, so deep nesting
// costs memory, not call depth.
class Parser {
 public:
  Parser(const QByteArray& data, const QString& name) : in(data), name(name), decoder(decoderFor(1252)) {}

  QString run() {
    const qsizetype n = in.size();
    while (at < n) {
      const char c = in[at];
      if (c == '{') {
        ++at;
        flush();
        stack.push(current);
        fallback = 0;
        ignorable = false;
      } else if (c == '}') {
        ++at;
        flush();
        fallback = 0;
        ignorable = false;
        if (stack.empty()) break;
        current = stack.pop();
        if (stack.empty()) break;  // the document's own group has ended
      } else if (c == '\\') {
        control();
      } else {
        ++at;
        if (c == '\r' || c == '\n') continue;
        if (fallback > 0) {
          --fallback;
        } else if (!current.skip && !current.deleted) {
          if (c == '\t') {
            append(u'\t');
          } else if (static_cast<unsigned char>(c) >= 0x20) {
            bytes.append(c);
            if (bytes.size() >= 4096) checkSize();
          }
        }
      }
    }
    flush();
    // Notes follow the body, as a printed page has them.
    if (!notes.isEmpty()) out += u'\n' + notes;
    return repairedSurrogates(out);
  }

 private:
  void control() {
    const qsizetype n = in.size();
    if (at + 1 >= n) {
      at = n;
      return;
    }
    const char next = in[at + 1];
    if (isLetter(next)) {
      qsizetype end = at + 1;
      while (end < n && isLetter(in[end])) ++end;
      const QByteArray word = in.mid(at + 1, end - at - 1);
      bool hasParameter = false;
      bool negative = false;
      qint64 parameter = 0;
      if (end < n && in[end] == '-' && end + 1 < n && isDigit(in[end + 1])) {
        negative = true;
        ++end;
      }
      while (end < n && isDigit(in[end])) {
        hasParameter = true;
        if (parameter < 100000000000LL) parameter = parameter * 10 + (in[end] - '0');
        ++end;
      }
      if (negative) parameter = -parameter;
      if (end < n && in[end] == ' ') ++end;  // the delimiting space belongs to the word
      at = end;
      controlWord(word, hasParameter, parameter);
      return;
    }
    at += 2;
    if (next == '\'') {
      const int high = at < n ? hexValue(in[at]) : -1;
      const int low = at + 1 < n ? hexValue(in[at + 1]) : -1;
      if (high < 0 || low < 0) return;
      at += 2;
      if (fallback > 0)
        --fallback;
      else if (!current.skip && !current.deleted)
        bytes.append(static_cast<char>(high * 16 + low));
      return;
    }
    if (next == '*') {
      // The destination's own word says whether it is kept.
      ignorable = true;
      return;
    }
    if (ignorable) {
      ignorable = false;
      current.skip = true;
    }
    if (fallback > 0) {
      --fallback;
      return;
    }
    if (current.skip || current.deleted) return;
    switch (next) {
      case '\\':
      case '{':
      case '}':
        append(char16_t(next));
        break;
      case '~':
        append(u'\u00A0');
        break;
      case '_':
        append(u'-');  // a non-breaking hyphen is a hyphen to every later reader
        break;
      case '\n':
      case '\r':
        append(u'\n');
        break;
      case '\t':
        append(u'\t');
        break;
      default:
        break;  // \- optional hyphen, \: index subentry, \| formula
    }
  }

  void controlWord(const QByteArray& word, bool hasParameter, qint64 parameter) {
    if (word == "bin") {
      // Raw binary data follows; it may hold any byte, braces included.
      at += std::clamp<qint64>(hasParameter ? parameter : 0, 0, in.size() - at);
      return;
    }
    if (ignorable) {
      ignorable = false;
      if (!isKeptDestination(word)) current.skip = true;
    }
    if (current.skip) return;
    if (word == "deleted") {
      flush();
      current.deleted = !hasParameter || parameter != 0;
      return;
    }
    if (word == "plain") {
      flush();
      current.deleted = false;
      return;
    }
    if (word == "footnote") {
      flush();
      current.note = true;
      if (!target().isEmpty() && !target().endsWith(u'\n')) target().append(u'\n');
      return;
    }
    if (fallback > 0) {
      --fallback;
      return;
    }
    if (current.deleted) {
      if (word == "u" && hasParameter) fallback = current.uc;
      return;
    }
    if (word == "u" && hasParameter) {
      flush();
      const char16_t unit = char16_t(((parameter % 65536) + 65536) % 65536);
      // A soft hyphen only marks where a word may break; a non-breaking one is a hyphen.
      if (unit == 0x2011)
        target().append(u'-');
      else if (unit != 0x00AD)
        target().append(QChar(unit));
      checkSize();
      fallback = current.uc;
    } else if (word == "uc" && hasParameter) {
      current.uc = static_cast<qint32>(std::clamp<qint64>(parameter, 0, 1 << 20));
    } else if (const char16_t* text = characterOf(word)) {
      flush();
      target().append(QString::fromUtf16(text));
      checkSize();
    } else if (isSkippedDestination(word)) {
      current.skip = true;
    } else if (word == "NeXTGraphic") {
      // An RTFD attachment: its group and the placeholder character beside it.
      current.skip = true;
      if (!stack.empty()) stack.skipOuter();
    } else if (word == "ansicpg" && hasParameter) {
      setCodePage(parameter);
    } else if (word == "ansi") {
      setCodePage(1252);
    } else if (word == "mac") {
      setCodePage(10000);
    } else if (word == "pc") {
      setCodePage(437);
    } else if (word == "pca") {
      setCodePage(850);
    }
  }

  void setCodePage(qint64 codePage) {
    flush();
    decoder = decoderFor(codePage);
  }

  void append(char16_t c) {
    flush();
    target().append(QChar(c));
    checkSize();
  }

  QString& target() { return current.note ? notes : out; }

  // Bytes of the code page are decoded together, so double-byte pages work.
  void flush() {
    if (bytes.isEmpty()) return;
    target().append(decoder.decode(bytes));
    bytes.clear();
    checkSize();
  }

  // The text is bounded as plain text is, so its memory stays a small multiple of the file's.
  void checkSize() const {
    if ((out.size() + notes.size()) * 2 + bytes.size() > Input::textLimit)
      throw AppError(Input::tooLargeMessage(name, QStringLiteral("text"), Input::textLimit));
  }

  static QString repairedSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        ++i;
      } else if (c.isSurrogate()) {
        text[i] = QChar(QChar::ReplacementCharacter);
      }
    }
    return text;
  }

  const QByteArray& in;
  const QString name;
  qsizetype at = 0;
  GroupStack stack;
  Group current;
  qint64 fallback = 0;  // fallback characters still to skip after \uN
  QByteArray bytes;
  QStringDecoder decoder;
  QString out, notes;
  bool ignorable = false;  // a \* waits for its destination's word
};

bool isRtf(const QByteArray& data) {
  qsizetype i = 0;
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return data.mid(i, 5) == "{\\rtf";
}

}  // namespace

QString errorMessage() { return QStringLiteral("Could not read the rich text file."); }

namespace {
QString textOf(const QByteArray& rtf, const QString& name) {
  if (!isRtf(rtf)) throw AppError(errorMessage());
  return Parser(rtf, name).run();
}
}  // namespace

QString text(const QByteArray& rtf) { return textOf(rtf, QStringLiteral("The document")); }

QString read(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  // An RTFD is a folder: its TXT.rtf is read, found through the opened folder.
  Input::File folder = Input::File::open(path, true);
  if (folder.status() == Input::File::Status::notRegular) throw AppError(Input::notRegularMessage(name));
  if (!folder.isOpen()) throw AppError(errorMessage());
  Input::File file =
      folder.isFolder() ? Input::File::open(folder.procPath() + QStringLiteral("/TXT.rtf")) : std::move(folder);
  if (file.status() == Input::File::Status::notRegular)
    throw AppError(Input::notRegularMessage(name + QStringLiteral("/TXT.rtf")));
  bool tooLarge = false;
  const std::optional<QByteArray> bytes = file.readAll(Input::fileLimit, &tooLarge);
  if (tooLarge) throw AppError(Input::tooLargeMessage(name, QStringLiteral("documents"), Input::fileLimit));
  if (!bytes) throw AppError(errorMessage());
  return textOf(*bytes, name);
}

}  // namespace RtfReader
