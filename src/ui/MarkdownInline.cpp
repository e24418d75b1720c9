// The inline Markdown parser: CommonMark delimiter runs for strong and
// emphasis, code spans, links and autolinks, over text whose block syntax
// stays literal.
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <list>
#include <stdexcept>
#include <vector>

#include "ui/Markdown.h"

namespace Markdown {

namespace {

// Deeper nesting than this is not a summary; it is shown unstyled.
constexpr int maxDepth = 64;

struct Node {
  enum Kind { plain, code, emphasis, strong, link } kind = plain;
  QString text;  // text and code
  QString href;  // link
  std::list<Node> children;
  bool marker = false;  // a delimiter run or a bracket: never merged with plain text
};

Node makeNode(Node::Kind kind, const QString& text = {}, const QString& href = {}, bool marker = false) {
  Node node;
  node.kind = kind;
  node.text = text;
  node.href = href;
  node.marker = marker;
  return node;
}
using Nodes = std::list<Node>;

struct Delimiter {
  Nodes::iterator node;
  QChar ch;
  int count;
  int original;
  bool canOpen;
  bool canClose;
  bool removed = false;
};

struct Bracket {
  Nodes::iterator node;
  size_t bottom;  // size of the delimiter stack when the bracket was seen
  bool active = true;
};

bool isAsciiPunctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool isWhitespace(char32_t c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || QChar::category(c) == QChar::Separator_Space;
}

bool isPunctuation(char32_t c) {
  if (isAsciiPunctuation(c)) return true;
  switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

class Parser {
 public:
  explicit Parser(const QString& source) : s(source) {}

  Nodes parse() {
    while (pos < s.size()) step();
    processEmphasis(0);
    return std::move(nodes);
  }

 private:
  const QString& s;
  qsizetype pos = 0;
  Nodes nodes;
  std::vector<Delimiter> delimiters;
  std::vector<Bracket> brackets;

  // The code point before `at` and the one at `at`; line ends count as white space.
  char32_t before(qsizetype at) const {
    if (at <= 0) return u'\n';
    const QChar low = s.at(at - 1);
    if (low.isLowSurrogate() && at >= 2 && s.at(at - 2).isHighSurrogate())
      return QChar::surrogateToUcs4(s.at(at - 2), low);
    return low.unicode();
  }
  char32_t after(qsizetype at) const {
    if (at >= s.size()) return u'\n';
    const QChar high = s.at(at);
    if (high.isHighSurrogate() && at + 1 < s.size() && s.at(at + 1).isLowSurrogate())
      return QChar::surrogateToUcs4(high, s.at(at + 1));
    return high.unicode();
  }

  Nodes::iterator appendText(const QString& text) {
    // Plain text joins the node before it, unless that node is a delimiter or a bracket.
    if (!nodes.empty() && nodes.back().kind == Node::plain && !nodes.back().marker) {
      nodes.back().text += text;
      return std::prev(nodes.end());
    }
    nodes.push_back(makeNode(Node::plain, text));
    return std::prev(nodes.end());
  }
  Nodes::iterator appendMarker(const QString& text) {
    nodes.push_back(makeNode(Node::plain, text, {}, true));
    return std::prev(nodes.end());
  }

  static bool special(QChar c) {
    return c == u'\\' || c == u'`' || c == u'*' || c == u'_' || c == u'[' || c == u']' || c == u'<';
  }

  void step() {
    const QChar c = s.at(pos);
    if (c == u'\\') return backslash();
    if (c == u'`') return codeSpan();
    if (c == u'*' || c == u'_') return delimiterRun(c);
    if (c == u'[') {
      brackets.push_back(Bracket{appendMarker(QStringLiteral("[")), delimiters.size()});
      ++pos;
      return;
    }
    if (c == u']') return closeBracket();
    if (c == u'<' && autolink()) return;
    qsizetype end = pos + 1;
    while (end < s.size() && !special(s.at(end))) ++end;
    appendText(s.mid(pos, end - pos));
    pos = end;
  }

  void backslash() {
    if (pos + 1 < s.size() && isAsciiPunctuation(s.at(pos + 1).unicode())) {
      appendText(QString(s.at(pos + 1)));
      pos += 2;
      return;
    }
    appendText(QStringLiteral("\\"));
    ++pos;
  }

  void codeSpan() {
    qsizetype run = 0;
    while (pos + run < s.size() && s.at(pos + run) == u'`') ++run;
    // The closer is the next run of exactly as many backticks.
    qsizetype at = pos + run;
    while (at < s.size()) {
      if (s.at(at) != u'`') {
        ++at;
        continue;
      }
      qsizetype closer = 0;
      while (at + closer < s.size() && s.at(at + closer) == u'`') ++closer;
      if (closer == run) {
        QString content = s.mid(pos + run, at - pos - run);
        const bool allSpace = content.count(u' ') == content.size();
        if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !allSpace)
          content = content.mid(1, content.size() - 2);
        nodes.push_back(makeNode(Node::code, content));
        pos = at + closer;
        return;
      }
      at += closer;
    }
    appendText(QString(run, u'`'));
    pos += run;
  }

  void delimiterRun(QChar c) {
    qsizetype run = 0;
    while (pos + run < s.size() && s.at(pos + run) == c) ++run;
    const char32_t prev = before(pos);
    const char32_t next = after(pos + run);
    const bool left = !isWhitespace(next) && (!isPunctuation(next) || isWhitespace(prev) || isPunctuation(prev));
    const bool right = !isWhitespace(prev) && (!isPunctuation(prev) || isWhitespace(next) || isPunctuation(next));
    bool canOpen = left;
    bool canClose = right;
    if (c == u'_') {
      canOpen = left && (!right || isPunctuation(prev));
      canClose = right && (!left || isPunctuation(next));
    }
    const auto node = appendMarker(QString(run, c));
    delimiters.push_back(Delimiter{node, c, int(run), int(run), canOpen, canClose});
    pos += run;
  }

  bool autolink() {
    static const QRegularExpression uri(QStringLiteral("<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\x00-\\x20<>]*)>"));
    static const QRegularExpression email(
        QStringLiteral("<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?)*)>"));
    for (const auto* pattern : {&uri, &email}) {
      const auto match =
          pattern->match(s, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
      if (!match.hasMatch()) continue;
      const QString target = match.captured(1);
      Node link = makeNode(Node::link, {}, pattern == &email ? QStringLiteral("mailto:") + target : target);
      link.children.push_back(makeNode(Node::plain, target));
      nodes.push_back(std::move(link));
      pos = match.capturedEnd(0);
      return true;
    }
    return false;
  }

  void skipSpaces(qsizetype& at) const {
    bool newline = false;
    while (at < s.size()) {
      const QChar c = s.at(at);
      if (c == u' ' || c == u'\t') {
        ++at;
      } else if (c == u'\n' && !newline) {
        newline = true;
        ++at;
      } else {
        break;
      }
    }
  }

  static QString unescape(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text.at(i) == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1).unicode())) ++i;
      out += text.at(i);
    }
    return out;
  }

  // "(destination "title")" after a closing bracket; the link target and the end.
  bool inlineLink(qsizetype at, QString& href, qsizetype& end) const {
    if (at >= s.size() || s.at(at) != u'(') return false;
    ++at;
    skipSpaces(at);
    qsizetype start = at;
    if (at < s.size() && s.at(at) == u'<') {
      ++at;
      while (at < s.size() && s.at(at) != u'>') {
        const QChar c = s.at(at);
        if (c == u'\n' || c == u'<') return false;
        at += (c == u'\\' && at + 1 < s.size()) ? 2 : 1;
      }
      if (at >= s.size()) return false;
      href = unescape(s.mid(start + 1, at - start - 1));
      ++at;
    } else {
      int depth = 0;
      while (at < s.size()) {
        const QChar c = s.at(at);
        if (c == u'\\' && at + 1 < s.size() && isAsciiPunctuation(s.at(at + 1).unicode())) {
          at += 2;
          continue;
        }
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F) break;
        if (c == u'(') ++depth;
        if (c == u')') {
          if (depth == 0) break;
          --depth;
        }
        ++at;
      }
      if (depth != 0) return false;
      href = unescape(s.mid(start, at - start));
    }
    const qsizetype afterDestination = at;
    skipSpaces(at);
    if (at < s.size() && at > afterDestination && (s.at(at) == u'"' || s.at(at) == u'\'' || s.at(at) == u'(')) {
      const QChar close = s.at(at) == u'(' ? QChar(u')') : s.at(at);
      ++at;
      while (at < s.size() && s.at(at) != close) at += (s.at(at) == u'\\' && at + 1 < s.size()) ? 2 : 1;
      if (at >= s.size()) return false;
      ++at;
      skipSpaces(at);
    }
    if (at >= s.size() || s.at(at) != u')') return false;
    end = at + 1;
    return true;
  }

  void closeBracket() {
    if (brackets.empty()) {
      appendText(QStringLiteral("]"));
      ++pos;
      return;
    }
    const Bracket opener = brackets.back();
    brackets.pop_back();
    QString href;
    qsizetype end = 0;
    if (!opener.active || !inlineLink(pos + 1, href, end)) {
      appendText(QStringLiteral("]"));
      ++pos;
      return;
    }
    processEmphasis(opener.bottom);
    Node link = makeNode(Node::link, {}, href);
    link.children.splice(link.children.end(), nodes, std::next(opener.node), nodes.end());
    nodes.erase(opener.node);
    nodes.push_back(std::move(link));
    // No links inside links: earlier openers can no longer form one.
    for (Bracket& b : brackets) b.active = false;
    pos = end;
  }

  void removeNode(Delimiter& d) {
    nodes.erase(d.node);
    d.removed = true;
  }

  // CommonMark's emphasis procedure over the delimiters from `bottom` up.
  void processEmphasis(size_t bottom) {
    // Lowest opener index worth searching, per character, closer length mod 3 and whether the closer can open.
    long openersBottom[2][3][2];
    for (auto& a : openersBottom)
      for (auto& b : a)
        for (long& c : b) c = long(bottom) - 1;
    for (size_t ci = bottom; ci < delimiters.size(); ++ci) {
      Delimiter& closer = delimiters[ci];
      if (closer.removed || !closer.canClose) continue;
      long& floor = openersBottom[closer.ch == u'_'][closer.original % 3][closer.canOpen];
      long found = -1;
      for (long oi = long(ci) - 1; oi > floor && oi >= long(bottom); --oi) {
        const Delimiter& o = delimiters[size_t(oi)];
        if (o.removed || o.ch != closer.ch || !o.canOpen) continue;
        const bool odd = (o.canClose || closer.canOpen) && (o.original + closer.original) % 3 == 0 &&
                         !(o.original % 3 == 0 && closer.original % 3 == 0);
        if (odd) continue;
        found = oi;
        break;
      }
      if (found < 0) {
        floor = long(ci) - 1;
        if (!closer.canOpen) closer.removed = true;
        continue;
      }
      Delimiter& opener = delimiters[size_t(found)];
      const int use = (opener.count >= 2 && closer.count >= 2) ? 2 : 1;
      opener.count -= use;
      closer.count -= use;
      opener.node->text.chop(use);
      closer.node->text.chop(use);
      const auto span = nodes.insert(std::next(opener.node), makeNode(use == 2 ? Node::strong : Node::emphasis));
      span->children.splice(span->children.end(), nodes, std::next(span), closer.node);
      for (size_t between = size_t(found) + 1; between < ci; ++between) delimiters[between].removed = true;
      if (opener.count == 0) removeNode(opener);
      if (closer.count == 0) {
        removeNode(closer);
      } else {
        --ci;  // the rest of this closer may close another opener
      }
    }
    delimiters.resize(bottom);
  }
};

void flatten(const Nodes& list, const Run& style, Runs& out, int depth) {
  if (depth > maxDepth) throw std::runtime_error("nested too deeply");
  for (const Node& node : list) {
    Run run = style;
    switch (node.kind) {
      case Node::plain:
        break;
      case Node::code:
        run.code = true;
        break;
      case Node::emphasis:
        run.emphasis = true;
        break;
      case Node::strong:
        run.strong = true;
        break;
      case Node::link:
        run.link = node.href;
        break;
    }
    if (node.kind == Node::plain || node.kind == Node::code) {
      if (node.text.isEmpty()) continue;
      run.text = node.text;
      if (!out.isEmpty() && out.back().sameStyle(run))
        out.back().text += run.text;
      else
        out.append(run);
    } else {
      flatten(node.children, run, out, depth + 1);
    }
  }
}

}  // namespace

Runs parseInline(const QString& text) {
  Parser parser(text);
  const Nodes nodes = parser.parse();
  Runs runs;
  flatten(nodes, Run{}, runs, 0);
  return runs;
}

}  // namespace Markdown
