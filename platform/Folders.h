#pragma once

#include <QString>

namespace sv::platform {

// Default folders of the suite, used when the `Setup` settings leave them empty. Folders are
// returned with "/" separators and a trailing "/", as the Windows ones ended with "\".

// The folder of the running executable: every program lands beside its siblings.
QString defaultBinDir();
// $XDG_DATA_HOME/Sarvio/ (~/.local/share/Sarvio/); not created here.
QString defaultUserDir();
// defaultBinDir()/../share/doc/sarvio/, cleaned.
QString defaultHelpDir();

// `path` with a single trailing "/" (an empty path stays empty).
QString withTrailingSlash(const QString &path);

} // namespace sv::platform
