#pragma once

#include <QString>

class AppState;

// The user's choices that come back after a restart: the summary's style and length and
// the last source tab, in $XDG_CONFIG_HOME/Brevio/Brevio.conf. Nothing of the content (no
// text, no address, no summary) is stored. Main thread.
namespace Choices {

// The settings file.
QString path();

// Gives `state` the stored choices (a value that is missing or unknown leaves the default),
// then stores each choice as it changes, for as long as `state` lives.
void keep(AppState& state);

}  // namespace Choices
