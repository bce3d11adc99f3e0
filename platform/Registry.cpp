// Placeholder until the SQLite hive lands; every call fails cleanly.
#include "Registry.h"

#include <QStandardPaths>

namespace sv::platform {

RegValue RegValue::string(const QString &name, const QString &text, RegType type)
{
    RegValue v;
    v.name = name;
    v.type = type;
    v.rawType = static_cast<int>(type);
    v.text = text;
    return v;
}
RegValue RegValue::number(const QString &name, quint32 value)
{
    RegValue v;
    v.name = name;
    v.type = RegType::DWord;
    v.rawType = 4;
    v.dword = value;
    return v;
}
RegValue RegValue::binary(const QString &name, const QByteArray &bytes)
{
    RegValue v;
    v.name = name;
    v.type = RegType::Binary;
    v.rawType = 3;
    v.bytes = bytes;
    return v;
}
RegValue RegValue::multi(const QString &name, const QStringList &items)
{
    RegValue v;
    v.name = name;
    v.type = RegType::MultiSz;
    v.rawType = 7;
    v.list = items;
    return v;
}

QString regRootName(RegRoot)
{
    return QStringLiteral("HKEY_CURRENT_USER");
}
std::optional<RegRoot> regRootFromName(const QString &)
{
    return RegRoot::CurrentUser;
}
bool splitRegPath(const QString &, RegRoot *, QString *)
{
    return false;
}

QString Registry::defaultHivePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvio/registry.sqlite");
}
Registry::Registry(const QString &hivePath) : m_path(hivePath) {}
bool Registry::keyExists(RegRoot, const QString &) const
{
    return false;
}
bool Registry::createKey(RegRoot, const QString &)
{
    return false;
}
bool Registry::deleteKey(RegRoot, const QString &)
{
    return false;
}
QStringList Registry::subKeys(RegRoot, const QString &) const
{
    return {};
}
bool Registry::valueExists(RegRoot, const QString &, const QString &) const
{
    return false;
}
std::optional<RegValue> Registry::readValue(RegRoot, const QString &, const QString &) const
{
    return {};
}
QList<RegValue> Registry::values(RegRoot, const QString &) const
{
    return {};
}
bool Registry::writeValue(RegRoot, const QString &, const RegValue &)
{
    return false;
}
bool Registry::deleteValue(RegRoot, const QString &, const QString &)
{
    return false;
}

} // namespace sv::platform
