#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QFont>
#include <QObject>

// Colours and fonts by role. The colours come from one of two schemes, light and
// dark, chosen to keep text at 4.5:1 or more against its background and the
// selected segment, the focus ring and the popover's edge at 3:1 or more; the
// scheme follows the desktop's preference. Sizes are pixels: the popover is laid
// out at one pixel per point.
class ColorScheme;

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QColor text READ text NOTIFY changed)
  Q_PROPERTY(QColor window READ window NOTIFY changed)
  Q_PROPERTY(QColor textBackground READ textBackground NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor accentFill READ accentFill NOTIFY changed)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
  Q_PROPERTY(QColor red READ red NOTIFY changed)
  Q_PROPERTY(QColor frameStroke READ frameStroke NOTIFY changed)
  Q_PROPERTY(QColor dropStroke READ dropStroke NOTIFY changed)
  Q_PROPERTY(QColor divider READ divider NOTIFY changed)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
  Q_PROPERTY(QColor control READ control NOTIFY changed)
  Q_PROPERTY(QColor controlStroke READ controlStroke NOTIFY changed)
  Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
  Q_PROPERTY(QColor edge READ edge NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)

  Q_PROPERTY(QFont body READ body NOTIFY changed)
  Q_PROPERTY(QFont headline READ headline NOTIFY changed)
  Q_PROPERTY(QFont title3 READ title3 NOTIFY changed)
  Q_PROPERTY(QFont callout READ callout NOTIFY changed)
  Q_PROPERTY(QFont caption READ caption NOTIFY changed)
  Q_PROPERTY(QFont caption2 READ caption2 NOTIFY changed)
  Q_PROPERTY(QFont captionBold READ captionBold NOTIFY changed)
  Q_PROPERTY(QFont captionDigits READ captionDigits NOTIFY changed)

 public:
  explicit Theme(QObject* parent = nullptr);

  // The application's palette for the desktop's preference (the Settings portal),
  // or, without one, for the lightness of the platform theme's palette; followed
  // from then on. Once, after the application object exists.
  static void followDesktop(ColorScheme& desktop);
  // Sets one scheme's palette now (screenshots and tests).
  static void apply(bool dark);
  // The scheme's palette, for the views and for Qt's own controls.
  static QPalette palette(bool dark);
  // WCAG's contrast ratio of two opaque colours, from 1 to 21.
  static double contrast(const QColor& a, const QColor& b);

  QColor text() const;
  QColor window() const;
  // The colour of editable text areas.
  QColor textBackground() const;
  QColor accent() const;
  // The accent at opacity 0.12: the drop zone while a file is over it.
  QColor accentFill() const;
  QColor secondary() const;
  QColor tertiary() const;
  QColor red() const;
  // The secondary colour at opacity 0.3: frames of the editor and the output.
  QColor frameStroke() const;
  // The secondary colour at opacity 0.5: the drop zone's dashed border.
  QColor dropStroke() const;
  QColor divider() const;
  // Text and icons on the accent: the selected segment, the default button.
  QColor onAccent() const;
  // A segment or button at rest, and its border.
  QColor control() const;
  QColor controlStroke() const;
  // Around the control with keyboard focus, drawn on the window's colour.
  QColor focusRing() const;
  // The popover's outline, against whatever lies behind it on the desktop.
  QColor edge() const;
  bool dark() const;

  QFont body() const { return sized(13); }
  QFont headline() const { return sized(13, true); }
  QFont title3() const { return sized(15, true); }
  QFont callout() const { return sized(12); }
  QFont caption() const { return sized(11); }
  QFont caption2() const { return sized(10); }
  QFont captionBold() const { return sized(11, true); }
  // The caption with digits of equal width.
  QFont captionDigits() const;

 Q_SIGNALS:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFont sized(int pixels, bool bold = false) const;
};
