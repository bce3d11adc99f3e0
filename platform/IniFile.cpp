// Placeholder until the private-profile implementation lands.
#include "IniFile.h"

namespace sv::platform {

struct IniFile::Data
{
    QString path;
};

IniFile::IniFile(const QString &path) : d(std::make_unique<Data>())
{
    d->path = path;
}
IniFile::~IniFile() = default;
QString IniFile::path() const
{
    return d->path;
}
bool IniFile::exists() const
{
    return false;
}
QStringList IniFile::sections() const
{
    return {};
}
QStringList IniFile::keys(const QString &) const
{
    return {};
}
bool IniFile::sectionExists(const QString &) const
{
    return false;
}
bool IniFile::valueExists(const QString &, const QString &) const
{
    return false;
}
QString IniFile::readString(const QString &, const QString &, const QString &def) const
{
    return def;
}
bool IniFile::readBool(const QString &, const QString &, bool def) const
{
    return def;
}
int IniFile::readInteger(const QString &, const QString &, int def) const
{
    return def;
}
void IniFile::writeString(const QString &, const QString &, const QString &) {}
void IniFile::writeBool(const QString &, const QString &, bool) {}
void IniFile::writeInteger(const QString &, const QString &, int) {}
void IniFile::deleteKey(const QString &, const QString &) {}
void IniFile::eraseSection(const QString &) {}
bool IniFile::isModified() const
{
    return false;
}
bool IniFile::save(QString *)
{
    return false;
}
void IniFile::reload() {}

} // namespace sv::platform
