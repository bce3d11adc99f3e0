/*
 * Reads and writes group files through IniFile. load() first resets the record to the side's
 * defaults, then takes one entry per key of `GroupFiles`, in the order the INI reader lists them,
 * plus the launch mode, the end action and the static schedule flags. entriesToRun() filters the
 * loaded entries for a run. WriteGroupFile() rebuilds the whole file from a list of entries; the
 * GroupFile overload only forwards a loaded record's fields to it.
 */
#include "shared/GroupFile.h"

#include "platform/IniFile.h"

#include <QDir>

namespace sv::shared {

using platform::IniFile;

namespace {

const QString kGroupFiles = QStringLiteral("GroupFiles");
const QString kGroupFilesInfo = QStringLiteral("GroupFilesInfo");
const QString kStaticSchdl = QStringLiteral("StaticSchdl");

// A plain suffix test, so "a.sv4.bak" does not match while a bare ".sv4" does.
bool hasExtension(const QString &path, QLatin1String extension)
{
    return path.endsWith(extension, Qt::CaseInsensitive);
}

} // namespace

bool IsJobFilePath(const QString &path)
{
    return hasExtension(path, QLatin1String(".SV4"));
}

bool IsGroupFilePath(const QString &path)
{
    return hasExtension(path, QLatin1String(".SG4"));
}

bool IsLinkFilePath(const QString &path)
{
    return hasExtension(path, QLatin1String(".SL4"));
}

// Only `ShowWin` depends on the side; every other member keeps its in-class default.
GroupFile::GroupFile(Defaults defaults) : ShowWin(defaults == Defaults::Editor) {}

// The record is reset before anything else, so a failed load leaves the side's defaults rather
// than the previous group's values.
bool GroupFile::load(const QString &path, Defaults defaults, QString *error)
{
    *this = GroupFile(defaults);
    const IniFile ini(path);
    if (!ini.exists()) {
        if (error)
            *error = QString::fromUtf8("Fichier introuvable : \r\n%1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // A key with no readable value counts as selected, because the fallback is true.
    for (const QString &key : ini.keys(kGroupFiles))
        entries.append(GroupEntry{key, ini.readBool(kGroupFiles, key, true)});
    // The fallback is the side default set by the reset above, so a group without this key behaves
    // differently in the editor and the engine.
    ShowWin = ini.readBool(kGroupFilesInfo, QStringLiteral("ShowWin"), ShowWin);
    ActionAfter = ini.readInteger(kGroupFilesInfo, QStringLiteral("ActionAfter"), GroupNothing);
    OnLaunch = ini.readBool(kStaticSchdl, QStringLiteral("OnLaunch"), false);
    OnClose = ini.readBool(kStaticSchdl, QStringLiteral("OnClose"), false);
    return true;
}

// Example: A.sv4 selected, B.sg4 not selected, C.sl4 selected. With `ShowWin` set this gives A
// alone; without it, A then B. C is never returned.
QList<GroupEntry> GroupFile::entriesToRun() const
{
    QList<GroupEntry> result;
    for (const GroupEntry &e : entries) {
        if (ShowWin && !e.selected)
            continue;
        if (IsJobFilePath(e.path) || IsGroupFilePath(e.path))
            result.append(e);
    }
    return result;
}

bool WriteGroupFile(const QString &path, const QList<GroupEntry> &entries, bool showWin, bool onLaunch,
                    bool onClose, std::optional<int> actionAfter, QString *error)
{
    IniFile ini(path);
    // The old end action is read before the sections are erased below, since erasing would lose
    // it. A file without the key gives GroupNothing.
    const int action = actionAfter
                           ? *actionAfter
                           : ini.readInteger(kGroupFilesInfo, QStringLiteral("ActionAfter"), GroupNothing);
    // A group is written whole: nothing of the previous content survives. Erasing in memory and
    // saving atomically keeps the old file until the new one is complete.
    for (const QString &section : ini.sections())
        ini.eraseSection(section);
    for (const GroupEntry &e : entries)
        ini.writeBool(kGroupFiles, e.path, e.selected);
    ini.writeBool(kGroupFilesInfo, QStringLiteral("ShowWin"), showWin);
    ini.writeInteger(kGroupFilesInfo, QStringLiteral("ActionAfter"), action);
    ini.writeBool(kStaticSchdl, QStringLiteral("OnLaunch"), onLaunch);
    ini.writeBool(kStaticSchdl, QStringLiteral("OnClose"), onClose);
    // `error` may be null and is touched only on failure.
    QString e;
    if (ini.save(&e))
        return true;
    if (error)
        *error = e;
    return false;
}

// The int `ActionAfter` converts to an engaged optional, so this overload always writes the
// record's end action and never the file's.
bool WriteGroupFile(const QString &path, const GroupFile &group, QString *error)
{
    return WriteGroupFile(path, group.entries, group.ShowWin, group.OnLaunch, group.OnClose,
                          group.ActionAfter, error);
}

} // namespace sv::shared
