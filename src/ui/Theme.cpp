#include "ui/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <cmath>

#include "platform/ColorScheme.h"

namespace {

// One scheme's colours. Secondary and tertiary are opaque so that their contrast
// does not depend on what lies below them.
struct Scheme {
  QColor window, text, base, control, controlStroke, accent, onAccent, secondary, tertiary, red, edge;
};

const Scheme lightColours{
    QColor(0xf6, 0xf5, 0xf4), QColor(0x1c, 0x1c, 0x1c), QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff),
    QColor(0x9a, 0x99, 0x96), QColor(0x1a, 0x5f, 0xb4), QColor(0xff, 0xff, 0xff), QColor(0x5e, 0x5c, 0x64),
    QColor(0x6f, 0x6d, 0x75), QColor(0xc0, 0x1c, 0x28), QColor(0x8a, 0x8a, 0x8a),
};
const Scheme darkColours{
    QColor(0x24, 0x24, 0x24), QColor(0xf0, 0xf0, 0xf0), QColor(0x1e, 0x1e, 0x1e), QColor(0x36, 0x36, 0x36),
    QColor(0x77, 0x76, 0x7b), QColor(0x78, 0xae, 0xed), QColor(0x0d, 0x0d, 0x0d), QColor(0xc0, 0xbf, 0xbc),
    QColor(0x9a, 0x99, 0x96), QColor(0xff, 0x7b, 0x63), QColor(0x8a, 0x8a, 0x8a),
};

bool isDark() { return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5; }
const Scheme& scheme() { return isDark() ? darkColours : lightColours; }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(color.alphaF() * alpha));
  return color;
}

double luminance(const QColor& color) {
  auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const QColor rgb = color.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Whether the platform theme's own palette is dark: the preference where the portal gives none.
bool platformIsDark = false;

void applyPreference(const ColorScheme& desktop) {
  switch (desktop.preference()) {
    case ColorScheme::Preference::dark:
      Theme::apply(true);
      break;
    case ColorScheme::Preference::light:
      Theme::apply(false);
      break;
    case ColorScheme::Preference::none:
      Theme::apply(platformIsDark);
      break;
  }
}

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
  if (qApp) qApp->installEventFilter(this);
}

void Theme::followDesktop(ColorScheme& desktop) {
  static bool following = false;
  if (following) return;
  following = true;
  // The colours are the application's: they follow the scheme for as long as it lives.
  QObject::connect(&desktop, &ColorScheme::changed, &desktop, [&desktop] { applyPreference(desktop); });
  desktop.start();
  applyPreference(desktop);
}

QPalette Theme::palette(bool darkScheme) {
  const Scheme& s = darkScheme ? darkColours : lightColours;
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    const QColor text = off ? s.tertiary : s.text;
    p.setColor(group, QPalette::Window, s.window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, s.base);
    p.setColor(group, QPalette::AlternateBase, s.window);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, s.control);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, s.onAccent);
    p.setColor(group, QPalette::Highlight, off ? s.controlStroke : s.accent);
    p.setColor(group, QPalette::HighlightedText, s.onAccent);
    p.setColor(group, QPalette::Link, s.accent);
    p.setColor(group, QPalette::LinkVisited, s.accent);
    p.setColor(group, QPalette::PlaceholderText, s.tertiary);
    p.setColor(group, QPalette::ToolTipBase, s.base);
    p.setColor(group, QPalette::ToolTipText, s.text);
    p.setColor(group, QPalette::Light, s.control.lighter(110));
    p.setColor(group, QPalette::Midlight, s.control);
    p.setColor(group, QPalette::Mid, s.controlStroke);
    p.setColor(group, QPalette::Dark, s.controlStroke.darker(130));
    p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
  }
  return p;
}

void Theme::apply(bool darkScheme) {
  static bool platformSeen = false;
  if (!platformSeen) {
    platformSeen = true;
    platformIsDark = isDark();
  }
  QGuiApplication::setPalette(palette(darkScheme));
}

double Theme::contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp &&
      (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ApplicationFontChange))
    Q_EMIT changed();
  return QObject::eventFilter(watched, event);
}

QColor Theme::text() const { return scheme().text; }
QColor Theme::window() const { return scheme().window; }
QColor Theme::textBackground() const { return scheme().base; }
QColor Theme::accent() const { return scheme().accent; }
QColor Theme::accentFill() const { return withAlpha(accent(), 0.12); }
QColor Theme::secondary() const { return scheme().secondary; }
QColor Theme::tertiary() const { return scheme().tertiary; }
QColor Theme::red() const { return scheme().red; }
QColor Theme::frameStroke() const { return withAlpha(secondary(), 0.3); }
QColor Theme::dropStroke() const { return withAlpha(secondary(), 0.5); }
QColor Theme::divider() const { return withAlpha(text(), 0.15); }
QColor Theme::onAccent() const { return scheme().onAccent; }
QColor Theme::control() const { return scheme().control; }
QColor Theme::controlStroke() const { return scheme().controlStroke; }
QColor Theme::focusRing() const { return scheme().accent; }
QColor Theme::edge() const { return scheme().edge; }
bool Theme::dark() const { return isDark(); }

QFont Theme::sized(int pixels, bool bold) const {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFont Theme::captionDigits() const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(11);
  return font;
}
