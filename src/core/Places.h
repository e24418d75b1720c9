#pragma once

#include <QString>

// The folders Brevio writes to, by the XDG rules: a relative or empty value of
// HOME or an XDG_* variable is ignored, never resolved against the working folder.
namespace Places {

// $HOME when it is an absolute path; empty without a usable home.
QString home();

// $XDG_DATA_HOME when absolute, else home + "/.local/share"; empty without a home.
QString dataHome();

// The documents folder: XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs when
// it names an absolute path (or one under $HOME), else home + "/Documents"; empty
// without a home.
QString documents();

}  // namespace Places
