#include "state/Choices.h"

#include <QMetaEnum>
#include <QSettings>
#include <QStandardPaths>
#include <optional>

#include "state/AppState.h"

namespace Choices {
namespace {

const QString styleKey = QStringLiteral("summary/style");
const QString lengthKey = QStringLiteral("summary/length");
const QString tabKey = QStringLiteral("window/tab");
const QString keySymKey = QStringLiteral("hotkey/keysym");
const QString modifiersKey = QStringLiteral("hotkey/modifiers");

template <typename E>
QString name(E value) {
  return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

template <typename E>
std::optional<E> value(const QVariant& stored) {
  bool ok = false;
  const int v = QMetaEnum::fromType<E>().keyToValue(stored.toString().toLatin1().constData(), &ok);
  return ok ? std::optional<E>(E(v)) : std::nullopt;
}

}  // namespace

QString path() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Brevio/Brevio.conf");
}

void keep(AppState& state) {
  {
    const QSettings stored(path(), QSettings::IniFormat);
    if (const auto mode = value<Brevio::SummaryMode>(stored.value(styleKey))) state.setMode(*mode);
    if (const auto length = value<Brevio::SummaryLength>(stored.value(lengthKey)))
      state.setLength(double(int(*length)));
    if (const auto tab = value<AppState::Tab>(stored.value(tabKey))) state.setTab(*tab);
  }
  AppState* s = &state;
  QObject::connect(s, &AppState::modeChanged, s,
                   [s] { QSettings(path(), QSettings::IniFormat).setValue(styleKey, name(s->mode())); });
  QObject::connect(s, &AppState::lengthChanged, s,
                   [s] { QSettings(path(), QSettings::IniFormat).setValue(lengthKey, name(s->lengthValue())); });
  QObject::connect(s, &AppState::tabChanged, s,
                   [s] { QSettings(path(), QSettings::IniFormat).setValue(tabKey, name(s->tab())); });
}

std::optional<RecordedKey> recordedHotKey() {
  const QSettings stored(path(), QSettings::IniFormat);
  bool keyOk = false, modifiersOk = false;
  const uint keySym = stored.value(keySymKey).toUInt(&keyOk);
  const uint modifiers = stored.value(modifiersKey).toUInt(&modifiersOk);
  // Shift, Ctrl, Alt (Mod1) and Super (Mod4) only, and at least one that is not Shift.
  constexpr uint allowed = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 6);
  if (!keyOk || !modifiersOk || !keySym || (modifiers & ~allowed) || !(modifiers & ~1u)) return std::nullopt;
  return RecordedKey{keySym, modifiers};
}

void setRecordedHotKey(RecordedKey key) {
  QSettings stored(path(), QSettings::IniFormat);
  stored.setValue(keySymKey, key.keySym);
  stored.setValue(modifiersKey, key.modifiers);
}

}  // namespace Choices
