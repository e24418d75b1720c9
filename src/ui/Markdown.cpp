#include "ui/Markdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace Markdown {

QString rewriteLines(const QString& text) {
  struct Prefix {
    QString start;
    QString mark;
  };
  // Tested in this order: the checkboxes also start with "- ".
  static const Prefix prefixes[] = {
      {QStringLiteral("- [ ] "), QStringLiteral("\u2610 ")},
      {QStringLiteral("- [x] "), QStringLiteral("\u2611 ")},
      {QStringLiteral("- "), QStringLiteral("\u2022 ")},
      {QStringLiteral("* "), QStringLiteral("\u2022 ")},
  };
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) {
    for (const Prefix& prefix : prefixes) {
      if (line.startsWith(prefix.start)) {
        line = prefix.mark + line.mid(prefix.start.size());
        break;
      }
    }
  }
  return lines.join(u'\n');
}

Runs render(const QString& text) {
  const QString joined = rewriteLines(text);
  try {
    return parseInline(joined);
  } catch (const std::exception&) {
    if (joined.isEmpty()) return {};
    Run run;
    run.text = joined;
    return {run};
  }
}

QString html(const Runs& runs) {
  QString out = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
  for (const Run& run : runs) {
    QString open, close;
    if (!run.link.isEmpty()) {
      open += QStringLiteral("<a href=\"") + run.link.toHtmlEscaped() + QStringLiteral("\">");
      close.prepend(QStringLiteral("</a>"));
    }
    if (run.strong) {
      open += QStringLiteral("<b>");
      close.prepend(QStringLiteral("</b>"));
    }
    if (run.emphasis) {
      open += QStringLiteral("<i>");
      close.prepend(QStringLiteral("</i>"));
    }
    if (run.code) {
      open += QStringLiteral("<code>");
      close.prepend(QStringLiteral("</code>"));
    }
    // Line breaks as <br>: the rich-text importer keeps them exactly, one for one.
    QString body = run.text.toHtmlEscaped();
    body.replace(u'\n', QStringLiteral("<br />"));
    out += open + body + close;
  }
  out += QStringLiteral("</div>");
  return out;
}

QString plainText(const Runs& runs) {
  QString out;
  for (const Run& run : runs) out += run.text;
  return out;
}

bool isOpenableLink(const QString& link) {
  const QString scheme = QUrl(link).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

}  // namespace Markdown
