#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace sv::platform {

// The value types of the Windows registry, with their Windows numbers so that exports and
// stored data keep one meaning. Types the suite does not interpret are kept as raw bytes.
enum class RegType : int
{
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    DWord = 4,
    MultiSz = 7,
};

// One typed value. Texts live in `text` (REG_SZ, REG_EXPAND_SZ), lists in `list` (REG_MULTI_SZ),
// numbers in `dword` (REG_DWORD); REG_BINARY and every other type keep their bytes in `bytes`.
// An empty `name` is the key's default value.
struct RegValue
{
    QString name;
    RegType type = RegType::Sz;
    int rawType = 1; // the numeric type, meaningful for types outside RegType
    QString text;
    QStringList list;
    quint32 dword = 0;
    QByteArray bytes;

    static RegValue string(const QString &name, const QString &text, RegType type = RegType::Sz);
    static RegValue number(const QString &name, quint32 value);
    static RegValue binary(const QString &name, const QByteArray &bytes);
    static RegValue multi(const QString &name, const QStringList &items);
    // A value of any other numeric type (REG_QWORD 11, REG_NONE 0, ...) kept as its bytes.
    static RegValue raw(const QString &name, int type, const QByteArray &bytes);

    // The Windows number of the value's type: `type` for the five types above, else `rawType`.
    int numericType() const;
    // Same name (without regard to case), type and data.
    bool operator==(const RegValue &other) const;
};

// The hives of Windows, kept as separate roots of one store.
enum class RegRoot : int
{
    ClassesRoot = 0,
    CurrentUser = 1,
    LocalMachine = 2,
    Users = 3,
    CurrentConfig = 4,
};

// Names as they appear in exports and in svreg ("HKEY_CURRENT_USER", "HKCU", ...).
QString regRootName(RegRoot root);
std::optional<RegRoot> regRootFromName(const QString &name);

// Splits "HKEY_CURRENT_USER\Software\X" (or "HKCU\Software\X") into its root and the key path
// below it, without leading, trailing or doubled backslashes. False when the root is unknown.
bool splitRegPath(const QString &fullPath, RegRoot *root, QString *key);
// "\Software\\X\" -> "Software\X".
QString normalizeRegKey(const QString &key);

// The settings hive: one SQLite file shared by every program of the suite. Keys are paths with
// backslashes ("Software\Oskane\Sarvio\4.0\Config"); keys and value names are compared without
// regard to case and keep the case they were created with. Each call opens the database, does its
// work in one transaction and closes it, so several processes can share the hive.
class Registry
{
public:
    // $XDG_CONFIG_HOME/sarvio/registry.sqlite (~/.config/sarvio/registry.sqlite), or the file named
    // by the environment variable SV_REGISTRY_PATH when it is set.
    static QString defaultHivePath();

    explicit Registry(const QString &hivePath = defaultHivePath());

    bool keyExists(RegRoot root, const QString &key) const;
    // Creates the key and its missing parents; true when the key exists afterwards.
    [[nodiscard]] bool createKey(RegRoot root, const QString &key);
    // Deletes the key with its subkeys and values; false when it does not exist (or is a root).
    [[nodiscard]] bool deleteKey(RegRoot root, const QString &key);
    // The key's path spelled as its parts were created ("software\x" -> "Software\X"); parts that
    // do not exist keep the given spelling.
    QString keyPath(RegRoot root, const QString &key) const;
    // Names of the direct subkeys as they were created, in alphabetical order.
    QStringList subKeys(RegRoot root, const QString &key) const;

    bool valueExists(RegRoot root, const QString &key, const QString &name) const;
    std::optional<RegValue> readValue(RegRoot root, const QString &key, const QString &name) const;
    // In the order the values were first written.
    QList<RegValue> values(RegRoot root, const QString &key) const;
    // Creates the key when missing, then writes the value (replacing any value of that name).
    [[nodiscard]] bool writeValue(RegRoot root, const QString &key, const RegValue &value);
    // As writeValue, for several values of one key in one transaction.
    [[nodiscard]] bool writeValues(RegRoot root, const QString &key, const QList<RegValue> &values);
    // False when the value does not exist.
    [[nodiscard]] bool deleteValue(RegRoot root, const QString &key, const QString &name);

    // Text of the last failure, empty after a success.
    QString errorString() const { return m_error; }
    QString hivePath() const { return m_path; }

private:
    QString m_path;
    mutable QString m_error;
};

} // namespace sv::platform
