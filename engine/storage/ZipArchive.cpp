#include "ZipArchive.h"

#include "ZipDeflate.h"
#include "ZipInflate.h"
#include "engine/core/FileAttributes.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace sv::engine {

const QString kAesUnavailable = QStringLiteral(
    "Le chiffrement AES-256 des archives ZIP n'est pas disponible : la bibliothèque ZIP de ce système a été "
    "construite sans bibliothèque cryptographique.");

namespace {

std::optional<bool> g_aesOverride;

constexpr qint64 kReadBlock = 256 * 1024;
// Up to this size libzip's own deflate stores the data when deflate does not shrink it (it sees
// it whole in its first read); the streamed files above it are deflated at the pool's level.
constexpr qint64 kPlainDefaultLimit = 64 * 1024;
// Progress is reported every tenth of a percent of the archive: fine enough for bars that move
// in steps of 5, and a million entries still give only a thousand calls.
constexpr double kProgressPrecision = 0.001;

QString errorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

ZipArchive::ZipArchive() : m_deflate(std::make_unique<zipdeflate::Queue>()) {}

ZipArchive::~ZipArchive()
{
    discard();
}

QByteArray ZipArchive::passwordBytes(const QString &password, Cipher cipher)
{
    if (cipher == Cipher::Aes256)
        return password.toUtf8();
    const QByteArray cp = platform::toCp1252(password);
    if (platform::fromCp1252(cp) == password)
        return cp;
    return password.toUtf8();
}

bool ZipArchive::aesAvailable()
{
    if (g_aesOverride)
        return *g_aesOverride;
    return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0 &&
           zip_encryption_method_supported(ZIP_EM_AES_256, 0) != 0;
}

void ZipArchive::overrideAesAvailable(std::optional<bool> available)
{
    g_aesOverride = available;
}

QString ZipArchive::decodeName(const char *raw, qint64 index) const
{
    const QByteArray bytes(raw);
    if (platform::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // Not UTF-8: an entry made on Unix (this engine, or another tool there) holds the raw bytes of
    // a file name; one made elsewhere comes from the Windows version, whose names are cp1252.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_zip, static_cast<zip_uint64_t>(index), 0, &system, &attributes) ==
            0 &&
        system == ZIP_OPSYS_UNIX)
        return platform::decodeFileName(bytes);
    return platform::fromCp1252(bytes);
}

quint32 ZipArchive::nameFlags(const QByteArray &bytes)
{
    // The UTF-8 flag (bit 11) only for names that are UTF-8; libzip leaves it clear for the
    // others, whose bytes it stores as they are.
    return platform::isValidUtf8(bytes) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

QString ZipArchive::open(const QString &path, OpenMode mode)
{
    discard();
    int flags = 0;
    switch (mode) {
    case OpenMode::OpenOrCreate:
        // The consistency check reads every local header once: a damaged archive is found now,
        // where it can be rebuilt, rather than when the new backup is saved.
        flags = ZIP_CREATE | ZIP_CHECKCONS;
        break;
    case OpenMode::Truncate:
        flags = ZIP_CREATE | ZIP_TRUNCATE;
        break;
    case OpenMode::ReadOnly:
        flags = ZIP_RDONLY | ZIP_CHECKCONS;
        break;
    }
    int code = 0;
    zip_t *za = zip_open(platform::encodeFileName(path).constData(), flags, &code);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = errorText(&error);
        zip_error_fini(&error);
        return text.isEmpty() ? QStringLiteral("archive illisible") : text;
    }
    m_zip = za;
    m_path = path;
    setReadPassword(m_readPassword);
    buildIndex();
    return {};
}

void ZipArchive::buildIndex()
{
    m_names.clear();
    m_originalCount = zip_get_num_entries(m_zip, 0);
    m_live = 0;
    m_names.reserve(static_cast<qsizetype>(m_originalCount));
    for (qint64 i = 0; i < m_originalCount; ++i) {
        const char *raw = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        m_names.insert(decodeName(raw, i), i);
        ++m_live;
    }
}

void ZipArchive::discard()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_names.clear();
    m_live = 0;
    m_originalCount = 0;
}

void ZipArchive::setReadPassword(const QString &password)
{
    m_readPassword = password;
    if (m_zip) {
        const QByteArray bytes = passwordBytes(password);
        zip_set_default_password(m_zip, bytes.isEmpty() ? nullptr : bytes.constData());
    }
}

zip_file_t *ZipArchive::openEntry(quint64 index, const QString *password)
{
    const QString &text = password ? *password : m_readPassword;
    zip_stat_t st;
    zip_stat_init(&st);
    Cipher cipher = Cipher::Traditional;
    if (zip_stat_index(m_zip, index, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192 ||
         st.encryption_method == ZIP_EM_AES_256))
        cipher = Cipher::Aes256;
    if (text.isEmpty())
        return password ? zip_fopen_index_encrypted(m_zip, index, 0, nullptr)
                        : zip_fopen_index(m_zip, index, 0);
    const QByteArray bytes = passwordBytes(text, cipher);
    return zip_fopen_index_encrypted(m_zip, index, 0, bytes.constData());
}

qint64 ZipArchive::slotCount() const
{
    return m_zip ? zip_get_num_entries(m_zip, 0) : 0;
}

bool ZipArchive::entryInfo(qint64 index, EntryInfo *info) const
{
    if (!m_zip || index < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &st) != 0)
        return false;
    info->name = st.name ? decodeName(st.name, index) : QString();
    info->size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
    info->mtimeSec = (st.valid & ZIP_STAT_MTIME) && st.mtime > 0 ? static_cast<qint64>(st.mtime) : 0;
    info->encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    info->isDir = info->name.endsWith(QLatin1Char('/'));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (!info->isDir && zip_file_get_external_attributes(m_zip, static_cast<zip_uint64_t>(index), 0, &system,
                                                         &attributes) == 0) {
        // MS-DOS attributes sit in the low byte; Unix modes in the high half.
        if (system == ZIP_OPSYS_UNIX)
            info->isDir = S_ISDIR(attributes >> 16);
        else
            info->isDir = (attributes & 0x10) != 0;
    }
    return true;
}

bool ZipArchive::hasOriginal(qint64 index) const
{
    return index >= 0 && index < m_originalCount;
}

qint64 ZipArchive::addFile(const QString &name, const QString &file, bool store, const Protection &protection,
                           QString *error)
{
    if (!m_zip) {
        *error = QStringLiteral("archive fermée");
        return -1;
    }
    const QByteArray password = passwordBytes(protection.password, protection.cipher);
    const bool aes = protection.cipher == Cipher::Aes256;
    // Never an entry weaker than asked: without AES the file is refused, not stored another way.
    if (!password.isEmpty() && aes && !aesAvailable()) {
        *error = kAesUnavailable;
        return -1;
    }
    // The source only records the file's name, size and time now; its data is read at the save.
    const QByteArray path = platform::encodeFileName(file);
    const qint64 existing = locate(name);
    // The method of the entry replaced, as libzip compares a new method with it.
    int originalMethod = ZIP_CM_DEFAULT;
    if (existing >= 0 && hasOriginal(existing)) {
        zip_stat_t old;
        zip_stat_init(&old);
        originalMethod =
            zip_stat_index(m_zip, static_cast<zip_uint64_t>(existing), ZIP_FL_UNCHANGED, &old) == 0 &&
                    (old.valid & ZIP_STAT_COMP_METHOD)
                ? old.comp_method
                : ZIP_CM_STORE; // unknown: the streaming way
    }
    struct stat sb
    {};
    const bool known = path.size() < PATH_MAX && ::stat(path.constData(), &sb) == 0;
    zip_source_t *source = nullptr;
    // Deflated by the pool at the save; files too large for it, and other cases, go the way below.
    zip_source_t *pooled = !store && known ? m_deflate->newSource(m_zip, path, sb, originalMethod) : nullptr;
    if (pooled) {
        source = pooled;
    } else if (path.size() < PATH_MAX) {
        source = zip_source_file(m_zip, path.constData(), 0, -1);
    } else {
        // libzip opens the file by name at the save, which a path beyond the system's limit cannot
        // be: the file is opened now, through its folders, and the archive keeps it open. Such
        // paths are rare, so the open files they cost stay few.
        const int fd = FileAttributes::openLongPath(path, O_RDONLY | O_CLOEXEC);
        FILE *stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
        if (!stream) {
            *error = FileAttributes::systemErrorText(errno);
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        source = zip_source_filep(m_zip, stream, 0, -1);
        if (!source)
            ::fclose(stream);
    }
    if (!source) {
        *error = QString::fromUtf8(zip_strerror(m_zip));
        return -1;
    }
    // The entry is named with the bytes of the file's name, whatever they are.
    const QByteArray bytes = platform::encodeFileName(name);
    const zip_flags_t flags = nameFlags(bytes);
    qint64 index = existing;
    if (index >= 0) {
        if (zip_file_replace(m_zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            *error = QString::fromUtf8(zip_strerror(m_zip));
            zip_source_free(source);
            return -1;
        }
        // An entry found under its cp1252 name is written back under the file's own bytes.
        const char *raw = zip_get_name(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (raw && bytes != raw)
            zip_file_rename(m_zip, static_cast<zip_uint64_t>(index), bytes.constData(), flags);
    } else {
        // No overwriting: libzip compares names as it decodes them (a name that is not UTF-8 as
        // CP437), so another file's entry may look the same to it. Replacing that entry would
        // silently lose the other file; refusing makes this file an error of the run instead.
        index = zip_file_add(m_zip, bytes.constData(), source, flags);
        if (index < 0) {
            *error =
                zip_error_code_zip(zip_get_error(m_zip)) == ZIP_ER_EXISTS
                    ? QStringLiteral("une autre entrée de l'archive porte un nom que la bibliothèque ZIP "
                                     "confond avec \"%1\"")
                          .arg(platform::displayFileName(name))
                    : QString::fromUtf8(zip_strerror(m_zip));
            zip_error_clear(m_zip);
            zip_source_free(source);
            return -1;
        }
        m_names.insert(name, index);
        ++m_live;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // A replaced entry keeps the method and encryption of the old one unless told otherwise.
    if (pooled) {
        if (!m_deflate->placed(pooled, m_zip, i)) {
            *error = QString::fromUtf8(zip_strerror(m_zip));
            revert(index);
            return -1;
        }
    } else if (store) {
        zip_set_file_compression(m_zip, i, ZIP_CM_STORE, 0);
    } else if (known && sb.st_size > kPlainDefaultLimit) {
        // libzip deflates it at the pool's level. The method named differs from the replaced
        // entry's, or libzip would forget the level (it is large enough that libzip could not
        // have stored it anyway).
        zip_set_file_compression(m_zip, i, originalMethod == ZIP_CM_DEFLATE ? ZIP_CM_DEFAULT : ZIP_CM_DEFLATE,
                                 zipdeflate::kLevel);
    } else {
        zip_set_file_compression(m_zip, i, ZIP_CM_DEFAULT, 0);
    }
    // The entry's time is not set here: libzip takes it from the file's status when the source is
    // made, and libzip 1.7 derives the password check byte from that same time, so an explicit
    // time that differs would make the entry unreadable for other tools.
    const zip_uint16_t method = password.isEmpty() ? ZIP_EM_NONE : aes ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    if (zip_file_set_encryption(m_zip, i, method, password.isEmpty() ? nullptr : password.constData()) != 0) {
        *error = QString::fromUtf8(zip_strerror(m_zip));
        revert(index);
        return -1;
    }
    return index;
}

qint64 ZipArchive::encryptOlderEntries(const Protection &protection, const std::function<bool()> &keepGoing)
{
    if (!m_zip || protection.password.isEmpty())
        return 0;
    const bool aes = protection.cipher == Cipher::Aes256;
    if (aes && !aesAvailable())
        return 0;
    const zip_uint16_t method = aes ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    const QByteArray password = passwordBytes(protection.password, protection.cipher);
    std::vector<char> buffer(kReadBlock);
    qint64 marked = 0;
    for (qint64 i = 0; i < m_originalCount; ++i) {
        if (keepGoing && !keepGoing())
            break;
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) ||
            st.encryption_method == method ||
            (st.name && *st.name && st.name[std::strlen(st.name) - 1] == '/'))
            continue;
        zip_file_t *file = openEntry(index, &protection.password);
        if (!file) {
            zip_error_clear(m_zip);
            continue;
        }
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
        }
        const bool whole = zip_fclose(file) == 0 && n == 0;
        if (whole && zip_file_set_encryption(m_zip, index, method, password.constData()) == 0)
            ++marked;
        zip_error_clear(m_zip);
    }
    return marked;
}

bool ZipArchive::remove(qint64 index)
{
    if (!m_zip || index < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    const bool live = zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &st) == 0;
    if (!live)
        return false;
    // The name belongs to libzip: deleting an entry added in this session frees it.
    const QString name = st.name ? decodeName(st.name, index) : QString();
    if (zip_delete(m_zip, static_cast<zip_uint64_t>(index)) != 0)
        return false;
    if (m_names.value(name, -1) == index)
        m_names.remove(name);
    --m_live;
    return true;
}

void ZipArchive::revert(qint64 index)
{
    if (!m_zip || index < 0)
        return;
    if (hasOriginal(index)) {
        zip_unchange(m_zip, static_cast<zip_uint64_t>(index));
        return;
    }
    remove(index);
}

int ZipArchive::cancelCallback(zip *, void *state)
{
    auto *self = static_cast<ZipArchive *>(state);
    return self->m_cancelled ? 1 : 0;
}

void ZipArchive::progressCallback(zip *, double done, void *state)
{
    auto *self = static_cast<ZipArchive *>(state);
    if (self->m_progress && *self->m_progress && !(*self->m_progress)(done))
        self->m_cancelled = true;
}

ZipArchive::SaveResult ZipArchive::save(const std::function<bool(double)> &progress)
{
    SaveResult result;
    if (!m_zip) {
        result.message = QStringLiteral("archive fermée");
        return result;
    }
    m_cancelled = false;
    m_progress = &progress;
    zip_register_progress_callback_with_state(m_zip, kProgressPrecision, &ZipArchive::progressCallback,
                                              nullptr, this);
    zip_register_cancel_callback_with_state(m_zip, &ZipArchive::cancelCallback, nullptr, this);
    // The pool deflates the entries in the order libzip writes them; each source waits for its
    // own when libzip reaches it.
    m_deflate->startSave(zipdeflate::workerCount());
    const int rc = zip_close(m_zip);
    m_deflate->endSave();
    m_progress = nullptr;
    if (rc == 0) {
        m_zip = nullptr;
        m_names.clear();
        m_live = 0;
        m_originalCount = 0;
        result.ok = true;
        return result;
    }
    zip_error_t *error = zip_get_error(m_zip);
    result.zipError = zip_error_code_zip(error);
    result.systemError = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    result.cancelled = m_cancelled || result.zipError == ZIP_ER_CANCELLED;
    result.message = errorText(error);
    zip_register_progress_callback_with_state(m_zip, kProgressPrecision, nullptr, nullptr, nullptr);
    zip_register_cancel_callback_with_state(m_zip, nullptr, nullptr, nullptr);
    zip_error_clear(m_zip);
    return result;
}

bool ZipArchive::checkPassword(const QString &password, int *zipError)
{
    if (zipError)
        *zipError = 0;
    if (!m_zip)
        return false;
    // The encrypted entries, smallest first: the first one that reads to its end with the password
    // proves it. An archive whose password was changed between runs holds entries of both; any
    // one of the new password's will do. A wrong password is mostly refused by the entry's check
    // bytes when it is opened, before any data is read.
    std::vector<std::pair<zip_uint64_t, zip_uint64_t>> candidates;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            continue;
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            candidates.emplace_back((st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0,
                                    static_cast<zip_uint64_t>(i));
    }
    if (candidates.empty())
        return true;
    std::sort(candidates.begin(), candidates.end());
    int firstError = 0;
    std::vector<char> buffer(kReadBlock);
    for (const auto &[size, index] : candidates) {
        (void)size;
        int code = 0;
        zip_file_t *file = openEntry(index, &password);
        if (!file) {
            code = zip_error_code_zip(zip_get_error(m_zip));
            zip_error_clear(m_zip);
        } else {
            zip_int64_t n = 0;
            while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
            }
            if (n < 0)
                code = zip_error_code_zip(zip_file_get_error(file));
            const int closed = zip_fclose(file);
            if (code == 0)
                code = closed;
        }
        if (code == 0)
            return true;
        // A cipher this libzip cannot read says more than a wrong password does.
        if (firstError == 0 || code == ZIP_ER_ENCRNOTSUPP)
            firstError = code;
    }
    if (zipError)
        *zipError = firstError;
    return false;
}

bool ZipArchive::readEntry(qint64 index, const std::function<bool(const char *, qint64)> &sink,
                           QString *error, int *zipError)
{
    if (zipError)
        *zipError = 0;
    if (!m_zip || index < 0) {
        *error = QStringLiteral("entrée introuvable");
        return false;
    }
    zip_file_t *file = openEntry(static_cast<zip_uint64_t>(index), nullptr);
    if (!file) {
        if (zipError)
            *zipError = zip_error_code_zip(zip_get_error(m_zip));
        *error = QString::fromUtf8(zip_strerror(m_zip));
        zip_error_clear(m_zip);
        return false;
    }
    std::vector<char> buffer(kReadBlock);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            if (zipError)
                *zipError = zip_error_code_zip(zip_file_get_error(file));
            *error = QString::fromUtf8(zip_file_strerror(file));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!sink(buffer.data(), n)) {
            *error = QStringLiteral("lecture interrompue");
            ok = false;
            break;
        }
    }
    // Closing checks the CRC of what was read completely.
    const int closed = zip_fclose(file);
    if (ok && closed != 0) {
        if (zipError)
            *zipError = closed;
        zip_error_t e;
        zip_error_init_with_code(&e, closed);
        *error = errorText(&e);
        zip_error_fini(&e);
        ok = false;
    }
    return ok;
}

bool ZipArchive::readRawEntry(qint64 index, qint64 limit, ZipRawEntry *raw)
{
    if (!m_zip || index < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return false;
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & needed) != needed || st.encryption_method != ZIP_EM_NONE ||
        (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
        return false;
    // A deflate stream may be a little larger than its data (stored blocks); anything more is no
    // entry worth holding in memory.
    const zip_uint64_t cap = static_cast<zip_uint64_t>(std::max<qint64>(limit, 0));
    if (st.size > cap || st.comp_size > cap + cap / 8 + 1024)
        return false;
    zip_file_t *file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (!file) {
        zip_error_clear(m_zip);
        return false;
    }
    raw->method = st.comp_method == ZIP_CM_STORE ? ZipRawEntry::kStored : ZipRawEntry::kDeflated;
    raw->crc = st.crc;
    raw->size = static_cast<qint64>(st.size);
    raw->data.resize(static_cast<size_t>(st.comp_size));
    zip_uint64_t done = 0;
    bool ok = true;
    while (done < st.comp_size) {
        const zip_int64_t n = zip_fread(file, raw->data.data() + done, st.comp_size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<zip_uint64_t>(n);
    }
    zip_fclose(file);
    if (!ok)
        raw->data.clear();
    return ok;
}

} // namespace sv::engine
