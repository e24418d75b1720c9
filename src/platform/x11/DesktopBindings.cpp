#include "platform/x11/DesktopBindings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace DesktopBindings {
namespace {

bool runsBrevio(const QString& command) {
  static const QRegularExpression brevio(QStringLiteral(R"re((^|[\s/"'])brevio["']?\s+--hotkey\b)re"));
  return brevio.match(command).hasMatch();
}

// "Ctrl", "Alt", "Shift", "Super" in one order, then the key in capitals.
QString readable(QStringList modifiers, QString key) {
  QStringList out;
  for (const char* name : {"Ctrl", "Alt", "Shift", "Super"})
    if (modifiers.contains(QLatin1String(name))) out << QLatin1String(name);
  if (key.size() == 1) key = key.toUpper();
  out << key;
  return out.join(u'+');
}

QString modifierName(QString m) {
  m = m.toLower();
  if (m == u"ctrl" || m == u"control" || m == u"c") return QStringLiteral("Ctrl");
  if (m == u"alt" || m == u"mod1" || m == u"a" || m == u"meta" || m == u"m") return QStringLiteral("Alt");
  if (m == u"shift" || m == u"s") return QStringLiteral("Shift");
  if (m == u"super" || m == u"mod4" || m == u"w" || m == u"win") return QStringLiteral("Super");
  return {};
}

// "Alt+Ctrl+b" (IceWM, i3) or "C-A-b" (openbox), with `separator` between the parts.
std::optional<QString> combination(const QString& spelled, QChar separator) {
  QStringList parts = spelled.trimmed().split(separator, Qt::SkipEmptyParts);
  if (parts.isEmpty()) return std::nullopt;
  const QString key = parts.takeLast();
  QStringList modifiers;
  for (const QString& part : parts) {
    const QString name = modifierName(part);
    if (name.isEmpty()) return std::nullopt;
    modifiers << name;
  }
  return readable(modifiers, key);
}

QString read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(1 << 20));
}

QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

}  // namespace

std::optional<QString> fromIceWmKeys(const QString& text) {
  // key "Alt+Ctrl+b" brevio --hotkey
  static const QRegularExpression line(QStringLiteral(R"re(^\s*key\s+"([^"]+)"\s+(.+?)\s*$)re"));
  for (const QString& l : text.split(u'\n')) {
    const auto m = line.match(l);
    if (m.hasMatch() && runsBrevio(m.captured(2))) return combination(m.captured(1), u'+');
  }
  return std::nullopt;
}

std::optional<QString> fromOpenboxRc(const QString& text) {
  // <keybind key="C-A-b"><action name="Execute"><command>brevio --hotkey</command></action></keybind>
  static const QRegularExpression keybind(QStringLiteral(R"re(<keybind\s+key="([^"]+)"[^>]*>(.*?)</keybind>)re"),
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression command(QStringLiteral(R"(<(command|execute)>(.*?)</\1>)"),
                                          QRegularExpression::DotMatchesEverythingOption);
  for (auto it = keybind.globalMatch(text); it.hasNext();) {
    const auto bind = it.next();
    for (auto c = command.globalMatch(bind.captured(2)); c.hasNext();)
      if (runsBrevio(c.next().captured(2).trimmed())) return combination(bind.captured(1), u'-');
  }
  return std::nullopt;
}

std::optional<QString> fromI3Config(const QString& text) {
  // bindsym $mod+b exec --no-startup-id brevio --hotkey
  static const QRegularExpression setLine(QStringLiteral(R"(^\s*set\s+(\$\S+)\s+(\S+))"));
  static const QRegularExpression bindLine(
      QStringLiteral(R"(^\s*bindsym\s+(?:--\S+\s+)*(\S+)\s+exec\s+(?:--no-startup-id\s+)?(.+?)\s*$)"));
  QList<std::pair<QString, QString>> variables;
  for (const QString& l : text.split(u'\n')) {
    if (const auto set = setLine.match(l); set.hasMatch()) variables.append({set.captured(1), set.captured(2)});
    const auto bind = bindLine.match(l);
    if (!bind.hasMatch() || !runsBrevio(bind.captured(2))) continue;
    QString keys = bind.captured(1);
    for (const auto& [name, value] : variables) keys.replace(name, value);
    return combination(keys, u'+');
  }
  return std::nullopt;
}

std::optional<QString> find(const QString& windowManager) {
  const QString wm = windowManager.toLower();
  const QString home = QDir::homePath();
  if (wm.startsWith(u"icewm")) {
    QStringList places;
    if (const QString own = qEnvironmentVariable("ICEWM_PRIVCFG"); !own.isEmpty()) places << own + u"/keys";
    places << configHome() + u"/icewm/keys" << home + u"/.icewm/keys";
    for (const QString& path : places)
      if (const auto key = fromIceWmKeys(read(path))) return key;
  } else if (wm.startsWith(u"openbox")) {
    for (const QString& path : QStringList{configHome() + u"/openbox/rc.xml", configHome() + u"/openbox/lxqt-rc.xml",
                                           configHome() + u"/openbox/lxde-rc.xml"})
      if (const auto key = fromOpenboxRc(read(path))) return key;
  } else if (wm == u"i3") {
    for (const QString& path : QStringList{configHome() + u"/i3/config", home + u"/.i3/config"})
      if (const auto key = fromI3Config(read(path))) return key;
  }
  return std::nullopt;
}

}  // namespace DesktopBindings
