/*
 * Keeps registry keys and typed values in one SQLite file that several processes share, behind the
 * Registry calls declared in the header. Every public call builds a Hive on the stack and opens
 * it, which sets WAL mode, creates the tables if needed and starts a transaction; it then runs its
 * statements through Statement wrappers and commits. Leaving early lets the Hive destructor roll
 * back, so a call changes either everything it set out to or nothing. Keys live in `keys` and
 * values in `vals`; both are looked up by lower-cased paths and names, with the spelling given at
 * creation stored beside them. encodeData and decodeValue turn a RegValue into a stored blob or
 * integer and back, chosen by its numeric type.
 */
#include "Registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <sqlite3.h>
#include <utility>

namespace sv::platform {

// rawType mirrors the enum, so numericType and the stored type agree for the text types.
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

// Casts any number into RegType, even one with no enumerator (11 gives a type outside the five
// named ones), so rawType is what keeps the true number.
RegValue RegValue::raw(const QString &name, int type, const QByteArray &bytes)
{
    RegValue v;
    v.name = name;
    v.type = static_cast<RegType>(type);
    v.rawType = type;
    v.bytes = bytes;
    return v;
}

// For a value made by raw(name, 11, ...), `type` casts to 11 and that is returned. When `type` is
// None and rawType is still its default of 1, the result is 0, so such a value reads as REG_NONE
// rather than REG_SZ.
int RegValue::numericType() const
{
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz:
    case RegType::Binary:
    case RegType::DWord:
    case RegType::MultiSz:
        return static_cast<int>(type);
    default:
        // Trace: raw(name, 0, bytes) gives type None and rawType 0, so this returns 0. A value
        // whose type was set to None but whose rawType is still 1 also returns 0.
        return static_cast<int>(type) != 0 ? static_cast<int>(type) : rawType == 1 ? 0 : rawType;
    }
}

// Names match case-insensitively, as lookups in the hive do. The data comparison then picks its
// field from `type`, so two REG_BINARY values differing only in their unused `text` are equal.
bool RegValue::operator==(const RegValue &o) const
{
    if (name.compare(o.name, Qt::CaseInsensitive) != 0 || numericType() != o.numericType())
        return false;
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        return text == o.text;
    case RegType::DWord:
        return dword == o.dword;
    case RegType::MultiSz:
        return list == o.list;
    default:
        return bytes == o.bytes;
    }
}

namespace {

struct RootName
{
    RegRoot root;
    const char *full;
    const char *shortName;
};

// One row per RegRoot, with the long and short spellings that regRootFromName accepts.
constexpr RootName kRoots[] = {
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::Users, "HKEY_USERS", "HKU"},
    {RegRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

} // namespace

// A RegRoot outside the table, reachable only by casting an int, falls back to the
// HKEY_CURRENT_USER name.
QString regRootName(RegRoot root)
{
    for (const RootName &r : kRoots) {
        if (r.root == root)
            return QString::fromLatin1(r.full);
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

std::optional<RegRoot> regRootFromName(const QString &name)
{
    // Surrounding spaces are dropped before the case-insensitive match, so " hkcu " gives
    // CurrentUser.
    const QString n = name.trimmed();
    for (const RootName &r : kRoots) {
        if (n.compare(QLatin1String(r.full), Qt::CaseInsensitive) == 0 ||
            n.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0)
            return r.root;
    }
    return std::nullopt;
}

QString normalizeRegKey(const QString &key)
{
    // SkipEmptyParts drops the empty pieces made by leading, trailing or doubled backslashes.
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

// Trace: "HKCU\Software\\X\" has its first backslash at index 4, so the root comes from "HKCU" and
// the key becomes "Software\X". "HKLM" alone gives an empty key, which is the root itself. Either
// output pointer may be null.
bool splitRegPath(const QString &fullPath, RegRoot *root, QString *key)
{
    const QString p = fullPath.trimmed();
    const qsizetype slash = p.indexOf(QLatin1Char('\\'));
    const std::optional<RegRoot> r = regRootFromName(slash < 0 ? p : p.left(slash));
    if (!r)
        return false;
    if (root)
        *root = *r;
    if (key)
        *key = slash < 0 ? QString() : normalizeRegKey(p.mid(slash + 1));
    return true;
}

namespace {

// Keys and value names are looked up by this form; the spelling given at creation is kept apart
// for display.
QString lookupForm(const QString &s)
{
    // Lower-cased forms fill lpath, parent, lkey and lname; every query binds this form, which is
    // what makes lookups ignore case.
    return s.toLower();
}

// Owns one prepared statement and finalizes it on destruction; copying is deleted so it is never
// finalized twice. When preparation fails, m_stmt stays null and step reports SQLITE_ERROR.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    void bind(int i, const QString &s)
    {
        // The UTF-8 buffer is local, so SQLITE_TRANSIENT makes SQLite take its own copy before `u`
        // is destroyed.
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindBlob(int i, const QByteArray &b)
    {
        // An empty blob stays a blob, not NULL.
        sqlite3_bind_blob(m_stmt, i, b.isEmpty() ? "" : b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    // Bindings are cleared as well, so a statement reused in a loop (createKey, keyPath,
    // deleteKey) never carries a value over from the previous round.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int i) const
    {
        // column_text is read before column_bytes, so the byte count is that of the UTF-8 text
        // just fetched; the pointer is valid only until the next step or reset.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                 sqlite3_column_bytes(m_stmt, i));
    }
    qint64 integer(int i) const { return sqlite3_column_int64(m_stmt, i); }
    QByteArray blob(int i) const
    {
        const void *p = sqlite3_column_blob(m_stmt, i);
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i));
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// ensureSchema skips table creation once the file's user_version reaches this number.
constexpr int kSchemaVersion = 1;
// Used both as SQLite's busy timeout and as the limit of the retry loop in Hive::open, so one call
// waits at most about this long for other processes.
constexpr int kBusyTimeoutMs = 10000;

// In `vals`, lkey is the key's lpath, lname the lower-cased value name and name its created
// spelling. `data` holds UTF-8 text, NUL-ended list items, an integer for REG_DWORD, or raw bytes.
// The unique index is the conflict target of the upsert in writeValueIn.
const char kSchema[] = "CREATE TABLE IF NOT EXISTS keys("
                       " root INTEGER NOT NULL,"
                       " lpath TEXT NOT NULL,"  // lower-cased path, the lookup form
                       " parent TEXT NOT NULL," // lower-cased path of the parent, '' at the top
                       " name TEXT NOT NULL,"   // last part of the path as it was created
                       " PRIMARY KEY(root, lpath)) WITHOUT ROWID;"
                       "CREATE INDEX IF NOT EXISTS keys_parent ON keys(root, parent);"
                       "CREATE TABLE IF NOT EXISTS vals("
                       " root INTEGER NOT NULL,"
                       " lkey TEXT NOT NULL,"
                       " lname TEXT NOT NULL,"
                       " name TEXT NOT NULL,"
                       " type INTEGER NOT NULL,"
                       " data BLOB);"
                       "CREATE UNIQUE INDEX IF NOT EXISTS vals_key ON vals(root, lkey, lname);";

// One open connection for one operation: opened, used in one transaction, closed.
class Hive
{
public:
    // A Hive destroyed before commit rolls back its transaction. This is how every early return in
    // the Registry methods discards partial work, such as a key created before a failing value
    // write.
    ~Hive()
    {
        if (m_db) {
            if (m_inTransaction)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(m_db);
        }
    }

    // For reading, a missing hive file is not created: `*missing` tells the caller to answer
    // as for an empty hive.
    bool open(const QString &path, bool write, QString *error, bool *missing = nullptr)
    {
        if (missing)
            *missing = false;
        // The file is checked before opening because SQLITE_OPEN_CREATE is also passed for reads,
        // so opening would otherwise create an empty hive. Because this return comes before
        // `error` is set, a missing hive leaves the error text empty.
        if (!write && !QFileInfo::exists(path)) {
            if (missing)
                *missing = true;
            return false;
        }
        if (write) {
            const QString dir = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(dir)) {
                *error = QStringLiteral("Impossible de créer le dossier « %1 ».").arg(dir);
                return false;
            }
        }
        // NOMUTEX is enough because each Hive connection is used only within one call.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            return fail(path, error);
        // Other programs of the suite may hold the hive for a moment: wait for them.
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // A few lock conflicts (a hive being recovered or changing its journal mode) skip the busy
        // handler; they pass as quickly, so they are retried for as long as the handler would wait.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // A writer starts with BEGIN IMMEDIATE, taking the write lock at once so that it
            // cannot fail to upgrade a read lock later. A reader's deferred BEGIN takes only a
            // snapshot.
            const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
                            ensureSchema() && exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
            if (ok)
                break;
            // Masking keeps the primary result code, so extended codes such as
            // SQLITE_BUSY_RECOVERY still count as BUSY and are retried.
            const int code = sqlite3_errcode(m_db) & 0xFF;
            if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waited.elapsed() > kBusyTimeoutMs)
                return fail(path, error);
            QThread::msleep(20);
        }
        m_inTransaction = true;
        return true;
    }

    bool commit(const QString &path, QString *error)
    {
        if (!exec("COMMIT"))
            return fail(path, error);
        m_inTransaction = false;
        return true;
    }

    // Also returns false, so callers can write `return h.fail(...)`. The message uses the
    // connection's last SQLite error, or the memory text when there is no connection.
    bool fail(const QString &path, QString *error)
    {
        *error = QStringLiteral("Erreur de la base de registre « %1 » : %2")
                     .arg(path, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("mémoire"));
        return false;
    }

    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3 *db() const { return m_db; }

    bool keyExists(int root, const QString &lpath)
    {
        // The empty path is the root, which has no row in `keys`.
        if (lpath.isEmpty())
            return true; // a root always exists
        Statement st(m_db, "SELECT 1 FROM keys WHERE root=?1 AND lpath=?2");
        st.bind(1, qint64(root));
        st.bind(2, lpath);
        return st.step() == SQLITE_ROW;
    }

    // Creates the key and its missing parents.
    bool createKey(int root, const QString &path)
    {
        // INSERT OR IGNORE leaves existing rows untouched, so a key created earlier as "Software"
        // keeps that spelling when "SOFTWARE\X" is added later.
        Statement st(m_db, "INSERT OR IGNORE INTO keys(root, lpath, parent, name) VALUES(?1, ?2, ?3, ?4)");
        if (!st.ok())
            return false;
        // Trace for "Software\Foo": first the row lpath "software", parent "", name "Software";
        // then lpath "software\foo", parent "software", name "Foo". An empty path inserts nothing
        // and returns true.
        const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        QString lpath;
        for (const QString &part : parts) {
            const QString parent = lpath;
            lpath = lpath.isEmpty() ? lookupForm(part) : lpath + QLatin1Char('\\') + lookupForm(part);
            st.reset();
            st.bind(1, qint64(root));
            st.bind(2, lpath);
            st.bind(3, parent);
            st.bind(4, part);
            if (!st.run())
                return false;
        }
        return true;
    }

private:
    bool ensureSchema()
    {
        {
            // Finished before going on: a statement left pending would hold an old snapshot, and
            // a write transaction cannot start from it.
            Statement v(m_db, "PRAGMA user_version");
            // user_version is 0 in a new file, so the tables are created exactly when it is below
            // kSchemaVersion.
            if (v.step() == SQLITE_ROW && v.integer(0) >= kSchemaVersion)
                return true;
        }
        // The first process to come creates the tables; the others wait and find them.
        if (!exec("BEGIN IMMEDIATE"))
            return false;
        const bool ok = exec(kSchema) && exec("PRAGMA user_version=1") && exec("COMMIT");
        if (!ok)
            exec("ROLLBACK");
        return ok;
    }

    sqlite3 *m_db = nullptr;
    bool m_inTransaction = false;
};

// REG_DWORD never comes here from writeValueIn, which binds it as an integer. A list is written
// with a NUL after each item, so {"a","b"} gives "a\0b\0" and an empty list gives an empty blob.
QByteArray encodeData(const RegValue &v, int type)
{
    switch (type) {
    case 1:
    case 2:
        return v.text.toUtf8();
    case 7: {
        QByteArray out;
        for (const QString &item : v.list) {
            out += item.toUtf8();
            out += '\0';
        }
        return out;
    }
    default:
        return v.bytes;
    }
}

// The stored type number picks the decoding, mirroring encodeData; REG_DWORD is read back from the
// integer column and cast to 32 bits.
RegValue decodeValue(const QString &name, int type, Statement &st, int column)
{
    switch (type) {
    case 1:
    case 2:
        return RegValue::string(name, QString::fromUtf8(st.blob(column)), static_cast<RegType>(type));
    case 4:
        return RegValue::number(name, quint32(st.integer(column)));
    case 3:
        return RegValue::binary(name, st.blob(column));
    case 7: {
        QStringList items;
        const QByteArray all = st.blob(column);
        qsizetype start = 0;
        // Trace for "a\0b\0": the first NUL is at index 1, giving "a"; the next is at 3, giving
        // "b"; start then reaches 4, the size, so the loop ends with two items. Bytes after the
        // last NUL form a final item, and "a\0\0b" keeps an empty middle item.
        while (start < all.size()) {
            qsizetype end = all.indexOf('\0', start);
            if (end < 0)
                end = all.size();
            items.append(QString::fromUtf8(all.mid(start, end - start)));
            start = end + 1;
        }
        return RegValue::multi(name, items);
    }
    default:
        return RegValue::raw(name, type, st.blob(column));
    }
}

bool writeValueIn(Hive &h, int root, const QString &lkey, const RegValue &value)
{
    const int type = value.numericType();
    // The update touches only type and data, so the name spelling and the rowid from the first
    // write stay; values() orders by that rowid.
    Statement st(h.db(),
                 "INSERT INTO vals(root, lkey, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                 " ON CONFLICT(root, lkey, lname) DO UPDATE SET type=excluded.type, data=excluded.data");
    st.bind(1, qint64(root));
    st.bind(2, lkey);
    st.bind(3, lookupForm(value.name));
    st.bind(4, value.name);
    st.bind(5, qint64(type));
    if (type == 4)
        st.bind(6, qint64(value.dword));
    else
        st.bindBlob(6, encodeData(value, type));
    return st.run();
}

} // namespace

QString Registry::defaultHivePath()
{
    // Any non-empty SV_REGISTRY_PATH wins over the standard location.
    const QString forced = qEnvironmentVariable("SV_REGISTRY_PATH");
    if (!forced.isEmpty())
        return forced;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sarvio/registry.sqlite");
}

Registry::Registry(const QString &hivePath) : m_path(hivePath) {}

bool Registry::keyExists(RegRoot root, const QString &key) const
{
    m_error.clear();
    Hive h;
    bool missing = false;
    // When the hive file does not exist, only the root (an empty key after normalising) counts as
    // existing. Other open failures give false with the error text set.
    if (!h.open(m_path, false, &m_error, &missing))
        return missing && normalizeRegKey(key).isEmpty();
    return h.keyExists(int(root), lookupForm(normalizeRegKey(key)));
}

bool Registry::createKey(RegRoot root, const QString &key)
{
    m_error.clear();
    Hive h;
    if (!h.open(m_path, true, &m_error))
        return false;
    if (!h.createKey(int(root), normalizeRegKey(key)))
        return h.fail(m_path, &m_error);
    return h.commit(m_path, &m_error);
}

bool Registry::deleteKey(RegRoot root, const QString &key)
{
    m_error.clear();
    const QString path = normalizeRegKey(key);
    // The root has no row to delete and is refused before any database is opened.
    if (path.isEmpty()) {
        m_error = QStringLiteral("La racine %1 ne peut pas être supprimée.").arg(regRootName(root));
        return false;
    }
    Hive h;
    if (!h.open(m_path, true, &m_error))
        return false;
    const QString lpath = lookupForm(path);
    if (!h.keyExists(int(root), lpath)) {
        m_error = QStringLiteral("La clé « %1\\%2 » n'existe pas.").arg(regRootName(root), path);
        return false;
    }
    // The key and everything below it: paths that begin with the key and a backslash sort between
    // "key\" and "key]" ('\' and ']' follow each other in every encoding).
    const QString lo = lpath + QLatin1Char('\\');
    const QString hi = lpath + QLatin1Char(']');
    Statement dk(h.db(), "DELETE FROM keys WHERE root=?1 AND (lpath=?2 OR (lpath>=?3 AND lpath<?4))");
    Statement dv(h.db(), "DELETE FROM vals WHERE root=?1 AND (lkey=?2 OR (lkey>=?3 AND lkey<?4))");
    // Keys and values are deleted in the same transaction; if either statement fails, the
    // destructor rolls back both.
    for (Statement *st : {&dk, &dv}) {
        st->bind(1, qint64(root));
        st->bind(2, lpath);
        st->bind(3, lo);
        st->bind(4, hi);
        if (!st->run())
            return h.fail(m_path, &m_error);
    }
    return h.commit(m_path, &m_error);
}

QString Registry::keyPath(RegRoot root, const QString &key) const
{
    m_error.clear();
    const QStringList parts = normalizeRegKey(key).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    Hive h;
    // When the hive cannot be opened, missing file included, the given spelling comes back,
    // normalised.
    if (!h.open(m_path, false, &m_error))
        return parts.join(QLatin1Char('\\'));
    Statement st(h.db(), "SELECT name FROM keys WHERE root=?1 AND lpath=?2");
    QStringList out;
    QString lpath;
    // Each prefix of the path is looked up on its own, so "software\new" returns "Software\new"
    // when only "Software" exists.
    for (const QString &part : parts) {
        lpath = lpath.isEmpty() ? lookupForm(part) : lpath + QLatin1Char('\\') + lookupForm(part);
        st.reset();
        st.bind(1, qint64(root));
        st.bind(2, lpath);
        out.append(st.step() == SQLITE_ROW ? st.text(0) : part);
    }
    return out.join(QLatin1Char('\\'));
}

QStringList Registry::subKeys(RegRoot root, const QString &key) const
{
    m_error.clear();
    QStringList out;
    Hive h;
    if (!h.open(m_path, false, &m_error))
        return out;
    // The parent column holds the lower-cased path, so an empty key lists the top-level keys.
    // Sorting on lpath makes the order ignore case.
    Statement st(h.db(), "SELECT name FROM keys WHERE root=?1 AND parent=?2 ORDER BY lpath");
    st.bind(1, qint64(root));
    st.bind(2, lookupForm(normalizeRegKey(key)));
    while (st.step() == SQLITE_ROW)
        out.append(st.text(0));
    return out;
}

// Goes through a full read and decode of the value, in a transaction of its own.
bool Registry::valueExists(RegRoot root, const QString &key, const QString &name) const
{
    return readValue(root, key, name).has_value();
}

std::optional<RegValue> Registry::readValue(RegRoot root, const QString &key, const QString &name) const
{
    m_error.clear();
    Hive h;
    if (!h.open(m_path, false, &m_error))
        return std::nullopt;
    // An empty name is looked up as the empty lname, which is the key's default value.
    Statement st(h.db(), "SELECT name, type, data FROM vals WHERE root=?1 AND lkey=?2 AND lname=?3");
    st.bind(1, qint64(root));
    st.bind(2, lookupForm(normalizeRegKey(key)));
    st.bind(3, lookupForm(name));
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    return decodeValue(st.text(0), int(st.integer(1)), st, 2);
}

QList<RegValue> Registry::values(RegRoot root, const QString &key) const
{
    m_error.clear();
    QList<RegValue> out;
    Hive h;
    // A missing hive gives an empty list with an empty error text, just as a key without values
    // does.
    if (!h.open(m_path, false, &m_error))
        return out;
    // In the order the values were first written, as the system lists them.
    Statement st(h.db(), "SELECT name, type, data FROM vals WHERE root=?1 AND lkey=?2 ORDER BY rowid");
    st.bind(1, qint64(root));
    st.bind(2, lookupForm(normalizeRegKey(key)));
    while (st.step() == SQLITE_ROW)
        out.append(decodeValue(st.text(0), int(st.integer(1)), st, 2));
    return out;
}

bool Registry::writeValue(RegRoot root, const QString &key, const RegValue &value)
{
    return writeValues(root, key, {value});
}

bool Registry::writeValues(RegRoot root, const QString &key, const QList<RegValue> &values)
{
    m_error.clear();
    Hive h;
    // The key is created in the same write transaction as the values, so no value row can exist
    // without its key row. A failure on any value rolls back the key and the earlier values too.
    if (!h.open(m_path, true, &m_error))
        return false;
    const QString path = normalizeRegKey(key);
    if (!h.createKey(int(root), path))
        return h.fail(m_path, &m_error);
    const QString lkey = lookupForm(path);
    for (const RegValue &v : values) {
        if (!writeValueIn(h, int(root), lkey, v))
            return h.fail(m_path, &m_error);
    }
    return h.commit(m_path, &m_error);
}

bool Registry::deleteValue(RegRoot root, const QString &key, const QString &name)
{
    m_error.clear();
    Hive h;
    if (!h.open(m_path, true, &m_error))
        return false;
    Statement st(h.db(), "DELETE FROM vals WHERE root=?1 AND lkey=?2 AND lname=?3");
    st.bind(1, qint64(root));
    st.bind(2, lookupForm(normalizeRegKey(key)));
    st.bind(3, lookupForm(name));
    if (!st.run())
        return h.fail(m_path, &m_error);
    // A run that deletes nothing succeeded as SQL, so a missing value is found only by the change
    // count. Returning here skips the commit, which is harmless as nothing changed.
    if (sqlite3_changes(h.db()) == 0) {
        m_error = name.isEmpty() ? QStringLiteral("La valeur par défaut de la clé « %1 » n'existe pas.")
                                       .arg(normalizeRegKey(key))
                                 : QStringLiteral("La valeur « %1 » de la clé « %2 » n'existe pas.")
                                       .arg(name, normalizeRegKey(key));
        return false;
    }
    return h.commit(m_path, &m_error);
}

} // namespace sv::platform
