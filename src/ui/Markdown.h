#pragma once

#include <QList>
#include <QString>

// The output panel's rendering of a summary: checklist and bullet lines become
// typographic marks, then only inline Markdown is interpreted (strong, emphasis,
// code spans, links, autolinks). Block syntax stays literal and every space and
// line break survives, so the model's layout is kept line for line.
namespace Markdown {

struct Run {
  QString text;
  bool strong = false;
  bool emphasis = false;
  bool code = false;
  QString link;  // empty: not a link

  bool sameStyle(const Run& other) const {
    return strong == other.strong && emphasis == other.emphasis && code == other.code && link == other.link;
  }
  bool operator==(const Run& other) const { return text == other.text && sameStyle(other); }
};
using Runs = QList<Run>;

// Steps before parsing: each line's checklist or bullet prefix replaced by its mark.
QString rewriteLines(const QString& text);

// Inline Markdown of `text`; throws std::runtime_error when it cannot be parsed.
Runs parseInline(const QString& text);

// The styled text of a summary; on any parse failure the rewritten text as one
// plain run.
Runs render(const QString& text);

// Rich text for a read-only text view: every character escaped, white space kept.
QString html(const Runs& runs);

// Plain text of the runs, as a reader sees it.
QString plainText(const Runs& runs);

// Whether a link of the summary may be opened: web and mail addresses only.
bool isOpenableLink(const QString& link);

}  // namespace Markdown
