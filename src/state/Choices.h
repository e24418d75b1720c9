#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class AppState;

// The user's choices that come back after a restart: the summary's style and length, the
// last source tab and a hot key the user recorded, in $XDG_CONFIG_HOME/Brevio/Brevio.conf. Nothing of the content (no
// text, no address, no summary) is stored. Main thread.
namespace Choices {

// The settings file.
QString path();

// Gives `state` the stored choices (a value that is missing or unknown leaves the default),
// then stores each choice as it changes, for as long as `state` lives.
void keep(AppState& state);

// The hot key the user recorded (an X keysym and X modifier bits); none before one was.
struct RecordedKey {
  quint32 keySym = 0;
  quint32 modifiers = 0;
};
std::optional<RecordedKey> recordedHotKey();
void setRecordedHotKey(RecordedKey key);

}  // namespace Choices
