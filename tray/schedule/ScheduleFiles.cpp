/*
 * Maps schedule rules to and from INI sections, lists the files behind a schedule's attached
 * copies, and keeps per-schedule runtime memory in a separate state file. readScheduleSection
 * feeds each stored key through ScheduleRule's validating setters into a scratch rule, in the
 * order those setters need (type first, day start before day end); writeScheduleSection writes
 * only the keys the rule's type uses. loadScheduleTable and saveScheduleTable move the whole table
 * at once. The copies and memory helpers each open the file, edit one section and save only when
 * the file reports a change.
 */
#include "ScheduleFiles.h"

#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace sv::tray {

namespace {

// These key names are the stored format used by both reader and writer; a changed name no longer
// matches the keys already in existing files.
const QString kStartDate = QStringLiteral("StartDate");
const QString kRecurringType = QStringLiteral("RecurringType");
const QString kEveryWeekDay = QStringLiteral("EveryWeekDay");
const QString kInterval = QStringLiteral("Interval");
const QString kDaysOfWeek = QStringLiteral("DaysOfWeek");
const QString kIndexKind = QStringLiteral("IndexKind");
const QString kIndexValue = QStringLiteral("IndexValue");
const QString kDay = QStringLiteral("Day");
const QString kMonth = QStringLiteral("Month");
const QString kEndType = QStringLiteral("EndType");
const QString kEndDate = QStringLiteral("EndDate");
const QString kEndCount = QStringLiteral("EndCount");
const QString kStartTime = QStringLiteral("fStartTime");
const QString kEndTime = QStringLiteral("fEndTime");
const QString kDayInterval = QStringLiteral("fInterval");
const QString kActive = QStringLiteral("Active");
const QString kLastFired = QStringLiteral("LastFired");
const QString kLastSeen = QStringLiteral("LastSeen");
const QString kDeleteAfterFiring = QStringLiteral("DeleteAfterFiring");

// Returns false so a caller can report and bail out in one statement; a null `error` drops the
// text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Quotes exactly what was read, so an empty or garbled date shows as such in the message.
QString unreadableDate(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date and time").arg(text);
}

// stat follows links, so a link to a folder counts as a folder here and a link to a file as a
// file; a path that cannot be stat'ed is neither.
bool isDir(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Every file below the folder, names beginning with a dot skipped, a folder's entries in name
// order and each subfolder walked where it is met. Links to folders are not followed, so a link
// cannot make the walk loop.
void walkFolder(const QByteArray &folder, QStringList &files)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> names;
    // The dot test also drops "." and "..", which would otherwise make the walk recurse into
    // itself or its parent.
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    // The order of the Windows listings the attached folders come from: names without regard
    // to case.
    std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
        // Names compare as decoded text without case; equal names fall back to byte order so the
        // sort is total and repeatable, e.g. "A.txt" before "a.txt".
        const int c = platform::decodeFileName(a).compare(platform::decodeFileName(b), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    for (const QByteArray &name : names) {
        const QByteArray path = folder + '/' + name;
        struct stat st;
        // lstat reports a link itself rather than its target, so links to folders are recognised
        // and skipped below; an entry removed since the listing is passed over.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        // Only real folders are descended; a link to a file is listed like a plain file, its path
        // decoded to text.
        if (S_ISDIR(st.st_mode))
            walkFolder(path, files);
        else if (S_ISLNK(st.st_mode) && isDir(path))
            continue;
        else
            files.append(platform::decodeFileName(path));
    }
}

} // namespace

QString scheduleTablePath()
{
    // The table lives in the shared configuration folder under kScheduleTableName.
    return shared::GetConfigDir() + QLatin1Char('/') + kScheduleTableName;
}

QString scheduleCopiesPath()
{
    return shared::GetConfigDir() + QLatin1Char('/') + kScheduleCopiesName;
}

QString trayStateDir()
{
    // Per the XDG base-directory rule, an empty or relative value is ignored in favour of
    // ~/.local/state.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString dir = base + QStringLiteral("/Sarvio/");
    // The folder is created on every call and the result of mkpath is not checked; the returned
    // path ends in '/', so callers append a file name directly.
    QDir().mkpath(dir);
    return dir;
}

QString formatScheduleDateTime(const QDateTime &dt)
{
    // Converted to local time before formatting; Qt::ISODate carries seconds, so milliseconds are
    // not stored.
    return dt.toLocalTime().toString(Qt::ISODate);
}

QDateTime parseScheduleDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Blank text gives an invalid date, which readScheduleSection reports as unreadable.
    if (t.isEmpty())
        return QDateTime();
    // ISO text is tried first; any other text goes to the shared parser for stored date formats.
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso.toLocalTime();
    return shared::ParseStoredDateTime(t);
}

bool readScheduleSection(const platform::IniFile &ini, const QString &section, ScheduleRule *rule,
                         bool *active, QString *error)
{
    // Values go into a scratch rule and reach *rule only at the end, so a refused key leaves the
    // caller's rule as it was, with the setter's text in `error`.
    ScheduleRule r;
    const QString startText = ini.readString(section, kStartDate);
    const QDateTime start = parseScheduleDateTime(startText);
    if (!start.isValid())
        return fail(error, unreadableDate(startText));
    r.setStartDate(start);
    // The type is set first because the month-rule setters below route by it.
    if (!r.setRecurringType(ini.readInteger(section, kRecurringType, 0), error))
        return false;
    switch (r.recurringType()) {
    case RecurringType::OneShot:
        break;
    case RecurringType::Daily: {
        // EveryWeekDay defaults on; Interval is read only when it is off, since setDailyInterval
        // would switch it off.
        const bool everyWeekDay = ini.readBool(section, kEveryWeekDay, true);
        r.setEveryWeekDay(everyWeekDay);
        if (!everyWeekDay && !r.setDailyInterval(ini.readInteger(section, kInterval, 1), error))
            return false;
        break;
    }
    case RecurringType::Weekly:
        // A missing DaysOfWeek reads as 0 and is refused with NoWeekDay, so a weekly section needs
        // that key.
        if (!r.setDaysOfWeek(ini.readInteger(section, kDaysOfWeek, 0), error) ||
            !r.setWeeklyInterval(ini.readInteger(section, kInterval, 1), error))
            return false;
        break;
    case RecurringType::Monthly:
    case RecurringType::Yearly: {
        // Kind 0 reads the fixed Day; any other kind needs IndexValue, whose missing default 0 is
        // refused.
        const int kind = ini.readInteger(section, kIndexKind, 0);
        if (!r.setIndexKind(kind, error))
            return false;
        if (kind != 0 && !r.setIndexValue(ini.readInteger(section, kIndexValue, 0), error))
            return false;
        if (kind == 0 && !r.setDay(ini.readInteger(section, kDay, 1), error))
            return false;
        // Month applies to yearly rules only.
        if (r.recurringType() == RecurringType::Yearly &&
            !r.setMonth(ini.readInteger(section, kMonth, 1), error))
            return false;
        if (!r.setInterval(ini.readInteger(section, kInterval, 1), error))
            return false;
        break;
    }
    }
    // One-shot sections carry no end rule, so the default EndType None stays.
    if (r.recurringType() != RecurringType::OneShot) {
        if (!r.setEndType(ini.readInteger(section, kEndType, 0), error))
            return false;
        if (r.endType() == EndType::Date) {
            const QString endText = ini.readString(section, kEndDate);
            const QDateTime end = parseScheduleDateTime(endText);
            if (!end.isValid())
                return fail(error, unreadableDate(endText));
            r.setEndDate(end);
        }
        // EndCount is read for every end type with default 1; the writer stores it only for
        // count-based ends, so a date-ended rule reads back 1.
        if (!r.setEndCount(ini.readInteger(section, kEndCount, 1), error))
            return false;
    }
    // With all three keys missing: start 0, end 0 (allowed, as not below start), interval 0
    // collapses to once a day, so the rule fires at midnight.
    if (!r.setDayStartTime(ini.readInteger(section, kStartTime, 0), error) ||
        !r.setDayEndTime(ini.readInteger(section, kEndTime, 0), error) ||
        !r.setDayInterval(ini.readInteger(section, kDayInterval, 0), error))
        return false;
    // A missing Active key reads as active.
    if (active)
        *active = ini.readBool(section, kActive, true);
    *rule = r;
    return true;
}

void writeScheduleSection(platform::IniFile &ini, const QString &section, const ScheduleRule &rule,
                          bool active)
{
    ini.writeString(section, kStartDate, formatScheduleDateTime(rule.startDate()));
    ini.writeInteger(section, kRecurringType, static_cast<int>(rule.recurringType()));
    switch (rule.recurringType()) {
    case RecurringType::OneShot:
        break;
    case RecurringType::Daily:
        ini.writeBool(section, kEveryWeekDay, rule.everyWeekDay());
        ini.writeInteger(section, kInterval, rule.dailyInterval());
        break;
    case RecurringType::Weekly:
        ini.writeInteger(section, kDaysOfWeek, rule.daysOfWeek());
        ini.writeInteger(section, kInterval, rule.weeklyInterval());
        break;
    case RecurringType::Monthly:
    case RecurringType::Yearly: {
        const MonthRule &m = rule.monthRule();
        ini.writeInteger(section, kInterval, m.interval);
        ini.writeInteger(section, kIndexKind, static_cast<int>(m.indexKind));
        if (m.indexKind != IndexKind::None)
            ini.writeInteger(section, kIndexValue, m.indexValue);
        // Day is written whatever the kind; the reader ignores it when an index kind is set.
        ini.writeInteger(section, kDay, m.day);
        if (rule.recurringType() == RecurringType::Yearly)
            ini.writeInteger(section, kMonth, rule.yearlyMonth());
        break;
    }
    }
    if (rule.recurringType() != RecurringType::OneShot) {
        ini.writeInteger(section, kEndType, static_cast<int>(rule.endType()));
        if (rule.endType() == EndType::Date)
            ini.writeString(section, kEndDate, formatScheduleDateTime(rule.endDate()));
        if (rule.endType() == EndType::TriggerCount || rule.endType() == EndType::DayCount)
            ini.writeInteger(section, kEndCount, rule.endCount());
    }
    ini.writeInteger(section, kStartTime, rule.dayStartTime());
    ini.writeInteger(section, kEndTime, rule.dayEndTime());
    ini.writeInteger(section, kDayInterval, rule.dayInterval());
    ini.writeBool(section, kActive, active);
}

bool loadScheduleTable(const QString &path, QList<LoadedSchedule> *schedules, QString *error)
{
    // Cleared first; on a bad section the list holds the schedules read before it and false is
    // returned. A missing file gives an empty table and true.
    schedules->clear();
    const platform::IniFile ini(path);
    if (!ini.exists())
        return true;
    // Each section name becomes the schedule's name.
    for (const QString &section : ini.sections()) {
        LoadedSchedule s;
        s.name = section;
        if (!readScheduleSection(ini, section, &s.rule, &s.active, error))
            return false;
        schedules->append(s);
    }
    return true;
}

bool saveScheduleTable(const QString &path, const QList<LoadedSchedule> &schedules, QString *error)
{
    platform::IniFile ini(path);
    // The table is written whole: what the old file held goes, in the same save.
    for (const QString &section : ini.sections())
        ini.eraseSection(section);
    for (const LoadedSchedule &s : schedules)
        writeScheduleSection(ini, s.name, s.rule, s.active);
    // An empty table with no file on disc returns without creating an empty file.
    if (!ini.exists() && schedules.isEmpty())
        return true;
    return ini.save(error);
}

QStringList readAttachedCopies(const QString &path, const QString &name)
{
    const platform::IniFile ini(path);
    QStringList copies;
    // Every key of the section is one entry, read in the order the INI file gives its keys; the
    // writer numbers them 0, 1, 2 and so on.
    for (const QString &key : ini.keys(name))
        copies.append(ini.readString(name, key));
    return copies;
}

bool writeAttachedCopies(const QString &path, const QString &name, const QStringList &copies, QString *error)
{
    platform::IniFile ini(path);
    // Erasing first stops stale numbered keys from surviving: three entries rewritten as two leave
    // no key "2".
    ini.eraseSection(name);
    for (int i = 0; i < copies.size(); ++i)
        ini.writeString(name, QString::number(i), copies.at(i));
    // An unchanged file is not rewritten; otherwise the save result is returned.
    return !ini.isModified() || ini.save(error);
}

bool eraseScheduleSections(const QString &tablePath, const QString &copiesPath, const QString &name,
                           QString *error)
{
    bool ok = true;
    // Both files are tried even when the first save fails; the result is false if either failed,
    // with `error` holding the last failure's text.
    for (const QString &path : {copiesPath, tablePath}) {
        platform::IniFile ini(path);
        ini.eraseSection(name);
        if (ini.isModified() && !ini.save(error))
            ok = false;
    }
    return ok;
}

QStringList expandAttachedCopies(const QString &copiesDir, const QStringList &copies)
{
    QStringList files;
    QString base = copiesDir;
    // Trailing slashes are dropped so joining adds exactly one '/'; a lone "/" is kept.
    while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
        base.chop(1);
    for (QString entry : copies) {
        // Entries written by the Windows version separate their parts with "\".
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Leading slashes are removed so every entry stays relative to the copies folder.
        while (entry.startsWith(QLatin1Char('/')))
            entry.remove(0, 1);
        // An entry names something inside the copies folder; one that climbs out of it (or names
        // the whole disc) is not walked.
        if (entry.trimmed().isEmpty() || entry.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            continue;
        const QString full = base + QLatin1Char('/') + entry;
        const QByteArray native = platform::encodeFileName(full);
        // A file is listed as given and a folder expands to every file below it; a name that is
        // neither is dropped.
        if (isFile(native))
            files.append(full);
        else if (isDir(native))
            walkFolder(native, files);
    }
    return files;
}

QString scheduleStatePath()
{
    // The runtime memory lives apart from the table, in the state folder.
    return trayStateDir() + QStringLiteral("schedules.state");
}

ScheduleMemory readScheduleMemory(const QString &path, const QString &name)
{
    const platform::IniFile ini(path);
    ScheduleMemory m;
    // With milliseconds, matching the writer; a missing key gives empty text and an invalid date.
    m.lastFired = QDateTime::fromString(ini.readString(name, kLastFired), Qt::ISODateWithMs);
    m.lastSeen = QDateTime::fromString(ini.readString(name, kLastSeen), Qt::ISODateWithMs);
    m.deleteAfterFiring = ini.readBool(name, kDeleteAfterFiring, false);
    return m;
}

bool writeScheduleMemory(const QString &path, const QString &name, const ScheduleMemory &memory,
                         QString *error)
{
    platform::IniFile ini(path);
    // With the offset, so that a moment in the hour repeated in autumn reads back as itself.
    const auto put = [&](const QString &key, const QDateTime &dt) {
        // An invalid moment deletes the key, so it reads back as an invalid date rather than as
        // text.
        if (dt.isValid())
            ini.writeString(name, key, dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODateWithMs));
        else
            ini.deleteKey(name, key);
    };
    put(kLastFired, memory.lastFired);
    put(kLastSeen, memory.lastSeen);
    // DeleteAfterFiring is always written; it reads back false when the key is absent.
    ini.writeBool(name, kDeleteAfterFiring, memory.deleteAfterFiring);
    return !ini.isModified() || ini.save(error);
}

bool eraseScheduleMemory(const QString &path, const QString &name, QString *error)
{
    platform::IniFile ini(path);
    // Only a file that actually held the section is saved again.
    ini.eraseSection(name);
    return !ini.isModified() || ini.save(error);
}

} // namespace sv::tray
