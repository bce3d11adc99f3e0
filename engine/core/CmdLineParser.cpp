/*
 * Parses a copy command line into a TDuvarelRec. The line is split into items that honour double
 * quotes. The first item must be the source, an optional second non-switch item is the target, and
 * every later item must be a switch. The record's switches are reset first. Source and target then
 * go through environment expansion, and the switches are applied in order. Only the first D: and
 * the first SIZE: count, while later mask and LOG: switches overwrite earlier ones. Errors come
 * back as French text with a false result.
 */
#include "CmdLineParser.h"

#include "DuvarelRec.h"
#include "PathVariables.h"
#include "platform/Clock.h"
#include "shared/JobFile.h"

#include <QDir>
#include <QSet>

namespace sv::engine {

namespace {

// Longest source path after the environment step, as the system call allowed.
constexpr int kMaxSourceExpanded = 1024;

// Switch names that take no value, compared in upper case after the leading sign is dropped.
const QSet<QString> &plainSwitches()
{
    static const QSet<QString> names = {
        QStringLiteral("SYNCHRONIZE"), QStringLiteral("BISYNCHRONIZE"),
        QStringLiteral("FORCE"),       QStringLiteral("SILENT"),
        QStringLiteral("A"),           QStringLiteral("M"),
        QStringLiteral("P"),           QStringLiteral("S"),
        QStringLiteral("E"),           QStringLiteral("V"),
        QStringLiteral("W"),           QStringLiteral("C"),
        QStringLiteral("I"),           QStringLiteral("Q"),
        QStringLiteral("F"),           QStringLiteral("L"),
        QStringLiteral("H"),           QStringLiteral("R"),
        QStringLiteral("T"),           QStringLiteral("U"),
        QStringLiteral("K"),           QStringLiteral("N"),
        QStringLiteral("X"),           QStringLiteral("Y"),
    };
    return names;
}

// Switches followed by a value; only their prefix is matched.
const QStringList &valueSwitches()
{
    static const QStringList prefixes = {QStringLiteral("D:"), QStringLiteral("SIZE:"),
                                         QStringLiteral("EXCLUDE:"), QStringLiteral("INCLUDE:"),
                                         QStringLiteral("LOG:")};
    return prefixes;
}

// Example: "/s" gives "S", a plain switch; "/log:run.txt" starts with "LOG:"; "/home" matches
// neither, so it stays a path.
bool isKnownSwitch(const QString &item)
{
    const QString name = item.mid(1).toUpper();
    if (plainSwitches().contains(name))
        return true;
    for (const QString &prefix : valueSwitches()) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

// `position` counts from 0. "-" always opens a switch. "/" does too on Windows, but here it also
// opens every absolute path: in the source and target slots such an item is a path unless it
// names a known switch.
bool isSwitch(const QString &item, int position)
{
    if (item.startsWith(QLatin1Char('-')))
        return true;
    if (!item.startsWith(QLatin1Char('/')))
        return false;
    // Past the target slot only switches are allowed, so any "/" item is taken as one; an unknown
    // name is later ignored by setPlainSwitch.
    if (position >= 2)
        return true;
    return isKnownSwitch(item);
}

QString withoutTrailingSeparator(QString path)
{
    // Strips every trailing slash or backslash but keeps a lone one: "/data//" becomes "/data" and
    // "/" stays "/".
    while (path.size() > 1 && (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))))
        path.chop(1);
    return path;
}

// Clears the flags and switches the criteria off through their ignore flags, so flags from an
// earlier line parsed into the same record do not carry over.
void resetCopySwitches(TDuvarelRec &rec)
{
    rec.source.clear();
    rec.destination.clear();
    rec.method = CopyMethod::Standard;
    rec.archiveOnly = false;
    rec.clearCopyArchiveBit = false;
    rec.prompt = false;
    rec.recursive = false;
    rec.emptyDirs = false;
    rec.verify = false;
    rec.waitBeforeStart = false;
    rec.continueOnError = false;
    rec.interactive = false;
    rec.quiet = false;
    rec.fullNames = false;
    rec.simulation = false;
    rec.hiddenAndSystem = false;
    rec.overwriteRO = false;
    rec.treeOnly = false;
    rec.destMustExist = false;
    rec.keepAttr = false;
    rec.shortNames = false;
    rec.deleteSources = false;
    rec.keepSourceFolders = false;
    rec.force = false;
    rec.silent = false;
    // The criteria are off; their flags are cleared too so that no stale choice lingers.
    rec.dateIgnore = true;
    rec.dateL = rec.dateE = rec.dateH = false;
    rec.sizeIgnore1 = true;
    rec.sizeLw1 = rec.sizeEq1 = rec.sizeHg1 = false;
    rec.sizeIgnore2 = true;
    rec.log.level = ReportStandard;
    rec.excludeByMasks = false;
    rec.includeByMasks = false;
    rec.options.report.lines.clear();
}

void setPlainSwitch(TDuvarelRec &rec, const QString &name)
{
    // Each letter sets one boolean member through a pointer-to-member.
    static const QHash<QString, bool TDuvarelRec::*> letters = {
        {QStringLiteral("A"), &TDuvarelRec::archiveOnly},
        {QStringLiteral("M"), &TDuvarelRec::clearCopyArchiveBit},
        {QStringLiteral("P"), &TDuvarelRec::prompt},
        {QStringLiteral("S"), &TDuvarelRec::recursive},
        {QStringLiteral("E"), &TDuvarelRec::emptyDirs},
        {QStringLiteral("V"), &TDuvarelRec::verify},
        {QStringLiteral("W"), &TDuvarelRec::waitBeforeStart},
        {QStringLiteral("C"), &TDuvarelRec::continueOnError},
        {QStringLiteral("I"), &TDuvarelRec::interactive},
        {QStringLiteral("Q"), &TDuvarelRec::quiet},
        {QStringLiteral("F"), &TDuvarelRec::fullNames},
        {QStringLiteral("L"), &TDuvarelRec::simulation},
        {QStringLiteral("H"), &TDuvarelRec::hiddenAndSystem},
        {QStringLiteral("R"), &TDuvarelRec::overwriteRO},
        {QStringLiteral("T"), &TDuvarelRec::treeOnly},
        {QStringLiteral("U"), &TDuvarelRec::destMustExist},
        {QStringLiteral("K"), &TDuvarelRec::keepAttr},
        {QStringLiteral("N"), &TDuvarelRec::shortNames},
        {QStringLiteral("X"), &TDuvarelRec::deleteSources},
        {QStringLiteral("Y"), &TDuvarelRec::keepSourceFolders},
        {QStringLiteral("FORCE"), &TDuvarelRec::force},
        {QStringLiteral("SILENT"), &TDuvarelRec::silent},
    };
    // The two synchronisation names set the copy method; a name found in neither place changes
    // nothing.
    if (name == QLatin1String("SYNCHRONIZE")) {
        rec.method = CopyMethod::Mirror;
        return;
    }
    if (name == QLatin1String("BISYNCHRONIZE")) {
        rec.method = CopyMethod::Synchronize;
        return;
    }
    const auto it = letters.constFind(name);
    if (it != letters.constEnd())
        rec.*(it.value()) = true;
}

// Keeps only the digits, so "+7" and "=7" both give "7", and "+1x2" gives "12".
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// "D:" followed by "+7", "-7", "=7" (an age in days) or by a date and an optional suffix.
bool applyDate(TDuvarelRec &rec, const QString &value, const QDateTime &now, QString *error)
{
    if (value.isEmpty()) {
        *error = QStringLiteral("Critère de date vide.");
        return false;
    }
    const QChar first = value.at(0);
    if (first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('=')) {
        bool ok = false;
        const int days = digitsOf(value).toInt(&ok);
        // A bare sign such as "+" leaves no digits; toInt then fails and the parse ends with this
        // error.
        if (!ok) {
            *error = QStringLiteral("Nombre de jours invalide : \"%1\".").arg(value);
            return false;
        }
        // The reference is midnight N days before today: on the 10th with "+7", the date is the
        // 3rd at 00:00.
        rec.date = QDateTime(now.date().addDays(-days), QTime(0, 0));
        // An age: "+" selects files older than N days, that is written before the reference day.
        rec.dateL = value.contains(QLatin1Char('+'));
        // Every sign present counts, so "+=7" sets both dateL and dateE.
        rec.dateE = value.contains(QLatin1Char('='));
        rec.dateH = value.contains(QLatin1Char('-'));
        rec.dateIgnore = false;
        return true;
    }
    // A fixed date is read from the first ten characters in the job file's date format; a shorter
    // or unparsable value is refused.
    const QDate date = shared::JobFile::parseDate(value.left(10));
    if (value.size() < 10 || !date.isValid()) {
        *error = QStringLiteral("Date invalide : \"%1\".").arg(value);
        return false;
    }
    const QString suffix = value.mid(10);
    rec.date = QDateTime(date, QTime(0, 0));
    // With no suffix, dateE and dateH are set. A suffix sets one flag per sign, '-' for dateL and
    // '+' for dateH, the reverse of the age form.
    if (suffix.isEmpty()) {
        rec.dateL = false;
        rec.dateE = true;
        rec.dateH = true;
    } else {
        rec.dateL = suffix.contains(QLatin1Char('-'));
        rec.dateE = suffix.contains(QLatin1Char('='));
        rec.dateH = suffix.contains(QLatin1Char('+'));
    }
    rec.dateIgnore = false;
    return true;
}

// "SIZE:" followed by "+", "-" or "=" and a number of bytes.
bool applySize(TDuvarelRec &rec, const QString &value, QString *error)
{
    // An empty value gives a null QChar, which fails the sign test.
    const QChar sign = value.isEmpty() ? QChar() : value.at(0);
    if (sign != QLatin1Char('+') && sign != QLatin1Char('-') && sign != QLatin1Char('=')) {
        *error = QStringLiteral("Critère de taille invalide : \"%1\".").arg(value);
        return false;
    }
    bool ok = false;
    const int size = value.mid(1).trimmed().toInt(&ok);
    // Sizes beyond the int range fail toInt, and "--5" parses as -5; both are refused.
    if (!ok || size < 0) {
        *error = QStringLiteral("Taille invalide : \"%1\".").arg(value);
        return false;
    }
    rec.size1 = size;
    rec.sizeHg1 = sign == QLatin1Char('+');
    rec.sizeEq1 = sign == QLatin1Char('=');
    rec.sizeLw1 = sign == QLatin1Char('-');
    rec.sizeIgnore1 = false;
    return true;
}

void applyMasks(TDuvarelRec &rec, const QString &value, bool include)
{
    // Text longer than kMaxMaskText is cut before it is stored, both as text and as the parsed
    // list; a later switch of the same kind replaces both.
    const QString stored = value.left(kMaxMaskText);
    if (include) {
        rec.includeByMasks = true;
        rec.includeMasks = stored;
        rec.lists.include.setFromText(stored);
    } else {
        rec.excludeByMasks = true;
        rec.excludeMasks = stored;
        rec.lists.exclude.setFromText(stored);
    }
}

// "LOG:" name, then optionally "|" level, then optionally "|" the third log number.
void applyLog(TDuvarelRec &rec, const QString &value)
{
    // Example: "run.txt|2|5" gives name run.txt, level 2 and number 5; a part that is not an
    // integer leaves the current value.
    const QStringList parts = value.split(QLatin1Char('|'));
    rec.log.fileName = parts.value(0).trimmed();
    bool ok = false;
    if (parts.size() > 1) {
        const int level = parts.at(1).trimmed().toInt(&ok);
        if (ok)
            rec.log.level = level;
    }
    if (parts.size() > 2) {
        const int extra = parts.at(2).trimmed().toInt(&ok);
        if (ok)
            rec.log.extra = extra;
    }
}

// Writes the text only when a pointer is given, and always returns false so a caller can return
// its result directly.
bool refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Splits on unquoted spaces and tabs. A quote toggles quoting and is dropped, yet it still starts
// an item, so "" gives an empty item. Example: a "b c"d gives a and b cd.
QStringList splitCommandLine(const QString &line)
{
    QStringList items;
    QString current;
    bool inItem = false;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inItem = true;
            continue;
        }
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inItem) {
                items.append(current);
                current.clear();
                inItem = false;
            }
            continue;
        }
        current += c;
        inItem = true;
    }
    if (inItem)
        items.append(current);
    return items;
}

QString placeholderCommandLine()
{
    // Source placeholder then target placeholder, so parseCopyCommandLine reads them back into the
    // source and target slots.
    return kNoSourcePlaceholder + QLatin1Char(' ') + kNoDestPlaceholder;
}

bool parseCopyCommandLine(TDuvarelRec &rec, const QString &line, const QDateTime &now, QString *error)
{
    resetCopySwitches(rec);

    const QStringList items = splitCommandLine(line);
    if (items.isEmpty())
        return refuse(error, QStringLiteral("Ligne de commande vide."));
    // An item starting with '-', or a '/' item naming a known switch, cannot be the source.
    if (isSwitch(items.first(), 0))
        return refuse(error, QStringLiteral("La ligne de commande doit commencer par le répertoire source."));

    QString source = items.first();
    QString target;
    bool hasTarget = false;
    QStringList switches;
    // Only position 1 may hold a non-switch item, the target; a further plain item ends the parse
    // with an error.
    for (int i = 1; i < items.size(); ++i) {
        const QString &item = items.at(i);
        if (isSwitch(item, i)) {
            switches.append(item.mid(1));
        } else if (i == 1) {
            target = item;
            hasTarget = true;
        } else {
            return refuse(error, QStringLiteral("Paramètre inattendu : \"%1\".").arg(item));
        }
    }

    bool ok = false;
    const QString expandedSource = expandEnvironmentStrings(source, kMaxSourceExpanded, &ok);
    // When expansion reports failure, the unexpanded text is kept.
    rec.source = ok ? expandedSource : source;

    // Without a target the copy goes to the process's current folder. The NUL target, matched in
    // any case, is stored as kNulTarget and skips expansion and separator trimming.
    if (!hasTarget) {
        rec.destination = QDir::currentPath();
    } else if (target.compare(kNulTarget, Qt::CaseInsensitive) == 0) {
        rec.destination = kNulTarget;
    } else {
        const QString expandedTarget = expandEnvironmentStrings(target, kMaxSourceExpanded, &ok);
        rec.destination = withoutTrailingSeparator(ok ? expandedTarget : target);
    }

    // A later date or size switch is skipped before it is checked, so an invalid second one raises
    // no error.
    bool dateSeen = false;
    bool sizeSeen = false;
    for (const QString &item : std::as_const(switches)) {
        // Names are matched in upper case, but each value is cut from the original item, so masks
        // and file names keep their case.
        const QString name = item.toUpper();
        QString problem;
        if (name.startsWith(QLatin1String("D:"))) {
            if (dateSeen)
                continue;
            dateSeen = true;
            if (!applyDate(rec, item.mid(2), now, &problem))
                return refuse(error, problem);
        } else if (name.startsWith(QLatin1String("SIZE:"))) {
            if (sizeSeen)
                continue;
            sizeSeen = true;
            if (!applySize(rec, item.mid(5), &problem))
                return refuse(error, problem);
        } else if (name.startsWith(QLatin1String("EXCLUDE:"))) {
            applyMasks(rec, item.mid(8), false);
        } else if (name.startsWith(QLatin1String("INCLUDE:"))) {
            applyMasks(rec, item.mid(8), true);
        } else if (name.startsWith(QLatin1String("LOG:"))) {
            applyLog(rec, item.mid(4));
        } else {
            setPlainSwitch(rec, name);
        }
    }
    // On success any error text left from before is cleared.
    if (error)
        error->clear();
    return true;
}

bool parseCopyCommandLine(TDuvarelRec &rec, const QString &line, QString *error)
{
    // The current clock time is the reference day for date ages.
    return parseCopyCommandLine(rec, line, Clock::now(), error);
}

} // namespace sv::engine
