#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The Markdown note kept for each day in the documents folder's "Brevio Notes".
namespace DailyNote {

// The clock the notes read; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

// The documents folder + "Brevio Notes".
QString folder();

// "## HH:mm — label (style)\n\n" + output + "\n\n"; the label "Summary" when empty,
// its line breaks made spaces.
QByteArray entry(const QDateTime& time, const QString& label, const QString& style, const QString& output);

// The day's file, as the clock says now: the folder + "yyyy-MM-dd.md".
QString todayPath();

// Appends one entry to the day's file, creating folder and file as needed.
// Returns the file's path. Throws AppError "Couldn't write the daily note: " + the reason;
// a file that exists is only ever appended to, never replaced.
QString append(const QString& label, const QString& style, const QString& output);

}  // namespace DailyNote
