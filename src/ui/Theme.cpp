#include "ui/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace {

QPalette palette() { return QGuiApplication::palette(); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(color.alphaF() * alpha));
  return color;
}

bool isDark() { return palette().color(QPalette::Window).lightnessF() < 0.5; }

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
  if (qApp) qApp->installEventFilter(this);
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange ||
                          event->type() == QEvent::ApplicationFontChange))
    Q_EMIT changed();
  return QObject::eventFilter(watched, event);
}

QColor Theme::text() const { return palette().color(QPalette::WindowText); }
QColor Theme::window() const { return palette().color(QPalette::Window); }
QColor Theme::textBackground() const { return palette().color(QPalette::Base); }
QColor Theme::accent() const { return palette().color(QPalette::Highlight); }
QColor Theme::accentFill() const { return withAlpha(accent(), 0.12); }
QColor Theme::secondary() const { return withAlpha(text(), 0.62); }
QColor Theme::tertiary() const { return withAlpha(text(), 0.42); }
QColor Theme::red() const { return isDark() ? QColor(0xff, 0x7b, 0x63) : QColor(0xc0, 0x1c, 0x28); }
QColor Theme::frameStroke() const { return withAlpha(secondary(), 0.3); }
QColor Theme::dropStroke() const { return withAlpha(secondary(), 0.5); }
QColor Theme::divider() const { return withAlpha(text(), 0.15); }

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
