/*
 * Reads and writes typed settings under the current-user root of the settings hive, opening a
 * fresh Registry for every call. Reads return the caller's default when the value is missing or
 * has another type. Numeric reads also store that default when the value is missing, so it then
 * appears in the hive. Writes skip the registry write when the stored value already matches. The
 * readSetting and writeSetting overloads apply these to descriptor records under kConfigKey.
 */
#include "FastReg.h"

#include "platform/Registry.h"

namespace sv::shared {

using platform::Registry;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

namespace {
constexpr RegRoot kRoot = RegRoot::CurrentUser;

bool isText(const RegValue &v)
{
    return v.type == RegType::Sz || v.type == RegType::ExpandSz;
}

// Shared by the boolean and integer reads: a missing value is created with the default.
std::optional<quint32> readNumberStoringDefault(const QString &key, const QString &name, quint32 def)
{
    // A missing value first needs its key. When the key cannot be created the result is nullopt,
    // and the caller falls back to its own default.
    Registry reg;
    const std::optional<RegValue> v = reg.readValue(kRoot, key, name);
    if (v) {
        // Only a DWORD counts. A text "1" stored under this name makes RegReadBool return its
        // default, and the text is not overwritten.
        if (v->type == RegType::DWord)
            return v->dword;
        return std::nullopt; // a value of another type is left alone
    }
    if (!reg.keyExists(kRoot, key) && !reg.createKey(kRoot, key))
        return std::nullopt;
    // The default is the answer whether or not it could be stored: the next read tries again.
    (void)reg.writeValue(kRoot, key, RegValue::number(name, def));
    return def;
}

bool writeNumber(const QString &key, const QString &name, quint32 value)
{
    Registry reg;
    const std::optional<RegValue> v = reg.readValue(kRoot, key, name);
    if (v && v->type == RegType::DWord && v->dword == value)
        return true;
    return reg.writeValue(kRoot, key, RegValue::number(name, value));
}
} // namespace

QString RegReadString(const QString &key, const QString &name, const QString &def)
{
    const std::optional<RegValue> v = Registry().readValue(kRoot, key, name);
    // Both REG_SZ and REG_EXPAND_SZ come back as their stored text; nothing is expanded here.
    if (v && isText(*v))
        return v->text;
    return def;
}

bool RegWriteString(const QString &key, const QString &name, const QString &value)
{
    Registry reg;
    const std::optional<RegValue> v = reg.readValue(kRoot, key, name);
    // Only a REG_SZ holding the same text skips the write; a REG_EXPAND_SZ with equal text is
    // written again.
    if (v && v->type == RegType::Sz && v->text == value)
        return true;
    return reg.writeValue(kRoot, key, RegValue::string(name, value));
}

bool RegReadBool(const QString &key, const QString &name, bool def)
{
    const std::optional<quint32> v = readNumberStoringDefault(key, name, def ? 1 : 0);
    // Any nonzero DWORD, 2 for example, reads as true; writes store only 1 or 0.
    return v ? *v != 0 : def;
}

bool RegWriteBool(const QString &key, const QString &name, bool value)
{
    return writeNumber(key, name, value ? 1 : 0);
}

int RegReadInteger(const QString &key, const QString &name, int def)
{
    // The int and the DWORD are converted by casting, so -1 is stored as 0xFFFFFFFF and reads back
    // as -1.
    const std::optional<quint32> v = readNumberStoringDefault(key, name, static_cast<quint32>(def));
    return v ? static_cast<int>(*v) : def;
}

bool RegWriteInteger(const QString &key, const QString &name, int value)
{
    return writeNumber(key, name, static_cast<quint32>(value));
}

bool RegValueExists(const QString &key, const QString &name)
{
    Registry reg;
    // Created on the way as the settings reader does; a key that cannot be made holds no value.
    if (!reg.keyExists(kRoot, key))
        (void)reg.createKey(kRoot, key);
    return reg.valueExists(kRoot, key, name);
}

bool RegDeleteValue(const QString &key, const QString &name)
{
    Registry reg;
    // Deleting a value that is not there counts as success, so callers may delete without checking
    // first.
    if (!reg.valueExists(kRoot, key, name))
        return true;
    return reg.deleteValue(kRoot, key, name);
}

bool readSetting(const BoolSetting &s)
{
    return RegReadBool(kConfigKey, QString::fromLatin1(s.name), s.def);
}
// This overload uses the caller's default instead of the descriptor's.
bool readSetting(const BoolSetting &s, bool def)
{
    return RegReadBool(kConfigKey, QString::fromLatin1(s.name), def);
}
int readSetting(const IntSetting &s)
{
    return RegReadInteger(kConfigKey, QString::fromLatin1(s.name), s.def);
}
QString readSetting(const TextSetting &s)
{
    // The descriptor's default is decoded as UTF-8, while its name is decoded as Latin-1.
    return RegReadString(kConfigKey, QString::fromLatin1(s.name), QString::fromUtf8(s.def));
}
bool writeSetting(const BoolSetting &s, bool value)
{
    return RegWriteBool(kConfigKey, QString::fromLatin1(s.name), value);
}
bool writeSetting(const IntSetting &s, int value)
{
    return RegWriteInteger(kConfigKey, QString::fromLatin1(s.name), value);
}
bool writeSetting(const TextSetting &s, const QString &value)
{
    return RegWriteString(kConfigKey, QString::fromLatin1(s.name), value);
}

} // namespace sv::shared
