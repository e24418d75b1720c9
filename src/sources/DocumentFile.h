#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/Input.h"

// What the document readers share: opening a document file within its bounds, and
// the members of a ZIP container (DOCX, OpenDocument, EPUB) through the ZIP tool.
namespace DocumentFile {

// A document file opened for its reader: a pipe or device is refused at once, a file
// past Input::fileLimit too; `unreadable` is the reader's own message for the rest.
Input::File open(const QString& path, const QString& unreadable);

// A tool's standard output for the opened file (given to it as /proc/self/fd/N in the
// argument after the first), read up to Input::textLimit (past it, AppError names
// `name`); nothing when it runs longer than `timeLimitMs` (-1: no limit). With
// `withErrors` its standard error comes in the same stream, else it is dropped.
QByteArray runTool(const char* program, const Input::File& file, const QStringList& arguments, const QString& name,
                   int timeLimitMs = -1, bool withErrors = false);

// The names of the archive's members; nothing when it is no ZIP archive.
QStringList zipMembers(const Input::File& file);

// One member's bytes (empty when it is missing, encrypted or damaged), read only up
// to Input::textLimit: past it, AppError names the file `name`. The member is named
// literally: a name the tool would take for a pattern is never asked for.
QByteArray zipMember(const Input::File& file, const QString& member, const QString& name);

}  // namespace DocumentFile
