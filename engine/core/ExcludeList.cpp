/*
 * Reads and writes the exclusion list through platform::IniFile, keeping every entry under the one
 * section kSection. load pairs each key with its string value, loadPaths returns the keys alone,
 * and save rebuilds the whole file from a list of entries.
 */
#include "ExcludeList.h"

#include "platform/IniFile.h"
#include "shared/SharedProcs.h"

#include <QFileInfo>

namespace sv::engine::ExcludeList {

QString defaultPath()
{
    return shared::GetExcludeListPath();
}

QList<ExcludeEntry> load(const QString &file)
{
    QList<ExcludeEntry> entries;
    // A missing file is not an error: it yields an empty list.
    if (!QFileInfo::exists(file))
        return entries;
    const platform::IniFile ini(file);
    const QStringList keys = ini.keys(kSection);
    entries.reserve(keys.size());
    for (const QString &key : keys)
        entries.append(ExcludeEntry{key, ini.readString(kSection, key)});
    return entries;
}

QStringList loadPaths(const QString &file)
{
    if (!QFileInfo::exists(file))
        return {};
    const platform::IniFile ini(file);
    return ini.keys(kSection);
}

bool save(const QString &file, const QList<ExcludeEntry> &entries, QString *error)
{
    platform::IniFile ini(file);
    // The file is replaced as a whole: whatever it held is dropped from the new text.
    const QStringList sections = ini.sections();
    for (const QString &section : sections)
        ini.eraseSection(section);
    for (const ExcludeEntry &entry : entries) {
        const QString key = entry.path.trimmed();
        // Paths are trimmed before they become keys, and a blank path is skipped rather than
        // written as an empty key: a row {"  ", "note"} is dropped.
        if (!key.isEmpty())
            ini.writeString(kSection, key, entry.description);
    }
    return ini.save(error);
}

} // namespace sv::engine::ExcludeList
