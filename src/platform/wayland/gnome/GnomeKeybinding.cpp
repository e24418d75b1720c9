#include "platform/wayland/gnome/GnomeKeybinding.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <memory>

#include "platform/DesktopTexts.h"

namespace GnomeKeybinding {
namespace {

const char* const mediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
const char* const customSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const QString customRoot = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString ourName = QStringLiteral("Brevio");

// The desktop's own shortcut lists, searched for a combination already in use.
const char* const desktopSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    mediaKeys,
};

struct Unref {
  void operator()(GSettings* s) const { g_object_unref(s); }
  void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
using Settings = std::unique_ptr<GSettings, Unref>;
using Schema = std::unique_ptr<GSettingsSchema, Unref>;

Schema lookup(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

QString takeString(gchar* text) {
  QString result = QString::fromUtf8(text);
  g_free(text);
  return result;
}

QStringList strings(GSettings* settings, const char* key) {
  gchar** list = g_settings_get_strv(settings, key);
  QStringList result;
  for (gchar** item = list; item && *item; ++item) result << QString::fromUtf8(*item);
  g_strfreev(list);
  return result;
}

Settings custom(const QString& path) {
  return Settings(g_settings_new_with_path(customSchema, path.toUtf8().constData()));
}

// Whether `command` runs this program (or one named brevio) with --hotkey alone.
bool runsHotkey(const QString& command) {
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(command.toUtf8().constData(), &argc, &argv, nullptr)) return false;
  bool runs = false;
  if (argc == 2 && qstrcmp(argv[1], "--hotkey") == 0) {
    const QString program = QString::fromUtf8(argv[0]);
    const QString name = QFileInfo(program).fileName();
    runs = name == u"brevio" || name == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  }
  g_strfreev(argv);
  return runs;
}

bool setPaths(GSettings* keys, const QStringList& paths) {
  QList<QByteArray> bytes;
  for (const QString& path : paths) bytes << path.toUtf8();
  std::vector<const gchar*> list;
  for (const QByteArray& b : bytes) list.push_back(b.constData());
  list.push_back(nullptr);
  return g_settings_set_strv(keys, "custom-keybindings", list.data());
}

bool isOurPath(const QString& path) { return path.startsWith(customRoot + QStringLiteral("brevio")); }

}  // namespace

bool isOffered() {
  const Schema schema = lookup(mediaKeys);
  if (!schema || !g_settings_schema_has_key(schema.get(), "custom-keybindings") || !lookup(customSchema)) return false;
  // Without dconf GSettings keeps everything in memory: the desktop would never see it.
  return qstrcmp(G_OBJECT_TYPE_NAME(g_settings_backend_get_default()), "GMemorySettingsBackend") != 0;
}

std::optional<Binding> find() {
  if (!isOffered()) return std::nullopt;
  const Settings keys(g_settings_new(mediaKeys));
  std::optional<Binding> user;
  for (const QString& path : strings(keys.get(), "custom-keybindings")) {
    const Settings entry = custom(path);
    if (!runsHotkey(takeString(g_settings_get_string(entry.get(), "command")))) continue;
    Binding binding{path, takeString(g_settings_get_string(entry.get(), "binding")), isOurPath(path)};
    if (binding.ours) return binding;
    if (!user) user = binding;
  }
  return user;
}

std::optional<QString> holderOf(const QString& accel) {
  if (lookup(mediaKeys)) {
    const Settings keys(g_settings_new(mediaKeys));
    for (const QString& path : strings(keys.get(), "custom-keybindings")) {
      const Settings entry = custom(path);
      if (sameKeys(takeString(g_settings_get_string(entry.get(), "binding")), accel))
        return takeString(g_settings_get_string(entry.get(), "name"));
    }
  }
  for (const char* id : desktopSchemas) {
    const Schema schema = lookup(id);
    if (!schema) continue;
    const Settings settings(g_settings_new(id));
    gchar** names = g_settings_schema_list_keys(schema.get());
    std::optional<QString> holder;
    for (gchar** name = names; name && *name && !holder; ++name) {
      GSettingsSchemaKey* key = g_settings_schema_get_key(schema.get(), *name);
      const GVariantType* type = g_settings_schema_key_get_value_type(key);
      QStringList values;
      if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY))
        values = strings(settings.get(), *name);
      else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING))
        values << takeString(g_settings_get_string(settings.get(), *name));
      for (const QString& value : values) {
        if (!sameKeys(value, accel)) continue;
        const char* summary = g_settings_schema_key_get_summary(key);
        holder = QString::fromUtf8(summary && *summary ? summary : *name);
        break;
      }
      g_settings_schema_key_unref(key);
    }
    g_strfreev(names);
    if (holder) return holder;
  }
  return std::nullopt;
}

Platform::Support add(const QString& command) {
  if (!isOffered())
    return Platform::Support::no(Platform::DesktopTexts::shortcutStoreMissing(Platform::DesktopFamily::gnome));
  if (find()) return Platform::Support::yes();
  if (const std::optional<QString> holder = holderOf(accelerator))
    return Platform::Support::no(Platform::DesktopTexts::shortcutTaken(Platform::DesktopFamily::gnome, *holder));

  const Settings keys(g_settings_new(mediaKeys));
  QStringList paths = strings(keys.get(), "custom-keybindings");
  // A fresh path of our own: an entry the user made is never overwritten.
  QString path = customRoot + QStringLiteral("brevio/");
  for (int n = 1; paths.contains(path); ++n) path = customRoot + QStringLiteral("brevio%1/").arg(n);

  const Settings entry = custom(path);
  g_settings_set_string(entry.get(), "name", ourName.toUtf8().constData());
  g_settings_set_string(entry.get(), "command", command.toUtf8().constData());
  g_settings_set_string(entry.get(), "binding", accelerator.toUtf8().constData());
  paths << path;
  const bool written = setPaths(keys.get(), paths);
  g_settings_sync();
  if (!written) return Platform::Support::no(QStringLiteral("The shortcut could not be saved."));
  return Platform::Support::yes();
}

Platform::Support remove() {
  const std::optional<Binding> binding = find();
  if (!binding) return Platform::Support::yes();
  if (!binding->ours)
    return Platform::Support::no(Platform::DesktopTexts::shortcutMadeByUser(Platform::DesktopFamily::gnome));
  const Settings keys(g_settings_new(mediaKeys));
  QStringList paths = strings(keys.get(), "custom-keybindings");
  paths.removeAll(binding->path);
  setPaths(keys.get(), paths);
  const Settings entry = custom(binding->path);
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
  g_settings_sync();
  return Platform::Support::yes();
}

QString hotkeyCommand() {
  const QString self = QCoreApplication::applicationFilePath();
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("brevio"));
  if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == QFileInfo(self).canonicalFilePath())
    return QStringLiteral("brevio --hotkey");
  return takeString(g_shell_quote(self.toUtf8().constData())) + QStringLiteral(" --hotkey");
}

namespace {

struct Keys {
  QStringList modifiers;
  QString key;
};

std::optional<Keys> parse(const QString& accel) {
  Keys keys;
  QString rest = accel.trimmed();
  while (rest.startsWith(u'<')) {
    const qsizetype end = rest.indexOf(u'>');
    if (end < 0) return std::nullopt;
    QString name = rest.mid(1, end - 1).toLower();
    if (name == u"primary" || name == u"ctrl" || name == u"ctl") name = QStringLiteral("control");
    if (name == u"mod1") name = QStringLiteral("alt");
    if (name == u"mod4") name = QStringLiteral("super");
    if (!keys.modifiers.contains(name)) keys.modifiers << name;
    rest = rest.mid(end + 1);
  }
  if (rest.isEmpty()) return std::nullopt;
  keys.key = rest.toLower();
  keys.modifiers.sort();
  return keys;
}

}  // namespace

bool sameKeys(const QString& a, const QString& b) {
  const auto x = parse(a), y = parse(b);
  return x && y && x->modifiers == y->modifiers && x->key == y->key;
}

QString readable(const QString& accel) {
  const auto keys = parse(accel);
  if (!keys) return accel;
  QStringList parts;
  // The order people write them in.
  static const char* const order[][2] = {{"super", "Super"}, {"control", "Ctrl"}, {"alt", "Alt"},
                                         {"shift", "Shift"}, {"meta", "Meta"},    {"hyper", "Hyper"}};
  for (const auto& [name, word] : order)
    if (keys->modifiers.contains(QLatin1String(name))) parts << QLatin1String(word);
  parts << (keys->key.size() == 1 ? keys->key.toUpper() : keys->key.left(1).toUpper() + keys->key.mid(1));
  return parts.join(u'+');
}

}  // namespace GnomeKeybinding
