#include "platform/wayland/wlroots/Sway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>

namespace Sway {
namespace {

constexpr int answerWaitMs = 3000;

std::optional<QByteArray> swaymsg(const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QStringLiteral("swaymsg"), arguments);
  if (!process.waitForFinished(answerWaitMs)) {
    process.kill();
    process.waitForFinished();
    return std::nullopt;
  }
  if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput();
}

bool isView(const QJsonObject& node) {
  return node[u"pid"].toInteger() > 0 && node[u"nodes"].toArray().isEmpty() &&
         node[u"floating_nodes"].toArray().isEmpty();
}

View view(const QJsonObject& node) {
  const QJsonObject r = node[u"rect"].toObject();
  View v;
  v.id = quint64(node[u"id"].toInteger());
  v.rect = QRect(r[u"x"].toInt(), r[u"y"].toInt(), r[u"width"].toInt(), r[u"height"].toInt());
  v.pid = node[u"pid"].toInteger();
  v.appId = node[u"app_id"].toString();
  v.name = v.appId;
  const QJsonObject x11 = node[u"window_properties"].toObject();
  if (v.appId.isEmpty() && !x11.isEmpty()) {
    v.appId = x11[u"instance"].toString();
    v.name = x11[u"class"].toString();
  }
  return v;
}

// The node's children, most recently focused first (sway's `focus` lists their ids so).
QList<QJsonObject> byFocus(const QJsonObject& node) {
  QList<QJsonObject> children;
  for (const char* key : {"nodes", "floating_nodes"})
    for (const QJsonValue& child : node[QLatin1String(key)].toArray()) children.append(child.toObject());
  const QJsonArray focus = node[u"focus"].toArray();
  std::stable_sort(children.begin(), children.end(), [&focus](const QJsonObject& a, const QJsonObject& b) {
    auto rank = [&focus](const QJsonObject& n) {
      const qsizetype at = focus.toVariantList().indexOf(n[u"id"].toVariant());
      return at < 0 ? focus.size() : at;
    };
    return rank(a) < rank(b);
  });
  return children;
}

std::optional<View> find(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& wanted) {
  if (node[u"name"].toString() == u"__i3") return std::nullopt;  // the scratchpad: hidden windows
  if (node[u"type"].toString() == u"workspace" && !node[u"visible"].toBool(true)) return std::nullopt;
  if (isView(node)) return wanted(node) ? std::optional<View>(view(node)) : std::nullopt;
  for (const QJsonObject& child : byFocus(node))
    if (auto found = find(child, wanted)) return found;
  return std::nullopt;
}

QString normalCombo(QString combo, const QHash<QString, QString>& variables) {
  for (auto it = variables.begin(); it != variables.end(); ++it) combo.replace(it.key(), it.value());
  QStringList parts = combo.toLower().split(u'+', Qt::SkipEmptyParts);
  for (QString& part : parts) {
    if (part == u"control") part = QStringLiteral("ctrl");
    if (part == u"mod1") part = QStringLiteral("alt");
    if (part == u"mod4") part = QStringLiteral("super");
  }
  const QString key = parts.isEmpty() ? QString() : parts.takeLast();
  parts.sort();
  parts.append(key);
  return parts.join(u'+');
}

}  // namespace

bool available() {
  return !qEnvironmentVariableIsEmpty("SWAYSOCK") &&
         !QStandardPaths::findExecutable(QStringLiteral("swaymsg")).isEmpty();
}

std::optional<View> focusedView(const QJsonObject& tree) {
  return find(tree, [](const QJsonObject& node) { return node[u"focused"].toBool(); });
}

std::optional<View> frontView(const QJsonObject& tree, qint64 ownPid) {
  return find(tree, [ownPid](const QJsonObject& node) {
    return node[u"pid"].toInteger() != ownPid && node[u"visible"].toBool(true);
  });
}

QJsonObject tree() {
  const auto out = swaymsg({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
  return out ? QJsonDocument::fromJson(*out).object() : QJsonObject();
}

std::optional<Output> focusedOutput(const QJsonArray& outputs) {
  for (const QJsonValue& value : outputs) {
    const QJsonObject output = value.toObject();
    if (!output[u"focused"].toBool() || !output[u"active"].toBool(true)) continue;
    const QJsonObject r = output[u"rect"].toObject();
    return Output{output[u"name"].toString(),
                  QRect(r[u"x"].toInt(), r[u"y"].toInt(), r[u"width"].toInt(), r[u"height"].toInt())};
  }
  return std::nullopt;
}

QJsonArray outputs() {
  const auto out = swaymsg({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")});
  return out ? QJsonDocument::fromJson(*out).array() : QJsonArray();
}

QString config() {
  const auto out = swaymsg({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_config")});
  return out ? QJsonDocument::fromJson(*out).object()[u"config"].toString() : QString();
}

bool command(const QString& text, QString* error) {
  int code = -1;
  const auto out = swaymsg({QStringLiteral("-r"), QStringLiteral("--"), text}, &code);
  if (out && code == 0) return true;
  if (error) {
    const QJsonArray results = out ? QJsonDocument::fromJson(*out).array() : QJsonArray();
    *error = results.isEmpty() ? QStringLiteral("sway did not answer.") : results.first()[u"error"].toString();
  }
  return false;
}

bool configBinds(const QString& config, const QString& combo, QString* action) {
  static const QRegularExpression setLine(QStringLiteral(R"(^\s*set\s+(\$\S+)\s+(.+?)\s*$)"));
  static const QRegularExpression bindLine(QStringLiteral(R"(^\s*bindsym\s+((?:--\S+\s+)*)(\S+)\s*(.*?)\s*$)"));
  QHash<QString, QString> variables;
  const QString wanted = normalCombo(combo, {});
  for (const QString& line : config.split(u'\n')) {
    if (const auto set = setLine.match(line); set.hasMatch()) variables.insert(set.captured(1), set.captured(2));
    const auto bind = bindLine.match(line);
    if (!bind.hasMatch() || normalCombo(bind.captured(2), variables) != wanted) continue;
    if (action) *action = bind.captured(3);
    return true;
  }
  return false;
}

}  // namespace Sway
