#pragma once

// The schedule files of the configuration folder, the tray's state folder, and what the tray
// remembers there about each schedule.
//
// `processes.sch` (the schedule table): one section per schedule, named by the schedule, with
// its fields in a fixed order. Dates are written in ISO 8601 (no locale can make them
// unreadable); the locale's short date + long time that older files hold are read too.
// `assocs2.sch` (the attached copies): one section per schedule, keys "0", "1", ... in list
// order, each value a path relative to the copies folder; a section is always rewritten whole.

#include "tray/schedule/Schedule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sv::platform {
class IniFile;
}

namespace sv::tray {

inline const QString kScheduleTableName = QStringLiteral("processes.sch");
inline const QString kScheduleCopiesName = QStringLiteral("assocs2.sch");

// The two files in the configuration folder (created when missing).
QString scheduleTablePath();
QString scheduleCopiesPath();

// $XDG_STATE_HOME/Sarvio/ (~/.local/state/Sarvio/), created when missing; trailing "/".
QString trayStateDir();

// Date-times of the schedule table: written as ISO 8601 ("2025-03-30T02:30:00"); read from ISO
// or from the locale's short date + long time (older files). Invalid when unreadable.
QString formatScheduleDateTime(const QDateTime &dt);
QDateTime parseScheduleDateTime(const QString &text);

// One schedule read from a section, as the table's reader does it: the fields in the stored
// order, each through its setter. False with the refusal (or "Invalid schedule settings found."
// for an unreadable `StartDate`) in `error`. `active` receives the `Active` key.
bool readScheduleSection(const platform::IniFile &ini, const QString &section, ScheduleRule *rule,
                         bool *active, QString *error = nullptr);
// Writes the keys of the schedule into its section, in the stored order and conditions.
void writeScheduleSection(platform::IniFile &ini, const QString &section, const ScheduleRule &rule,
                          bool active);

struct LoadedSchedule
{
    QString name;
    ScheduleRule rule;
    bool active = true;
};

// Reads the table. An absent file gives an empty list and true. A schedule that cannot be read
// ends the load: the schedules before it are returned, false, and the reason in `error`.
bool loadScheduleTable(const QString &path, QList<LoadedSchedule> *schedules, QString *error = nullptr);
// Writes the table whole (a new file, then renamed over the old one).
bool saveScheduleTable(const QString &path, const QList<LoadedSchedule> &schedules, QString *error = nullptr);

// Attached copies of a schedule: the values of its section in key order.
QStringList readAttachedCopies(const QString &path, const QString &name);
// Erases the section, then writes the list ("0", "1", ...). An empty list leaves no section.
bool writeAttachedCopies(const QString &path, const QString &name, const QStringList &copies,
                         QString *error = nullptr);
// Erases the schedule's section in the table and in the copies file.
bool eraseScheduleSections(const QString &tablePath, const QString &copiesPath, const QString &name,
                           QString *error = nullptr);

// The files to run for attached copies: each entry is the copies folder + the entry ("\" or "/"
// between parts); an existing file is taken, a folder is walked (every file below it, names
// beginning with a dot skipped, entries by name without regard to case, links to folders not
// followed). Entries with a ".." part are passed over. Paths in the suite's reversible name form.
QStringList expandAttachedCopies(const QString &copiesDir, const QStringList &copies);

// What the tray remembers per schedule in its state folder (`schedules.state`): the last firing
// moment and the moment the tray stopped watching it (for the catch-up) and the box "delete this schedule
// once it has run".
struct ScheduleMemory
{
    QDateTime lastFired;
    QDateTime lastSeen; // the tray was watching the schedule until then (written when it ends)
    bool deleteAfterFiring = false;
};
QString scheduleStatePath();
ScheduleMemory readScheduleMemory(const QString &path, const QString &name);
bool writeScheduleMemory(const QString &path, const QString &name, const ScheduleMemory &memory,
                         QString *error = nullptr);
bool eraseScheduleMemory(const QString &path, const QString &name, QString *error = nullptr);

} // namespace sv::tray
