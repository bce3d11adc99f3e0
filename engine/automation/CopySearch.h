#pragma once

#include <QString>

namespace sv::engine {

// Searches of the user's copies folder tree made for the automation object. The walk is depth
// first in directory order: the entries of a folder, files and subfolders together, sorted by
// name without regard to case (the order the folders of the Windows version listed), each
// subfolder searched as soon as it comes. Links to folders are not followed, so a loop of links
// cannot hold the walk.

// True when `name` matches the wildcard `pattern` ("*" any run of characters, "?" one
// character, everything else itself), both compared lower-cased.
bool wildcardMatch(const QString &pattern, const QString &name);

// Full path of the first file whose name matches `pattern`; empty when none does.
QString findCopyByName(const QString &folder, const QString &pattern);

// Full path of the first file whose `Infos`/`GUID` equals `guid` without regard to case; empty
// when none does or `guid` is blank. Files without a GUID (groups, links, lists) are passed over.
QString findCopyByGuid(const QString &folder, const QString &guid);

} // namespace sv::engine
