/*
 * Reads and writes the restore wizard's saved choices in one INI section, each key mapped to a
 * field of TRestoreToken. Reading gives each missing key a default and folds out-of-range numbers
 * back into range; writing stores every field and reports whether the file was saved.
 */
#include "RestorePrefs.h"

#include "platform/IniFile.h"

namespace sv::engine {

namespace {
const QString kSection = QStringLiteral("SVRestorePrefs_OptPanel");
}

void ReadRestorePrefs(const QString &path, TRestoreToken &token, bool *selective)
{
    platform::IniFile ini(path);
    token.keepAttributes = ini.readBool(kSection, QStringLiteral("KeepAttr"), true);
    token.overwriteReadOnly = ini.readBool(kSection, QStringLiteral("OverwriteRO"), true);
    token.messageIfCantRestore = ini.readBool(kSection, QStringLiteral("MsgIfCantRest"), true);
    token.messageIfMissing = ini.readBool(kSection, QStringLiteral("MsgIfCantFound"), true);
    const int mode = ini.readInteger(kSection, QStringLiteral("RMode"), 0);
    // Folds any integer into 0..2, negatives included: -1 gives ((-1 % 3) + 3) % 3 = 2, and 4
    // gives 1.
    token.restoreMode = static_cast<quint8>(((mode % 3) + 3) % 3);
    const int constraint = ini.readInteger(kSection, QStringLiteral("RConstrainsts"), 0);
    // Anything outside 0..3 falls back to 0, so 7 reads as 0.
    token.constraint = static_cast<quint8>(constraint >= 0 && constraint <= 3 ? constraint : 0);
    // Callers that pass null skip the RSelective key.
    if (selective)
        *selective = ini.readBool(kSection, QStringLiteral("RSelective"), false);
}

bool WriteRestorePrefs(const QString &path, const TRestoreToken &token, bool selective)
{
    platform::IniFile ini(path);
    ini.writeBool(kSection, QStringLiteral("KeepAttr"), token.keepAttributes);
    ini.writeBool(kSection, QStringLiteral("OverwriteRO"), token.overwriteReadOnly);
    ini.writeBool(kSection, QStringLiteral("MsgIfCantRest"), token.messageIfCantRestore);
    ini.writeBool(kSection, QStringLiteral("MsgIfCantFound"), token.messageIfMissing);
    ini.writeInteger(kSection, QStringLiteral("RMode"), token.restoreMode);
    // These key names must stay identical to those ReadRestorePrefs reads.
    ini.writeInteger(kSection, QStringLiteral("RConstrainsts"), token.constraint);
    ini.writeBool(kSection, QStringLiteral("RSelective"), selective);
    return ini.save();
}

} // namespace sv::engine
