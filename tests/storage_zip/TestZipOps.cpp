/*
 * Runs backup jobs that write a ZIP archive and checks what lands on disk. Most tests build a job
 * with makeRec, run it through CopyEngine with a ZipOps hook via runCopy, then read the archive
 * back with ZipArchive (listArchive, entryData), raw libzip, a byte-level reader of the central
 * directory, or outside tools when they are installed. TestUi and its windows record every message
 * box, warning, progress value and analysed name for the asserts, and two cipher classes let
 * encrypted archives be inspected between runs. init gives each test a fresh temporary tree and
 * cleanup removes it by bytes; the pooled tests drive ZipArchive directly.
 */
#include "EncryptedJob.h"
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptArchiveCipher.h"
#include "engine/storage/ZipArchive.h"
#include "engine/storage/ZipDeflate.h"
#include "engine/storage/ZipOps.h"
#include "engine/storage/ZipSaveWindow.h"
#include "engine/storage/forms/ZipSaveForm.h"
#include "platform/FileNames.h"
#include "shared/Scrambler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace sv::engine;
using sv::test::setMtime;

namespace {

using sv::test::writeFile;

// Copy window that keeps each call instead of showing anything: warnings, archive percentages and
// button states are appended in call order, so a test can look at the last button state or check
// that every percentage is a multiple of 5.
class TestCopyWindow : public CopyWindow
{
public:
    QStringList warnings;
    QList<int> archivePercents;
    // One value per setButtonsEnabled call; cancelledSaveKeepsPreviousArchive expects the last one
    // to be true, that is, the buttons enabled again after the cancelled save.
    QList<bool> buttons;
    void addWarning(const QString &text) override { warnings << text; }
    void archiveProgress(int percent) override { archivePercents << percent; }
    void setButtonsEnabled(bool enabled) override { buttons << enabled; }
};

// Analysis window that appends each percentage to a list owned by the caller, then defers to the
// base class, so its answer to go on or stop is unchanged. The list must outlive the window;
// TestUi passes its own analysisPercents.
class CountingAnalysis : public AnalysisWindow
{
public:
    CountingAnalysis(TCopyRun *run, QList<int> *percents) : AnalysisWindow(run), m_percents(percents) {}
    bool progress(int percent) override
    {
        *m_percents << percent;
        return AnalysisWindow::progress(percent);
    }

private:
    QList<int> *m_percents;
};

// Engine UI with no screen where every dialog answers at once: message boxes return boxAnswer and
// keep their text, the cancel window returns default choices, file dialogs return an empty string,
// and each analysis window is a CountingAnalysis writing into analysisPercents. One TestUi is
// often shared by several runs of a test, so its lists accumulate across them.
class TestUi : public EngineUi
{
public:
    TestCopyWindow window;
    // The answer every message box gets; tests set it before a run to choose Yes, No, OK or
    // Cancel.
    MsgAnswer boxAnswer = MsgAnswer::Ok;
    QStringList boxTexts;
    // File names passed to analysisWindow, in call order; sameSizeOtherContent expects only
    // "big.bin" after two runs.
    QStringList analysed;
    QList<int> analysisPercents;

    CopyWindow &copyWindow() override { return window; }
    CancelChoices cancelWindow(const TDuvarelRec &) override { return {}; }
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        boxTexts << text;
        return boxAnswer;
    }
    // A new window per call, writing into this object's analysisPercents, so the TestUi must
    // outlive the run that uses it.
    std::unique_ptr<AnalysisWindow> analysisWindow(const QString &name, TCopyRun *run) override
    {
        analysed << name;
        return std::make_unique<CountingAnalysis>(run, &analysisPercents);
    }
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

// A stand-in for the file cipher: every byte plus 1 (minus 1 to decrypt), in place. Enough to see
// that the archive on disk is not a readable ZIP between runs and that each run undoes it.
class ShiftCipher : public ArchiveCipher
{
public:
    // Counts of finished passes; a file that cannot be opened leaves both unchanged.
    int encrypts = 0;
    int decrypts = 0;
    // Returns an empty string on success and a non-empty message when the file cannot be opened
    // for reading and writing; the record argument is not used. Each byte wraps: 0xFF plus 1 is
    // written as 0x00 and the decrypting pass turns 0x00 back into 0xFF, so a round trip gives the
    // same bytes and the same digest.
    QString cryptFileInPlace(const QString &path, TDuvarelRec &, bool encrypt) override
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return QStringLiteral("illisible");
        QByteArray data = f.readAll();
        for (char &c : data)
            c = static_cast<char>(c + (encrypt ? 1 : -1));
        // The data is written back from offset 0 with the same length, so the size on disk does
        // not change and no truncation is needed.
        f.seek(0);
        f.write(data);
        (encrypt ? encrypts : decrypts)++;
        return {};
    }
};

// A save window that cancels once the archive bar reached the given percentage.
class CancellingSaveWindow : public ZipSaveWindow
{
public:
    using ZipSaveWindow::ZipSaveWindow;
    // Static because the factory builds a new window for every save; tests set cancelAt and reset
    // calls before each run. With cancelAt 20, reports of 0 to 19 return true and the first report
    // of 20 or more returns false, which the save takes as a cancel.
    static inline int cancelAt = 0;
    static inline int calls = 0;
    bool archiveProgress(int percent) override
    {
        ++calls;
        return percent < cancelAt;
    }
};

// Fills the buffer four bytes at a time from the global generator; the last step copies only what
// is left, e.g. size 10 copies 4, 4 and 2 bytes. Random bytes do not compress, so an archive of
// them stays about as large as the data.
QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; i += 4) {
        const quint32 v = QRandomGenerator::global()->generate();
        memcpy(data.data() + i, &v, static_cast<size_t>(qMin<qsizetype>(4, size - i)));
    }
    return data;
}

// Lowercase hex MD5 of the whole file, or an empty array when it cannot be opened; tests compare
// two digests to prove an archive was left byte for byte.
QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

// A job starting from initialiseForRun at the current time, recursive, going on after errors
// without message boxes, with the maximal report level and ZIP output named Sauvegarde.zip written
// in place, so the archive path is the destination plus "/Sauvegarde.zip". Tests start from it and
// change single fields before the run.
TDuvarelRec makeRec(const QString &src, const QString &dst)
{
    TDuvarelRec r;
    initialiseForRun(r, QDateTime::currentDateTime());
    r.source = src;
    r.destination = dst;
    r.recursive = true;
    r.continueOnError = true;
    r.fullNames = true;
    r.dateIgnore = true;
    r.sizeIgnore1 = true;
    r.sizeIgnore2 = true;
    r.hiddenAndSystem = true;
    r.options.report.use = true;
    r.log.level = ReportMaximal;
    r.options.errors.mode = ErrorMode::NoMessage;
    r.options.errors.defaultAction = DialogIgnore;
    r.options.errors.retries = 1;
    r.options.internal.display = TDisplayFlags{false, false, false};
    r.options.zip.use = true;
    r.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
    r.options.zip.inPlace = true;
    return r;
}

// The outcome of one run: the engine's final state and every report line it wrote, so a test can
// check both.
struct Run
{
    CopyRunState code = CopyRunState::Succeeded;
    ReportSink sink;

    // True when some line of the given kind contains part; an empty part matches any line of that
    // kind, which rawNamesRoundTrip uses to assert that no Obsolete line was written at all.
    bool hasLine(ReportLineKind kind, const QString &part) const
    {
        for (const ReportLine &l : sink.lines) {
            if (l.kind == kind && l.text.contains(part))
                return true;
        }
        return false;
    }
};

// Wires a ZipOps as the archive hook and the run's sink as the report hook, then runs the engine
// once. The hooks hold only the address of ops, so ops must stay alive for the whole runCopy call;
// it is declared before the engine and so destroyed after it. Jobs without file encryption leave
// the cipher null.
void runCopy(TDuvarelRec &rec, TestUi &ui, Run &run, ArchiveCipher *cipher = nullptr)
{
    ZipOps ops(rec, ui, &run.sink, cipher);
    CopyHooks hooks;
    hooks.report = &run.sink;
    hooks.archive = &ops;
    CopyEngine engine(rec, ui, hooks);
    run.code = engine.runCopy();
}

struct Listed
{
    QString error;
    QStringList names; // in archive order
    // Keyed by entry name: if two slots carried one name, the later one would replace the earlier
    // here while names keeps both.
    QHash<QString, ZipArchive::EntryInfo> infos;
};

// Opens read-only with the given password and lists every slot whose info can be read, in slot
// order. An open error is returned with empty lists; slots for which entryInfo fails are skipped.
Listed listArchive(const QString &path, const QString &password = {})
{
    Listed out;
    ZipArchive zip;
    zip.setReadPassword(password);
    out.error = zip.open(path, ZipArchive::OpenMode::ReadOnly);
    if (!out.error.isEmpty())
        return out;
    for (qint64 i = 0; i < zip.slotCount(); ++i) {
        ZipArchive::EntryInfo info;
        if (zip.entryInfo(i, &info)) {
            out.names << info.name;
            out.infos.insert(info.name, info);
        }
    }
    return out;
}

// Returns the entry's bytes or one of two marker strings: "<no archive>" when the file does not
// open, "<unreadable: ...>" with the reader's error when the entry cannot be read, e.g. with a
// wrong or missing password. Tests look for these prefixes.
QByteArray entryData(const QString &path, const QString &name, const QString &password = {})
{
    ZipArchive zip;
    zip.setReadPassword(password);
    if (!zip.open(path, ZipArchive::OpenMode::ReadOnly).isEmpty())
        return "<no archive>";
    QByteArray data;
    QString error;
    if (!zip.readEntry(
            zip.locate(name),
            [&](const char *d, qint64 n) {
                // Each chunk is appended and true keeps the reading going.
                data.append(d, n);
                return true;
            },
            &error))
        return "<unreadable: " + error.toUtf8() + ">";
    return data;
}

// Runs an outside checker; its exit code, output in `output`. -2 when the program is missing.
int runTool(const QString &program, const QStringList &args, QString *output = nullptr)
{
    // Besides the -2 of a missing program, -3 means the process did not finish within 60 seconds;
    // otherwise the exit code is returned and the output holds stdout and stderr merged.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -2;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A tool that asks for a password reads it from here: it finds nothing rather than waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return -3;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

// Files named by their bytes: Qt's file classes cannot name what is not UTF-8.
void writeRawFile(const QByteArray &path, const QByteArray &data)
{
    // Parent folders are made first; their error is ignored, as a failure then shows up in the
    // open below.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path(), ec);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // QVERIFY and QCOMPARE record the failure and return from this helper only; the calling test
    // goes on. The write must store the whole buffer in one call.
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
    ::close(fd);
}

// One entry of the central directory as it is on disk: the name's bytes, the general-purpose
// flags (bit 11: the name is UTF-8) and the system that made the entry.
struct CentralEntry
{
    QByteArray name;
    quint16 flags = 0;
    quint8 system = 0;
};

// Reads the central directory straight from the file's bytes, apart from libzip. It finds the last
// end-of-central-directory signature, takes the entry count at offset 10 and the directory's start
// at offset 16, then walks the 46-byte fixed headers: flags at offset 8 and the making system in
// the high byte of the version-made-by field at offset 5. The walk stops early at a header without
// its signature; a file that cannot be opened or has no end record gives an empty list.
QList<CentralEntry> centralDirectory(const QString &zipPath)
{
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray d = f.readAll();
    // Little-endian reads, as the ZIP format stores numbers: the bytes 0x34 0x12 give 0x1234.
    const auto u16 = [&](qsizetype at) { return quint16(quint8(d.at(at)) | quint8(d.at(at + 1)) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const qsizetype end = d.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    QList<CentralEntry> entries;
    qsizetype at = u32(end + 16);
    for (int i = 0, count = u16(end + 10); i < count && d.mid(at, 4) == QByteArray("PK\x01\x02", 4); ++i) {
        const int nameLength = u16(at + 28);
        entries << CentralEntry{d.mid(at + 46, nameLength), u16(at + 8), quint8(d.at(at + 5))};
        // The next header follows the fixed part, the name, the extra field and the comment, whose
        // lengths are at offsets 28, 30 and 32: a 10-byte name with a 24-byte extra field and no
        // comment moves the offset by 80.
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return entries;
}

// Each entry's encryption method as libzip reads it from the archive's headers.
QHash<QString, int> encryptionMethods(const QString &zipPath)
{
    // An archive libzip cannot open, such as one still encrypted with the file cipher, gives an
    // empty hash. Names are taken as UTF-8 from zip_stat_index.
    QHash<QString, int> methods;
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
    if (!za)
        return methods;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0)
            methods.insert(QString::fromUtf8(st.name), st.encryption_method);
    }
    // Closes the handle without writing anything back.
    zip_discard(za);
    return methods;
}

QStringList filesIn(const QString &folder)
{
    // Names only, sorted, hidden and system files included and folders left out; tests compare it
    // with a one-item list to show that no temporary file was left beside the archive.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    // The marker makes a comparison with expected contents fail visibly instead of matching an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The names in `folder` (files and folders, hidden ones too) that start with `prefix`.
QStringList namesStarting(const QString &folder, const QString &prefix)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The prefix is escaped, so a prefix like ".svzip-" matches literally and only at the start of
    // a name.
    return names.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
}

// The entries of an archive encrypted with the file cipher, read through a decrypted copy.
Listed listEncrypted(const QString &archive, const QString &key)
{
    // A bare job with only the encryption key set is all CryptFileTo gets here. The decrypted copy
    // lies next to the archive and is removed whatever happened; an error from decryption replaces
    // any listing error, so the caller sees the decryption failure rather than the open error it
    // causes.
    TDuvarelRec rec;
    rec.options.encrypt.use = true;
    rec.options.encrypt.key = key;
    const QString plain = archive + QStringLiteral(".test-plain");
    QString error;
    CryptFileTo(archive, plain, rec, false, &error);
    Listed listed = listArchive(plain);
    if (!error.isEmpty())
        listed.error = error;
    QFile::remove(plain);
    return listed;
}

// Mounts a small tmpfs on `folder`; false when this user may not mount.
bool mountSmallTmpfs(const QString &folder, const QString &size)
{
    // The mount point is made first; success needs a normal exit with code 0 within 20 seconds.
    // The caller also checks for root before calling.
    QDir().mkpath(folder);
    QProcess p;
    p.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void unmount(const QString &folder)
{
    // A lazy unmount detaches the file system even while a file in it is still open; the result is
    // not checked.
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
}

} // namespace

// One file of the pooled tests: its entry name and, for the checks, its content.
struct PoolFile
{
    // Relative to the folder the files are written under; the same bytes, decoded, name the entry.
    QByteArray rawName; // relative, bytes as on disc
    QByteArray data;    // empty with `large`: the file is made sparse on disc
    bool large = false;
};

// Ordinary text lines numbered from seed modulo 997, repeated until size is reached and then cut
// to exactly size; such text deflates well, unlike randomData. Different seeds give different
// contents of one size, as pooledReplacesEntries needs.
QByteArray textBytes(int size, int seed)
{
    QByteArray text;
    text.reserve(size);
    int i = seed;
    while (text.size() < size)
        text += "ligne " + QByteArray::number(i++ % 997) + " du rapport de sauvegarde, texte ordinaire\n";
    text.truncate(size);
    return text;
}

// fillRange writes size / 4 random words; every size passed here is a multiple of 4, e.g. 3000
// bytes is 750 words.
QByteArray randomData(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

// Adds the files under `folder` to the archive at `zipPath` and saves it; the entry indexes.
QList<qint64> addAll(ZipArchive &zip, const QByteArray &folder, const QList<PoolFile> &files,
                     const ZipArchive::Protection &protection, bool store = false)
{
    // One index per file, in the order of files, so callers can pair them (pooledReplacesEntries
    // reverts indexes[2]); a failed add keeps its negative index and logs the error text.
    QList<qint64> indexes;
    for (const PoolFile &f : files) {
        QString error;
        const qint64 index =
            zip.addFile(sv::platform::decodeFileName(f.rawName),
                        sv::platform::decodeFileName(folder + '/' + f.rawName), store, protection, &error);
        if (index < 0)
            qWarning("%s", qPrintable(error));
        indexes << index;
    }
    return indexes;
}

// Writes each file by its raw bytes under folder: ordinary files whole, large ones sparse.
void writePoolFiles(const QByteArray &folder, const QList<PoolFile> &files)
{
    for (const PoolFile &f : files) {
        const QByteArray path = folder + '/' + f.rawName;
        if (!f.large) {
            writeRawFile(path, f.data);
            continue;
        }
        // Beyond what the pool reads whole: a random head, then a hole, then a tail.
        writeRawFile(path, randomData(64 * 1024));
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Extends the 64 KiB file to kWholeFileLimit + 100000 bytes without writing them, leaving
        // a hole after the head.
        QCOMPARE(::ftruncate(fd, sv::engine::zipdeflate::kWholeFileLimit + 100000), 0);
        // A 4-byte marker at kWholeFileLimit + 50000 sits inside the hole, so 49996 zero bytes
        // follow it to the end of the file.
        QCOMPARE(::pwrite(fd, "tail", 4, sv::engine::zipdeflate::kWholeFileLimit + 50000), ssize_t(4));
        ::close(fd);
    }
}

// SHA-256 in hex of a file opened by its raw path, read in 64 KiB chunks so a large sparse file is
// never held whole in memory; "<missing>" when it cannot be opened.
QByteArray sha256OfRaw(const QByteArray &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    std::vector<char> buffer(1 << 16);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        hash.addData(QByteArrayView(buffer.data(), n));
    ::close(fd);
    return hash.result().toHex();
}

// Every entry named reads back (through libzip) with the bytes of its file; the method is
// checked for the entries named in `storedNames` / the others.
void checkEntries(const QString &zipPath, const QByteArray &folder, const QList<PoolFile> &files,
                  const QString &password, const QSet<QByteArray> &storedNames = {},
                  const QSet<QByteArray> &deflatedNames = {})
{
    // First pass through ZipArchive: the archive holds exactly one live entry per file, and each
    // entry, found by its decoded name, hashes the same as the file on disk. The hash is fed chunk
    // by chunk from the read callback.
    ZipArchive zip;
    zip.setReadPassword(password);
    QCOMPARE(zip.open(zipPath, ZipArchive::OpenMode::ReadOnly), QString());
    QCOMPARE(zip.liveCount(), qint64(files.size()));
    for (const PoolFile &f : files) {
        const qint64 index = zip.locate(sv::platform::decodeFileName(f.rawName));
        QVERIFY2(index >= 0, f.rawName.constData());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QString error;
        QVERIFY2(zip.readEntry(
                     index,
                     [&](const char *d, qint64 n) {
                         hash.addData(QByteArrayView(d, n));
                         return true;
                     },
                     &error),
                 qPrintable(f.rawName + ": " + error.toUtf8()));
        QCOMPARE(hash.result().toHex(), sha256OfRaw(folder + '/' + f.rawName));
    }
    // The archive is released before libzip opens the same file for the second pass.
    zip.discard();
    // The method and attributes as written in the central directory.
    int code = 0;
    // Second pass with raw libzip: names come back as stored bytes (ZIP_FL_ENC_RAW), so they match
    // the sets of names and, joined to folder, point at the file to stat. Names in neither set are
    // not checked for method.
    zip_t *za = zip_open(zipPath.toLocal8Bit().constData(), ZIP_RDONLY, &code);
    QVERIFY(za);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        QCOMPARE(zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st), 0);
        const QByteArray name(st.name);
        if (storedNames.contains(name))
            QVERIFY2(st.comp_method == ZIP_CM_STORE, st.name);
        if (deflatedNames.contains(name))
            QVERIFY2(st.comp_method == ZIP_CM_DEFLATE, st.name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        QCOMPARE(zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &system, &attributes), 0);
        struct stat sb
        {};
        QCOMPARE(::stat((folder + '/' + name).constData(), &sb), 0);
        QCOMPARE(int(system), ZIP_OPSYS_UNIX);
        // The Unix mode fills the high 16 bits and bit 0 marks a read-only file: a file of mode
        // 0100644 gives 0x81A40000, with bit 0 clear because the owner may write.
        QCOMPARE(attributes, (quint32(sb.st_mode) << 16) | ((sb.st_mode & S_IWUSR) ? 0u : 1u));
    }
    zip_discard(za);
}

// The outside tools agree: unzip and 7-Zip test every entry (with the password, if any).
void checkWithTools(const QString &zipPath, const QString &password, bool aes)
{
    // unzip runs only when aes is false; 7-Zip tests every archive. A missing tool (-2) is passed
    // over without failing.
    QString out;
    if (!aes) {
        QStringList args{QStringLiteral("-t")};
        if (!password.isEmpty())
            args << QStringLiteral("-P") << password;
        const int unzip = runTool(QStringLiteral("unzip"), args << zipPath, &out);
        if (unzip != -2)
            QVERIFY2(unzip == 0, qPrintable(out));
    }
    QStringList args{QStringLiteral("t")};
    // The password is always passed, as a bare -p when empty; runTool has closed stdin, so nothing
    // waits for input either way.
    args << QStringLiteral("-p") + password << zipPath;
    const int sevenZip = runTool(QStringLiteral("7z"), args, &out);
    if (sevenZip != -2)
        QVERIFY2(sevenZip == 0, qPrintable(out));
}

// Eight files covering what the pool meets: compressible text, incompressible random bytes, an
// empty file, a one-byte file, a short random file, a name that is not UTF-8 in a subfolder, a
// name with a line feed and one sparse file past kWholeFileLimit. pooledArchiveIsWhole expects the
// random, empty and tiny random files stored and the text files and large.bin deflated.
QList<PoolFile> mixedFiles()
{
    return {
        {"text.txt", textBytes(300 * 1024, 1)},
        {"random.bin", randomData(200 * 1024)},
        {"empty.txt", {}},
        {"small.txt", "x"},
        {"tiny-random.bin", randomData(3000)},
        {"sub/notes \xe9t\xe9.txt", textBytes(40 * 1024, 7)},
        {"sub/line\nbreak.txt", textBytes(5000, 3)},
        {"large.bin", {}, true},
    };
}

// Each private slot is one test case, with init run before it and cleanup after it.
class TestZipOps : public QObject
{
    Q_OBJECT

private:
    // Owned; a new folder for every test from init, deleted in cleanup.
    QTemporaryDir *m_tmp = nullptr;
    QString m_root; // parent of the source root
    QString m_src;  // the source root ".../Docs"
    // Destination folder; the archive written in place is m_zip inside it.
    QString m_dst;
    QString m_zip;

private slots:
    // Sets the default locale to French (France) once, before any test; the report and box texts
    // the tests compare are French.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // Builds .../src/Docs with three files, two in a subfolder and one of them with a non-ASCII
    // UTF-8 name, so a first run copies 3 files. The destination folder is not made here. The
    // save-window factory is reset in case a previous test left one.
    void init()
    {
        m_tmp = new QTemporaryDir;
        QVERIFY(m_tmp->isValid());
        m_root = m_tmp->filePath(QStringLiteral("src"));
        m_src = m_root + QStringLiteral("/Docs");
        m_dst = m_tmp->filePath(QStringLiteral("dst"));
        m_zip = m_dst + QStringLiteral("/Sauvegarde.zip");
        writeFile(m_src + QStringLiteral("/a.txt"), "alpha");
        writeFile(m_src + QStringLiteral("/sub/b.txt"), "bravo bravo");
        writeFile(m_src + QString::fromUtf8("/sub/été.txt"), "charlie");
        ZipSaveWindow::setFactory({});
    }

    // Reset before anything else, so a CancellingSaveWindow factory never reaches another test.
    void cleanup()
    {
        ZipSaveWindow::setFactory({});
        // Names that are not UTF-8 are beyond Qt's own removal: removed by their bytes.
        std::error_code ec;
        // The error is ignored; the temporary folder's own removal then finds little or nothing
        // left.
        std::filesystem::remove_all(m_tmp->path().toStdString(), ec);
        delete m_tmp;
        m_tmp = nullptr;
    }

    // --- names -------------------------------------------------------------------------------

    void entryNames_data()
    {
        // Each row gives a source root, a file under it and the expected entry: the root's last
        // component followed by the path below it, with no prefix when the root is the file-system
        // root or a share's root.
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("entry");
        QTest::newRow("folder") << "/home/me/Data/Docs"
                                << "/home/me/Data/Docs/Letters/a.doc"
                                << "Docs/Letters/a.doc";
        QTest::newRow("trailing slash") << "/home/me/Docs/"
                                        << "/home/me/Docs/a.doc"
                                        << "Docs/a.doc";
        QTest::newRow("top folder") << "/Docs"
                                    << "/Docs/x/a.doc"
                                    << "Docs/x/a.doc";
        QTest::newRow("file-system root") << "/"
                                          << "/etc/hosts"
                                          << "etc/hosts";
        QTest::newRow("network share") << "//server/share"
                                       << "//server/share/dir/a.doc"
                                       << "dir/a.doc";
        QTest::newRow("windows share") << "\\\\server\\share"
                                       << "\\\\server\\share\\a.doc"
                                       << "a.doc";
        QTest::newRow("folder in a share") << "//server/share/Docs"
                                           << "//server/share/Docs/a.doc"
                                           << "Docs/a.doc";
        // A backslash in a local path stays an ordinary character of the entry name, while the
        // windows-share row shows a root written with backslashes handled as a share.
        QTest::newRow("backslash is a character") << "/data/Docs"
                                                  << "/data/Docs/a\\b.txt"
                                                  << "Docs/a\\b.txt";
        QTest::newRow("utf-8") << "/data/Été" << QString::fromUtf8("/data/Été/ça.txt")
                               << QString::fromUtf8("Été/ça.txt");
    }

    // Only announceSource is needed before entryName; no archive is opened.
    void entryNames()
    {
        QFETCH(QString, root);
        QFETCH(QString, file);
        QFETCH(QString, entry);
        TestUi ui;
        TDuvarelRec rec = makeRec(root, m_dst);
        ZipOps ops(rec, ui);
        ops.announceSource(root);
        QCOMPARE(ops.entryName(file), entry);
    }

    // expected is relative to the temporary folder: a blank or empty name gives Sauvegarde.zip in
    // the destination, and inPlace false puts the archive in the working folder.
    void archiveNameAndPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("expected"); // relative to the temporary folder
        QTest::newRow("blank name") << "   " << true << "dst/Sauvegarde.zip";
        QTest::newRow("empty name") << "" << true << "dst/Sauvegarde.zip";
        QTest::newRow("named") << "Mes docs.zip" << true << "dst/Mes docs.zip";
        QTest::newRow("working folder") << "b.zip" << false << "work/b.zip";
    }

    void archiveNameAndPath()
    {
        QFETCH(QString, name);
        QFETCH(bool, inPlace);
        QFETCH(QString, expected);
        // The destination ends with a slash, yet the expected path has a single separator before
        // the archive name.
        TDuvarelRec rec = makeRec(m_src, m_dst + QLatin1Char('/'));
        rec.options.zip.archiveName = name;
        rec.options.zip.inPlace = inPlace;
        rec.options.zip.workFolder = m_tmp->filePath(QStringLiteral("work/"));
        QCOMPARE(ZipOps::archivePathOf(rec), m_tmp->filePath(expected));
    }

    // --- a first run -------------------------------------------------------------------------

    void firstRunWritesReadableArchive()
    {
        setMtime(m_src + QStringLiteral("/a.txt"), 1600000001, 900000000); // an odd second
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(rec.run.filesCopied, 3);
        // The report names each copied file as file@archive.
        QVERIFY(run.hasLine(ReportLineKind::Copied, QStringLiteral("a.txt@Sauvegarde.zip")));

        // Names are sorted before the comparison, as listArchive keeps archive order.
        const Listed l = listArchive(m_zip);
        QVERIFY2(l.error.isEmpty(), qPrintable(l.error));
        QStringList names = l.names;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Docs/a.txt"), QStringLiteral("Docs/sub/b.txt"),
                                     QString::fromUtf8("Docs/sub/été.txt")}));
        QCOMPARE(entryData(m_zip, QString::fromUtf8("Docs/sub/été.txt")), QByteArray("charlie"));
        // The entry keeps the file's time at the 2-second step of the DOS format.
        QCOMPARE(l.infos.value(QStringLiteral("Docs/a.txt")).mtimeSec, 1600000000);
        QCOMPARE(l.infos.value(QStringLiteral("Docs/a.txt")).size, 5);
        // Nothing is left beside the archive.
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});

        // unzip -t checks every entry, and its listing must show the UTF-8 name decoded.
        QString out;
        const int unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), m_zip}, &out);
        if (unzip == -2)
            QSKIP("unzip is not installed");
        QVERIFY2(unzip == 0, qPrintable(out));
        QVERIFY2(out.contains(QString::fromUtf8("Docs/sub/été.txt")), qPrintable(out));

        // Python's zipfile is a third reader: testzip returns None when every entry checks out,
        // flag_bits 0x800 is the UTF-8 flag, and the entry must read back as "charlie". Any failed
        // assert makes the script exit non-zero.
        const int py = runTool(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile\n"
                                               "z = zipfile.ZipFile(sys.argv[1])\n"
                                               "assert z.testzip() is None\n"
                                               "i = z.getinfo('Docs/sub/\\u00e9t\\u00e9.txt')\n"
                                               "assert i.flag_bits & 0x800, hex(i.flag_bits)\n"
                                               "assert z.read(i) == b'charlie'\n"),
                                m_zip},
                               &out);
        if (py != -2)
            QVERIFY2(py == 0, qPrintable(out));
    }

    // A source folder with no files produces no archive at all, not an empty one, and nothing else
    // in the destination.
    void emptyRunLeavesNoArchive()
    {
        const QString empty = m_root + QStringLiteral("/Empty");
        QVERIFY(QDir().mkpath(empty));
        TestUi ui;
        TDuvarelRec rec = makeRec(empty, m_dst);
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QVERIFY(!QFileInfo::exists(m_zip));
        QCOMPARE(filesIn(m_dst), QStringList());
    }

    // Two spaces count as a blank name, so the default name is used, as archiveNameAndPath shows
    // for the path alone.
    void blankNameGivesSauvegarde()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.zip.archiveName = QStringLiteral("  ");
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QVERIFY(QFileInfo(m_zip).isFile());
        QVERIFY(run.hasLine(ReportLineKind::Copied, QStringLiteral("a.txt@Sauvegarde.zip")));
    }

    // --- the decision per file ---------------------------------------------------------------

    void modeZeroKeepsOneEntryPerName()
    {
        // force makes both runs put every file in again; the archive still holds one entry per
        // name, the second run replacing instead of adding, and the set of names is as large as
        // the list.
        TestUi ui;
        for (int i = 0; i < 2; ++i) {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.force = true;
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, 3);
        }
        const Listed l = listArchive(m_zip);
        QCOMPARE(l.names.size(), 3);
        QCOMPARE(QSet<QString>(l.names.cbegin(), l.names.cend()).size(), 3);
        QString out;
        const int unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), m_zip}, &out);
        if (unzip != -2)
            QVERIFY2(unzip == 0, qPrintable(out));
    }

    // Default comparison: the second run finds all three entries up to date, processed 3 and
    // copied 0, and reports a.txt in quotes as up to date.
    void modeOneSkipsUpToDateEntries()
    {
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(rec.run.filesCopied, 3);
        }
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, 0);
            QCOMPARE(rec.run.filesProcessed, 3);
            QVERIFY(run.hasLine(ReportLineKind::UpToDate, QStringLiteral("\"a.txt@Sauvegarde.zip\"")));
        }
        // A changed file goes in again, the others stay up to date.
        writeFile(m_src + QStringLiteral("/a.txt"), "alpha, changed");
        // The time is put 10 seconds ahead of now, so the file is plainly newer than its entry
        // even past the 2-second step of entry times.
        setMtime(m_src + QStringLiteral("/a.txt"), QDateTime::currentSecsSinceEpoch() + 10);
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(rec.run.filesCopied, 1);
        }
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt")), QByteArray("alpha, changed"));
        QCOMPARE(listArchive(m_zip).names.size(), 3);
    }

    // Same size, same time, other content: mode 1 keeps the entry, mode 2 sees the change. A
    // large entry is compared with the analysis window.
    void sameSizeOtherContent_data()
    {
        QTest::addColumn<bool>("compareContents");
        QTest::addColumn<bool>("protect");
        QTest::addColumn<bool>("aes");
        QTest::addColumn<int>("copied");
        QTest::newRow("mode 1") << false << false << false << 0;
        QTest::newRow("mode 2") << true << false << false << 1;
        QTest::newRow("mode 2, protected") << true << true << false << 1;
        QTest::newRow("mode 2, protected with AES-256") << true << true << true << 1;
    }

    // A 1200 KiB random file joins the three fixture files, so the first run copies 4; after each
    // write its time is set back to the same second, so only its contents can differ.
    void sameSizeOtherContent()
    {
        QFETCH(bool, compareContents);
        QFETCH(bool, protect);
        QFETCH(bool, aes);
        QFETCH(int, copied);
        const QString big = m_src + QStringLiteral("/big.bin");
        QByteArray data = randomBytes(1200 * 1024);
        writeFile(big, data);
        const qint64 when = 1700000000;
        setMtime(big, when);
        TestUi ui;
        const auto makeJob = [&] {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.compareContents = compareContents;
            rec.options.zip.protect = protect;
            rec.options.zip.password = QStringLiteral("s3cret");
            rec.options.zip.aes = aes;
            // The copy window is turned on for these jobs.
            rec.options.internal.display.copyWindow = true;
            return rec;
        };
        {
            TDuvarelRec rec = makeJob();
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(rec.run.filesCopied, 4);
        }
        {
            // Unchanged: up to date in both modes (mode 2 reads the entries back, with the
            // password when the archive is protected).
            TDuvarelRec rec = makeJob();
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(rec.run.filesCopied, 0);
        }
        if (compareContents) {
            // TestUi is shared by the runs, so this list covers both: the first run had no entry
            // to compare, and in the second only big.bin went through the analysis window. Its
            // progress came in steps of 5 up to 100.
            QCOMPARE(ui.analysed, QStringList{QStringLiteral("big.bin")});
            QVERIFY(ui.analysisPercents.contains(100));
            for (int p : std::as_const(ui.analysisPercents))
                QCOMPARE(p % 5, 0);
        }
        // One byte flipped at offset 100 keeps the size, and the time is set back to the same
        // second, so only a comparison of contents can see the change.
        data[100] = static_cast<char>(data[100] ^ 0x55);
        writeFile(big, data);
        setMtime(big, when);
        {
            TDuvarelRec rec = makeJob();
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(rec.run.filesCopied, copied);
        }
        const QString pw = protect ? QStringLiteral("s3cret") : QString();
        // The entry equals the new data exactly when the file went in again; mode 1 keeps the old
        // bytes.
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/big.bin"), pw) == data, copied == 1);
        // When protected, the rewritten entry carries the job's cipher: AES-256 or the traditional
        // one.
        if (protect)
            QCOMPARE(encryptionMethods(m_zip).value(QStringLiteral("Docs/big.bin")),
                     aes ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE);
    }

    void destMustExistSkipsNewFiles()
    {
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
        }
        writeFile(m_src + QStringLiteral("/new.txt"), "new");
        writeFile(m_src + QStringLiteral("/a.txt"), "alpha 2");
        setMtime(m_src + QStringLiteral("/a.txt"), QDateTime::currentSecsSinceEpoch() + 10);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        // Only files that already have an entry are taken: new.txt is not added while the changed
        // a.txt replaces its entry, so 1 file is copied.
        rec.destMustExist = true;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(rec.run.filesCopied, 1);
        const Listed l = listArchive(m_zip);
        QVERIFY(!l.names.contains(QStringLiteral("Docs/new.txt")));
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt")), QByteArray("alpha 2"));
    }

    // --- mirror ------------------------------------------------------------------------------

    void mirrorRemovesObsoleteEntries()
    {
        // Three runs: a backup of Docs, one of a second root named Misc into the same archive,
        // then a mirror of Docs after sub/b.txt was deleted.
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
        }
        // An entry of another source root stays.
        const QString other = m_tmp->filePath(QStringLiteral("other/Misc"));
        writeFile(other + QStringLiteral("/m.txt"), "misc");
        {
            TDuvarelRec rec = makeRec(other, m_dst);
            Run run;
            runCopy(rec, ui, run);
        }
        QVERIFY(QFile::remove(m_src + QStringLiteral("/sub/b.txt")));
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = CopyMethod::Mirror;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        // The Obsolete line ends with the French text of a removed entry; Misc/m.txt stays since
        // it belongs to another root.
        QVERIFY(run.hasLine(ReportLineKind::Obsolete,
                            QStringLiteral("sub/b.txt\" a été supprimé car il était obsolète.")));
        QStringList names = listArchive(m_zip).names;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Docs/a.txt"), QString::fromUtf8("Docs/sub/été.txt"),
                                     QStringLiteral("Misc/m.txt")}));
        QString out;
        const int unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), m_zip}, &out);
        if (unzip != -2)
            QVERIFY2(unzip == 0, qPrintable(out));
    }

    // A source emptied (an unplugged disc looks the same) would empty the archive of a mirror:
    // the removal is asked first, and refused (or unanswered, as in an unattended run) it removes
    // nothing and the run ends with an error.
    void mirrorOfEmptiedSourceAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("answered no") << false;
        QTest::newRow("answered yes") << true;
    }

    // boxAnswer answers the single question; the text counts 3 of 3 because every entry of the
    // Docs root would go.
    void mirrorOfEmptiedSourceAsksFirst()
    {
        QFETCH(bool, yes);
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        // The folder is emptied by removing it and making it again, so the root itself still
        // exists.
        QVERIFY(QDir(m_src).removeRecursively());
        QVERIFY(QDir().mkpath(m_src));
        ui.boxAnswer = yes ? MsgAnswer::Yes : MsgAnswer::No;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = CopyMethod::Mirror;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(ui.boxTexts.size(), 1);
        QVERIFY2(ui.boxTexts.first().startsWith(
                     QStringLiteral("La copie miroir va supprimer 3 des 3 fichiers de la sauvegarde de")),
                 qPrintable(ui.boxTexts.first()));
        QCOMPARE(listArchive(m_zip).names.size(), yes ? 0 : 3);
        // Refused: nothing removed, FatalError and an Error line; accepted: all 3 entries removed
        // and the run succeeds.
        QCOMPARE(run.code, yes ? CopyRunState::Succeeded : CopyRunState::FatalError);
        if (!yes)
            QVERIFY(run.hasLine(ReportLineKind::Error,
                                QStringLiteral("La copie miroir n'a supprimé aucun fichier")));
    }

    // --- names as bytes --------------------------------------------------------------------------

    // Entries are named with the bytes of the file names: UTF-8 names with the UTF-8 flag, any
    // other name as its raw bytes without the flag. The next run finds every entry again (up to
    // date), and a mirror run keeps them.
    void rawNamesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("latin-1 bytes") << QByteArray("caf\xe9 \xff.txt");
        QTest::newRow("folder not utf-8") << QByteArray("d\xe9j\xe0/x.txt");
        // 251 bytes of one value plus the four of ".txt" make 255.
        QTest::newRow("255 bytes") << QByteArray(251, '\xe9') + ".txt";
        QTest::newRow("line feed") << QByteArray("two\nlines.txt");
    }

    void rawNamesRoundTrip()
    {
        QFETCH(QByteArray, name);
        const QByteArray src = QFile::encodeName(m_src);
        // The content holds the raw name, so a mix-up between entries would show in the data.
        const QByteArray content = "the content of " + name;
        writeRawFile(src + '/' + name, content);
        // The expected entry name, decoded the same way the engine's platform layer decodes file
        // names.
        const QString entry = sv::platform::decodeFileName("Docs/" + name);

        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, 4);
        }
        QCOMPARE(entryData(m_zip, entry), content);
        bool seen = false;
        for (const CentralEntry &e : centralDirectory(m_zip)) {
            // The flag says UTF-8: never on raw bytes, always on a UTF-8 name beyond ASCII.
            const bool utf8 = QUtf8StringView(e.name).isValidUtf8();
            // Pure ASCII names that are valid UTF-8 go unchecked; every other entry must carry the
            // flag exactly when its name is valid UTF-8.
            const bool ascii = std::all_of(e.name.cbegin(), e.name.cend(), [](char c) { return c > 0; });
            if (!utf8 || !ascii)
                QVERIFY2(bool(e.flags & 0x800) == utf8, e.name.constData());
            seen = seen || e.name == "Docs/" + name;
        }
        // Some central entry must hold exactly "Docs/" followed by the file's own bytes, not a
        // re-encoded form.
        QVERIFY2(seen, "the entry holds the name's own bytes");
        QString out;
        const int unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), m_zip}, &out);
        if (unzip != -2)
            QVERIFY2(unzip == 0, qPrintable(out));

        // Both methods must find the entry under its raw name: 0 copied, 4 processed, and since an
        // empty part matches any Obsolete line, none was written.
        for (const CopyMethod method : {CopyMethod::Standard, CopyMethod::Mirror}) {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.method = method;
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, 0);
            QCOMPARE(rec.run.filesProcessed, 4);
            QVERIFY(!run.hasLine(ReportLineKind::Obsolete, QString()));
        }
        QCOMPARE(listArchive(m_zip).names.size(), 4);
        QCOMPARE(entryData(m_zip, entry), content);
    }

    // Two names that libzip compares as equal: "\x82" is "é" in CP437, the code page of names
    // without the UTF-8 flag. Neither file may take the other's entry: each is either in the
    // archive with its own content, or an error of the run.
    void namesLibzipConfusesNeverReplaceEachOther()
    {
        // Three fixture files plus these 2 make 5, each counted either as copied or as an error.
        const QByteArray src = QFile::encodeName(m_src);
        writeRawFile(src + "/\x82.txt", "raw name");
        writeRawFile(src + "/\xc3\xa9.txt", "utf-8 name");
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(rec.run.filesCopied + rec.run.errors, 5);
        // As many entries as copies, so no failed file left an entry behind.
        QCOMPARE(listArchive(m_zip).names.size(), rec.run.filesCopied);
        const QByteArray raw = entryData(m_zip, sv::platform::decodeFileName("Docs/\x82.txt"));
        const QByteArray utf8 = entryData(m_zip, QString::fromUtf8("Docs/é.txt"));
        QVERIFY2(raw == "raw name" || raw.startsWith("<unreadable"), raw.constData());
        QVERIFY2(utf8 == "utf-8 name" || utf8.startsWith("<unreadable"), utf8.constData());
    }

    // Archives made elsewhere: a name without the UTF-8 flag made on Windows is cp1252, one made
    // on Unix is raw bytes; each is found again under the name of its file.
    void namesOfOtherMakersFound_data()
    {
        QTest::addColumn<QByteArray>("entryBytes");
        QTest::addColumn<int>("system");
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::newRow("windows, cp1252") << QByteArray("Docs/sub/\xe9t\xe9.txt") << int(ZIP_OPSYS_DOS)
                                         << QByteArray("sub/\xc3\xa9t\xc3\xa9.txt");
        QTest::newRow("unix, raw bytes")
            << QByteArray("Docs/caf\xe9.txt") << int(ZIP_OPSYS_UNIX) << QByteArray("caf\xe9.txt");
    }

    // The archive is made here with raw libzip as another program would make it: one entry holding
    // "charlie", named with the row's bytes and no UTF-8 flag, with the row's system in its
    // external attributes and an even-second time.
    void namesOfOtherMakersFound()
    {
        QFETCH(QByteArray, entryBytes);
        QFETCH(int, system);
        QFETCH(QByteArray, fileBytes);
        const QByteArray file = QFile::encodeName(m_src) + '/' + fileBytes;
        writeRawFile(file, "charlie");
        const qint64 when = 1600000000; // an even second: the DOS time keeps it
        // Access and modification times both set to when, with no nanoseconds.
        struct timespec times[2] = {{when, 0}, {when, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);

        QVERIFY(QDir().mkpath(m_dst));
        int code = 0;
        // ZIP_TRUNCATE starts a new archive even if m_zip already exists.
        zip_t *za = zip_open(QFile::encodeName(m_zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        QVERIFY(za);
        zip_source_t *data = zip_source_buffer(za, "charlie", 7, 0);
        // ZIP_FL_ENC_CP437 declares the name as CP437, so it is stored without the UTF-8 flag, as
        // the check of made confirms below.
        const zip_int64_t index = zip_file_add(za, entryBytes.constData(), data, ZIP_FL_ENC_CP437);
        QVERIFY(index >= 0);
        // Only the system byte is set; the attributes are 0.
        QCOMPARE(zip_file_set_external_attributes(za, zip_uint64_t(index), 0, zip_uint8_t(system), 0), 0);
        QCOMPARE(zip_file_set_mtime(za, zip_uint64_t(index), time_t(when), 0), 0);
        QCOMPARE(zip_close(za), 0);
        const QList<CentralEntry> made = centralDirectory(m_zip);
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().flags & 0x800, 0);
        QCOMPARE(made.first().system, quint8(system));

        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        // The fixture's other files are new; the entry's file is found up to date, under its name.
        const bool extra = !fileBytes.startsWith("sub/");
        // In the windows row the file is the fixture's sub/été.txt, rewritten with the same
        // content, so only a.txt and b.txt are copied and the archive ends with 3 entries; the
        // unix row adds a new file, giving 3 copied and 4 entries.
        QCOMPARE(rec.run.filesCopied, extra ? 3 : 2);
        // The report shows the file's display name; only its last component and the archive name
        // are looked for.
        const QString shown = sv::platform::displayFileName(sv::platform::decodeFileName(fileBytes));
        QVERIFY(run.hasLine(ReportLineKind::UpToDate,
                            shown.section(QLatin1Char('/'), -1) + QStringLiteral("@Sauvegarde.zip")));
        QCOMPARE(listArchive(m_zip).names.size(), extra ? 4 : 3);
    }

    // Two roots of the same name share their entries' first component: neither clean-up removes
    // what the other one holds.
    void mirrorWithTwoRootsOfOneName()
    {
        // A second root also named Docs, so both roots' files go under the entry prefix "Docs/".
        const QString second = m_tmp->filePath(QStringLiteral("elsewhere/Docs"));
        writeFile(second + QStringLiteral("/z.txt"), "zulu");
        TestUi ui;
        const auto job = [&] {
            // Both roots are given in one job, joined with '|'.
            TDuvarelRec rec = makeRec(m_src + QLatin1Char('|') + second, m_dst);
            rec.method = CopyMethod::Mirror;
            return rec;
        };
        for (int i = 0; i < 2; ++i) {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            // Neither run reports an obsolete entry, though each root's clean-up meets entries
            // written for the other.
            QVERIFY(!run.hasLine(ReportLineKind::Obsolete, QStringLiteral("obsolète")));
        }
        QStringList names = listArchive(m_zip).names;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Docs/a.txt"), QStringLiteral("Docs/sub/b.txt"),
                                     QString::fromUtf8("Docs/sub/été.txt"), QStringLiteral("Docs/z.txt")}));
        QVERIFY(QFile::remove(second + QStringLiteral("/z.txt")));
        TDuvarelRec rec = job();
        Run run;
        runCopy(rec, ui, run);
        // Removing z.txt from its root does remove its entry, leaving 3.
        QVERIFY(!listArchive(m_zip).names.contains(QStringLiteral("Docs/z.txt")));
        QCOMPARE(listArchive(m_zip).names.size(), 3);
    }

    // --- an unreadable archive ---------------------------------------------------------------

    void corruptArchive_data()
    {
        QTest::addColumn<bool>("autoRegenerate");
        QTest::addColumn<int>("answer"); // MsgAnswer
        QTest::addColumn<bool>("regenerated");
        QTest::newRow("AutoRegenerate") << true << int(MsgAnswer::Cancel) << true;
        QTest::newRow("asked, OK") << false << int(MsgAnswer::Ok) << true;
        QTest::newRow("asked, Cancel") << false << int(MsgAnswer::Cancel) << false;
    }

    void corruptArchive()
    {
        QFETCH(bool, autoRegenerate);
        QFETCH(int, answer);
        QFETCH(bool, regenerated);
        // The junk begins with a ZIP local header signature followed by text and 3000 random
        // bytes, so it looks like an archive but cannot be read as one.
        const QByteArray junk = "PK\x03\x04 this is not an archive at all" + randomBytes(3000);
        writeFile(m_zip, junk);
        TestUi ui;
        ui.boxAnswer = MsgAnswer(answer);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.errors.autoRegenerate = autoRegenerate;
        Run run;
        runCopy(rec, ui, run);
        // With autoRegenerate no question is asked; otherwise exactly one box with the
        // invalid-archive warning, and Cancel leaves the junk byte for byte and ends with
        // ZipOpenFailed.
        QCOMPARE(ui.boxTexts.size(), autoRegenerate ? 0 : 1);
        if (!autoRegenerate)
            QCOMPARE(ui.boxTexts.constFirst(), kZipInvalidArchiveWarning);
        if (regenerated) {
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(listArchive(m_zip).names.size(), 3);
        } else {
            QCOMPARE(run.code, CopyRunState::ZipOpenFailed);
            QFile f(m_zip);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), junk);
        }
    }

    // --- saves that fail ---------------------------------------------------------------------

    void fullTargetKeepsPreviousArchive()
    {
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
        }
        // Digest of the first archive, which the failed run must leave unchanged.
        const QByteArray before = digestOf(m_zip);
        writeFile(m_src + QStringLiteral("/big.bin"), randomBytes(2 * 1024 * 1024));
        writeFile(m_src + QStringLiteral("/move.txt"), "to move");

        // A file-size limit below the new archive's size: the write fails as on a full target
        // (EFBIG, which a FAT target gives past 4 GiB).
        struct rlimit old;
        // The old limit is kept to be put back right after the run.
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Past RLIMIT_FSIZE the process gets SIGXFSZ, which by default ends it; with the signal
        // ignored the write fails with EFBIG instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // 512 KiB: the first archive is below it, the new one with 2 MiB of random data is not.
        small.rlim_cur = 512 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.deleteSources = true;
        Run run;
        runCopy(rec, ui, run);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        // Exactly one box, the disk-full message, and the same text in an Error report line.
        QCOMPARE(ui.boxTexts, QStringList{kZipDiskFullMessage});
        QVERIFY(run.code != CopyRunState::Succeeded);
        QCOMPARE(digestOf(m_zip), before);
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
        // Moved sources stay where they are when the archive was not saved.
        QVERIFY(QFileInfo::exists(m_src + QStringLiteral("/move.txt")));
        QVERIFY(run.hasLine(ReportLineKind::Error, kZipDiskFullMessage));
    }

    void cancelledSaveKeepsPreviousArchive()
    {
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            Run run;
            runCopy(rec, ui, run);
        }
        const QByteArray before = digestOf(m_zip);
        writeFile(m_src + QStringLiteral("/big.bin"), randomBytes(3 * 1024 * 1024));
        // Every save window of this test is a CancellingSaveWindow; cleanup clears the factory.
        ZipSaveWindow::setFactory([](TCopyRun *run) { return std::make_unique<CancellingSaveWindow>(run); });
        CancellingSaveWindow::cancelAt = 20;
        CancellingSaveWindow::calls = 0;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        // force makes every file go in again, so the save has the whole archive to write.
        rec.force = true;
        Run run;
        runCopy(rec, ui, run);
        QVERIFY(CancellingSaveWindow::calls > 0);
        QCOMPARE(run.code, CopyRunState::Cancelled);
        QCOMPARE(digestOf(m_zip), before);
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
        // The copy window's buttons were handed back.
        QVERIFY(!ui.window.buttons.isEmpty());
        QCOMPARE(ui.window.buttons.constLast(), true);
    }

    // --- files that cannot be read -----------------------------------------------------------

    void unreadableFileAtAdd()
    {
        // ZipOps used on its own: open, announce the root, then add a file that does not exist.
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        ZipOps ops(rec, ui);
        QCOMPARE(ops.open(rec), QString());
        ops.announceSource(m_src);
        TCopyFileProc state;
        QVERIFY(!ops.addFile(m_src + QStringLiteral("/missing.txt"), state));
        QVERIFY(state.error);
        QCOMPARE(state.errorCode, ENOENT);
        // The target is named file@archive as in report lines, and the single warning shows the
        // file's name in quotes.
        QCOMPARE(state.target, QStringLiteral("missing.txt@Sauvegarde.zip"));
        QVERIFY(state.message.startsWith(kZipSourceOpenMessage));
        QCOMPARE(ui.window.warnings.size(), 1);
        QVERIFY(ui.window.warnings.constFirst().contains(QStringLiteral("\"missing.txt\"")));
        // close succeeds, and with no entry added no archive is written.
        QVERIFY(ops.close());
        QVERIFY(!QFileInfo::exists(m_zip));
    }

    // A file that vanishes between its add and the save is left out; the rest is saved, the file
    // counts as an error and, for a move, its source is not on the deletion list.
    void fileVanishedBeforeSave()
    {
        // No engine here, so the test keeps the run's counters as the engine would: one copied
        // file and one pending deletion per add.
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        Run run;
        ZipOps ops(rec, ui, &run.sink);
        QCOMPARE(ops.open(rec), QString());
        ops.announceSource(m_src);
        const QString a = m_src + QStringLiteral("/a.txt");
        const QString b = m_src + QStringLiteral("/sub/b.txt");
        for (const QString &f : {a, b}) {
            TCopyFileProc state;
            QVERIFY(ops.addFile(f, state));
            ++rec.run.filesCopied;
            rec.run.pendingDeletions << f;
        }
        QVERIFY(QFile::remove(b));
        // close corrects them: b.txt is left out of the archive and of pendingDeletions, copied
        // goes from 2 to 1 and errors to 1.
        QVERIFY(ops.close());
        QCOMPARE(listArchive(m_zip).names, QStringList{QStringLiteral("Docs/a.txt")});
        QCOMPARE(rec.run.filesCopied, 1);
        QCOMPARE(rec.run.errors, 1);
        QCOMPARE(rec.run.pendingDeletions, QStringList{a});
        QVERIFY(run.hasLine(ReportLineKind::Error, QStringLiteral("b.txt\" n'a pu être ajouté")));
    }

    // A file that grows between its add and the save beyond what the save reads whole: the save
    // fails on it once, the file is queued again as it now is, and the archive holds its present
    // content.
    void fileGrownBeyondPoolBeforeSave()
    {
        // grown.bin is added while small, then replaced by a sparse file past kWholeFileLimit
        // before close.
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        Run run;
        ZipOps ops(rec, ui, &run.sink);
        QCOMPARE(ops.open(rec), QString());
        ops.announceSource(m_src);
        const QString grown = m_src + QStringLiteral("/sub/grown.bin");
        writeFile(grown, "small for now");
        for (const QString &f : {m_src + QStringLiteral("/a.txt"), grown}) {
            TCopyFileProc state;
            QVERIFY(ops.addFile(f, state));
            ++rec.run.filesCopied;
        }
        writePoolFiles(QFile::encodeName(m_src), {PoolFile{"sub/grown.bin", {}, true}});
        QVERIFY(ops.close());
        QCOMPARE(rec.run.errors, 0);
        QCOMPARE(rec.run.filesCopied, 2);
        // Entries are named Docs/..., so the files are looked up under m_root; no method is
        // checked and there is no password.
        checkEntries(m_zip, QFile::encodeName(m_root),
                     {PoolFile{"Docs/a.txt", {}}, PoolFile{"Docs/sub/grown.bin", {}}}, {});
    }

    // --- the other ways of building the archive ----------------------------------------------

    void workingFolderMode()
    {
        // The archive is built in the working folder and ends at m_zip, leaving work without
        // files.
        const QString work = m_tmp->filePath(QStringLiteral("work"));
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.zip.inPlace = false;
        rec.options.zip.workFolder = work + QLatin1Char('/');
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(listArchive(m_zip).names.size(), 3);
        QCOMPARE(filesIn(work), QStringList());
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
        QCOMPARE(rec.options.zip.finalArchivePath, m_zip);
    }

    // Compression while files are copied; progress arrives in multiples of 5 up to 100.
    void realTimeCompression()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.zip.realTime = true;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(rec.run.filesCopied, 3);
        QCOMPARE(listArchive(m_zip).names.size(), 3);
        QVERIFY(ui.window.archivePercents.contains(100));
        for (int p : std::as_const(ui.window.archivePercents))
            QCOMPARE(p % 5, 0);
    }

    // Sources are deleted only after the archive is saved, and the entry still holds the content.
    void moveDeletesSourcesAfterSave()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.deleteSources = true;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QVERIFY(!QFileInfo::exists(m_src + QStringLiteral("/a.txt")));
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt")), QByteArray("alpha"));
    }

    void protectedArchiveOpensWithPassword()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.zip.protect = true;
        rec.options.zip.password = QStringLiteral("mot2passe");
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QVERIFY(listArchive(m_zip).infos.value(QStringLiteral("Docs/a.txt")).encrypted);
        // A wrong password reads either other bytes or a marker, never the content.
        QVERIFY(entryData(m_zip, QStringLiteral("Docs/a.txt"), "wrong") != QByteArray("alpha"));
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt"), "mot2passe"), QByteArray("alpha"));

        QString out;
        int rc =
            runTool(QStringLiteral("unzip"),
                    {QStringLiteral("-P"), QStringLiteral("mot2passe"), QStringLiteral("-t"), m_zip}, &out);
        if (rc == -2)
            QSKIP("unzip is not installed");
        QVERIFY2(rc == 0, qPrintable(out));
        // The same tool with another password must fail.
        rc = runTool(QStringLiteral("unzip"),
                     {QStringLiteral("-P"), QStringLiteral("autre"), QStringLiteral("-t"), m_zip}, &out);
        QVERIFY(rc != 0);
        rc = runTool(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile\n"
                                     "z = zipfile.ZipFile(sys.argv[1])\n"
                                     "assert z.read('Docs/a.txt', pwd=b'mot2passe') == b'alpha'\n"),
                      m_zip},
                     &out);
        if (rc != -2)
            QVERIFY2(rc == 0, qPrintable(out));
    }

    // AES-256 archives, however they are built: every entry carries the cipher, the password
    // opens it for libzip and for 7-Zip, and nothing opens it without. A second run replaces one
    // entry and leaves the others readable with their cipher.
    void aesArchive_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("realTime");
        QTest::newRow("in place") << true << false;
        QTest::newRow("working folder") << false << false;
        QTest::newRow("real-time compression") << true << true;
    }
    // Two runs of one job, then checks with libzip and 7-Zip; the real-time row is also built in
    // place.
    void aesArchive()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, realTime);
        const QString work = m_tmp->filePath(QStringLiteral("work"));
        const QString password = QString::fromUtf8("clé AES");
        // A second name for the same password, used in the reads.
        const QString &pw = password;
        TestUi ui;
        const auto job = [&] {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.zip.protect = true;
            rec.options.zip.password = password;
            rec.options.zip.aes = true;
            rec.options.zip.inPlace = inPlace;
            rec.options.zip.workFolder = work + QLatin1Char('/');
            rec.options.zip.realTime = realTime;
            return rec;
        };
        // One method per entry libzip can list; the count must match and every method must be
        // AES-256.
        const auto checkAllAes = [&](int entries) {
            const QHash<QString, int> methods = encryptionMethods(m_zip);
            QCOMPARE(methods.size(), entries);
            for (auto it = methods.cbegin(); it != methods.cend(); ++it)
                QVERIFY2(it.value() == ZIP_EM_AES_256, qPrintable(it.key()));
        };
        {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, 3);
        }
        checkAllAes(3);
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt"), pw), QByteArray("alpha"));
        // Another password and no password both fail to read the entry.
        QVERIFY(entryData(m_zip, QStringLiteral("Docs/a.txt"), "autre").startsWith("<unreadable"));
        QVERIFY(entryData(m_zip, QStringLiteral("Docs/a.txt")).startsWith("<unreadable"));

        // The entries of another run: one file changed, a new one.
        writeFile(m_src + QStringLiteral("/a.txt"), "alpha, changed");
        setMtime(m_src + QStringLiteral("/a.txt"), QDateTime::currentSecsSinceEpoch() + 10);
        writeFile(m_src + QStringLiteral("/d.txt"), "delta");
        {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            // The working folder's archive is built anew by every run.
            QCOMPARE(rec.run.filesCopied, inPlace ? 2 : 4);
        }
        checkAllAes(4);
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt"), pw), QByteArray("alpha, changed"));
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/sub/b.txt"), pw), QByteArray("bravo bravo"));
        QCOMPARE(entryData(m_zip, QString::fromUtf8("Docs/sub/été.txt"), pw), QByteArray("charlie"));
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/d.txt"), pw), QByteArray("delta"));
        {
            ZipArchive zip;
            QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::ReadOnly), QString());
            // checkPassword accepts the job's password and reports ZIP_ER_WRONGPASSWD through code
            // for another one.
            QVERIFY(zip.checkPassword(pw));
            int code = 0;
            QVERIFY(!zip.checkPassword("autre", &code));
            QCOMPARE(code, ZIP_ER_WRONGPASSWD);
        }

        // What another tool makes of it: 7-Zip reads it with the password only.
        const QString out7 = m_tmp->filePath(QStringLiteral("7z"));
        QString out;
        int rc = runTool(QStringLiteral("7z"),
                         {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p") + password,
                          QStringLiteral("-o") + out7, m_zip},
                         &out);
        if (rc == -2)
            QSKIP("7z is missing (Debian package p7zip-full): the archive was not checked with 7-Zip");
        QVERIFY2(rc == 0, qPrintable(out));
        QCOMPARE(bytesOf(out7 + QStringLiteral("/Docs/a.txt")), QByteArray("alpha, changed"));
        QCOMPARE(bytesOf(out7 + QString::fromUtf8("/Docs/sub/été.txt")), QByteArray("charlie"));
        // Three refusals: a wrong password, an empty one and none at all; runTool closes stdin, so
        // none of them waits for input.
        for (const QStringList &refused :
             {QStringList{QStringLiteral("-pautre")}, QStringList{QStringLiteral("-p")}, QStringList{}}) {
            const QString folder = m_tmp->filePath(QStringLiteral("7z-refused"));
            QDir(folder).removeRecursively();
            rc = runTool(QStringLiteral("7z"),
                         QStringList{QStringLiteral("x"), QStringLiteral("-y")} + refused +
                             QStringList{QStringLiteral("-o") + folder, m_zip},
                         &out);
            QVERIFY2(rc != 0, qPrintable(refused.join(QLatin1Char(' ')) + QLatin1Char('\n') + out));
            // Whatever 7-Zip left behind holds none of the files' content.
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QByteArray data = bytesOf(it.next());
                QVERIFY2(!data.contains("alpha") && !data.contains("charlie"), qPrintable(it.filePath()));
            }
        }
    }

    // A job switched to AES-256 gets its whole archive so at its next run, though no file changed:
    // the entries earlier runs left with the traditional cipher or in the clear are encrypted anew
    // with the job's password. One this password cannot read stays as it is, and the run goes on.
    void switchToAesEncryptsOlderEntries_data()
    {
        QTest::addColumn<bool>("protectedBefore");
        QTest::addColumn<QString>("passwordBefore");
        QTest::addColumn<int>("methodAfter");
        QTest::newRow("traditional, same password") << true << QString::fromUtf8("clé") << ZIP_EM_AES_256;
        QTest::newRow("not protected") << false << QString() << ZIP_EM_AES_256;
        QTest::newRow("traditional, another password")
            << true << QStringLiteral("ancien") << ZIP_EM_TRAD_PKWARE;
    }
    // Rows: the first run used the traditional cipher with the same password, no protection, or
    // the traditional cipher with another password; methodAfter is what every entry must carry
    // after the AES run.
    void switchToAesEncryptsOlderEntries()
    {
        QFETCH(bool, protectedBefore);
        QFETCH(QString, passwordBefore);
        QFETCH(int, methodAfter);
        const QString password = QString::fromUtf8("clé");
        TestUi ui;
        {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.zip.protect = protectedBefore;
            rec.options.zip.password = passwordBefore;
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.zip.protect = true;
        rec.options.zip.password = password;
        rec.options.zip.aes = true;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        // No file changed, so nothing counts as copied, yet the entries the job's password can
        // read are rewritten with AES-256.
        QCOMPARE(rec.run.filesCopied, 0);
        const QHash<QString, int> methods = encryptionMethods(m_zip);
        QCOMPARE(methods.size(), 3);
        for (auto it = methods.cbegin(); it != methods.cend(); ++it)
            QVERIFY2(it.value() == methodAfter, qPrintable(it.key()));
        // Entries are read with the password their cipher now needs: the new one after the switch,
        // the old one where the entry stayed.
        const QString reading = methodAfter == ZIP_EM_AES_256 ? password : passwordBefore;
        QCOMPARE(entryData(m_zip, QStringLiteral("Docs/a.txt"), reading), QByteArray("alpha"));
        QCOMPARE(entryData(m_zip, QString::fromUtf8("Docs/sub/été.txt"), reading), QByteArray("charlie"));
        if (methodAfter == ZIP_EM_AES_256) {
            QString out;
            const int rc = runTool(QStringLiteral("7z"),
                                   {QStringLiteral("t"), QStringLiteral("-p") + password, m_zip}, &out);
            if (rc != -2)
                QVERIFY2(rc == 0, qPrintable(out));
        }
    }

    // The password check reads an entry to its end: an archive whose password changed between
    // runs (entries of both passwords, of both ciphers) accepts either, and nothing else.
    void passwordCheckOfMixedArchive()
    {
        // Two entries in one archive with different passwords and ciphers, made directly with
        // ZipArchive.
        const QString path = m_tmp->filePath(QStringLiteral("mixed.zip"));
        {
            ZipArchive zip;
            QCOMPARE(zip.open(path, ZipArchive::OpenMode::Truncate), QString());
            QString error;
            QVERIFY(zip.addFile(QStringLiteral("old.txt"), m_src + QStringLiteral("/a.txt"), false,
                                {QString::fromUtf8("ancien é"), ZipArchive::Cipher::Traditional},
                                &error) >= 0);
            QVERIFY(zip.addFile(QStringLiteral("new.txt"), m_src + QStringLiteral("/sub/b.txt"), false,
                                {QString::fromUtf8("nouveau é"), ZipArchive::Cipher::Aes256}, &error) >= 0);
            QVERIFY(zip.save().ok);
        }
        ZipArchive zip;
        QCOMPARE(zip.open(path, ZipArchive::OpenMode::ReadOnly), QString());
        QVERIFY(zip.checkPassword(QString::fromUtf8("ancien é")));
        QVERIFY(zip.checkPassword(QString::fromUtf8("nouveau é")));
        int code = 0;
        // A near miss, an empty password and another one are each refused with a non-zero code.
        for (const QString &wrong : {QStringLiteral("ancien e"), QStringLiteral(""), QStringLiteral("x")}) {
            QVERIFY(!zip.checkPassword(wrong, &code));
            QVERIFY(code != 0);
        }
        QCOMPARE(entryData(path, QStringLiteral("old.txt"), QString::fromUtf8("ancien é")),
                 QByteArray("alpha"));
        QCOMPARE(entryData(path, QStringLiteral("new.txt"), QString::fromUtf8("nouveau é")),
                 QByteArray("bravo bravo"));
    }

    // Where libzip cannot write AES-256, an AES job stops before it touches anything: no entry is
    // ever written with the traditional cipher, or in the clear, in its place.
    void aesUnavailableStopsTheRun()
    {
        // First comes an archive with the traditional cipher, which the AES run must not change.
        TestUi ui;
        const auto job = [&](bool aes) {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.zip.protect = true;
            rec.options.zip.password = QStringLiteral("s3cret");
            rec.options.zip.aes = aes;
            return rec;
        };
        {
            TDuvarelRec rec = job(false);
            Run run;
            runCopy(rec, ui, run);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        const QByteArray before = bytesOf(m_zip);
        writeFile(m_src + QStringLiteral("/d.txt"), "delta");

        // The override makes AES unavailable; it is cleared right after the run, before the
        // checks, since a failing check returns from the test and would leave it set for the next
        // one.
        ZipArchive::overrideAesAvailable(false);
        TDuvarelRec rec = job(true);
        Run run;
        runCopy(rec, ui, run);
        ZipArchive::overrideAesAvailable(std::nullopt);
        QCOMPARE(run.code, CopyRunState::ZipOpenFailed);
        QVERIFY(run.hasLine(ReportLineKind::Error, kAesUnavailable));
        QCOMPARE(bytesOf(m_zip), before);
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});

        // The archive class refuses such an entry on its own too.
        ZipArchive::overrideAesAvailable(false);
        ZipArchive zip;
        QCOMPARE(zip.open(m_tmp->filePath(QStringLiteral("other.zip")), ZipArchive::OpenMode::Truncate),
                 QString());
        QString error;
        const qint64 index = zip.addFile(QStringLiteral("a.txt"), m_src + QStringLiteral("/a.txt"), false,
                                         {"s3cret", ZipArchive::Cipher::Aes256}, &error);
        // Cleared before the checks, for the same reason.
        ZipArchive::overrideAesAvailable(std::nullopt);
        QCOMPARE(index, -1);
        QCOMPARE(error, kAesUnavailable);
    }

    // An encrypting job: the archive is decrypted when the run opens it and encrypted again
    // however the run ends.
    void encryptedArchive()
    {
        // One cipher object for all three parts, so its counters add up across them.
        TestUi ui;
        ShiftCipher cipher;
        const auto job = [&] {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.encrypt.use = true;
            return rec;
        };
        {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run, &cipher);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        // One run gives one encryption, and the result no longer opens as a ZIP.
        QCOMPARE(cipher.encrypts, 1);
        QVERIFY(!listArchive(m_zip).error.isEmpty()); // not a ZIP on disk
        const QByteArray encrypted = digestOf(m_zip);
        {
            TDuvarelRec rec = job();
            // ZipOps opened directly: open decrypts once and the entry is found; after a cancel,
            // close returns false yet encrypts again, and the shift is deterministic, so the
            // digest matches the earlier one.
            rec.run.cancelRequested = false;
            Run run;
            ZipOps ops(rec, ui, &run.sink, &cipher);
            QCOMPARE(ops.open(rec), QString());
            QCOMPARE(cipher.decrypts, 1);
            QCOMPARE(ops.entryIndex(QStringLiteral("Docs/a.txt")) >= 0, true);
            rec.run.cancelRequested = true;
            QVERIFY(!ops.close());
        }
        QCOMPARE(digestOf(m_zip), encrypted);
        writeFile(m_src + QStringLiteral("/d.txt"), "delta");
        {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run, &cipher);
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, 1);
        }
        // The last run's archive is decrypted by hand with a throwaway job; the temporary made by
        // make_unique lives until the end of the statement.
        cipher.cryptFileInPlace(m_zip, *std::make_unique<TDuvarelRec>(), false);
        QCOMPARE(listArchive(m_zip).names.size(), 4);
    }
    // The phase of the run encrypts the saved archive with the file cipher of the suite.
    void phaseEncryptsWithTheFileCipher()
    {
        TestUi ui;
        // The instance is set for the phase's use and cleared after the loop.
        EngineUi::setInstance(&ui);
        ZipArchivePhase phase;
        QVERIFY(phase.available());
        const auto job = [&] {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.encrypt.use = true;
            rec.options.encrypt.key = QStringLiteral("clé");
            return rec;
        };
        for (int i = 0; i < 2; ++i) {
            TDuvarelRec rec = job();
            Run run;
            phase.setReportSink(&run.sink);
            CopyHooks hooks;
            hooks.report = &run.sink;
            // The archive hook comes from the phase, with a null second argument; the second pass
            // copies nothing because all three entries are found.
            hooks.archive = phase.archive(rec, nullptr);
            QVERIFY(hooks.archive);
            CopyEngine engine(rec, ui, hooks);
            run.code = engine.runCopy();
            QCOMPARE(run.code, CopyRunState::Succeeded);
            QCOMPARE(rec.run.filesCopied, i == 0 ? 3 : 0);
            QVERIFY(!listArchive(m_zip).error.isEmpty());
        }
        EngineUi::setInstance(nullptr);
        TDuvarelRec rec = job();
        QString error;
        // Decrypts the archive in place with the job's key, so its 3 entries can be listed.
        CryptFileInPlace(m_zip, rec, false, true, &error);
        QCOMPARE(error, QString());
        QCOMPARE(listArchive(m_zip).names.size(), 3);
    }

    // --- encrypted archives: never plain where the backup lies ---------------------------------

    // The run works on a plain copy in a private folder; the archive itself keeps its encrypted
    // bytes until the complete new encrypted archive replaces it, and a cancelled run leaves it.
    void encryptedArchiveNeverPlainOnDisc()
    {
        // CryptArchiveCipher, the file cipher, rather than ShiftCipher.
        TestUi ui;
        CryptArchiveCipher cipher;
        const QString key = QStringLiteral("clé");
        const QString work = m_tmp->filePath(QStringLiteral("work"));
        const auto job = [&] {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.encrypt.use = true;
            rec.options.encrypt.key = key;
            rec.options.zip.workFolder = work;
            return rec;
        };
        {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run, &cipher);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        const QByteArray before = bytesOf(m_zip);
        QVERIFY(!listArchive(m_zip).error.isEmpty());
        QCOMPARE(listEncrypted(m_zip, key).names.size(), 3);

        writeFile(m_src + QStringLiteral("/d.txt"), "delta");
        TDuvarelRec rec = job();
        Run run;
        ZipOps ops(rec, ui, &run.sink, &cipher);
        CopyHooks hooks;
        hooks.report = &run.sink;
        hooks.archive = &ops;
        CopyCallbacks callbacks;
        int checks = 0;
        QString privateFolder;
        // Called once per copied file, here only for d.txt. While the run is under way the archive
        // must still be the encrypted bytes of before, alone in m_dst, and the plain working copy,
        // holding the 3 older entries, lies in a folder directly under work with mode 0700.
        callbacks.perFileDisplay = [&](const QString &, qint64) {
            ++checks;
            QCOMPARE(bytesOf(m_zip), before);
            QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
            privateFolder = QFileInfo(ops.workPath()).path();
            QCOMPARE(QFileInfo(privateFolder).path(), work);
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(privateFolder).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
            QCOMPARE(listArchive(ops.workPath()).names.size(), 3);
        };
        CopyEngine engine(rec, ui, hooks, callbacks);
        QCOMPARE(engine.runCopy(), CopyRunState::Succeeded);
        QCOMPARE(checks, 1);
        // After the run the private folder is gone and no ".svzip-" name is left in work.
        QVERIFY(!QFileInfo::exists(privateFolder));
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
        QVERIFY(!listArchive(m_zip).error.isEmpty());
        QCOMPARE(listEncrypted(m_zip, key).names.size(), 4);
        QCOMPARE(namesStarting(work, QStringLiteral(".svzip-")), QStringList());

        // Cancelled after the archive was opened: the encrypted archive is untouched and no plain
        // copy is left.
        const QByteArray second = bytesOf(m_zip);
        TDuvarelRec cancelled = job();
        {
            // ZipOps on its own: open makes the plain working copy, and a cancel before close
            // removes it without touching the archive.
            ZipOps again(cancelled, ui, nullptr, &cipher);
            QCOMPARE(again.open(cancelled), QString());
            QVERIFY(QFileInfo::exists(again.workPath()));
            cancelled.run.cancelRequested = true;
            QVERIFY(!again.close());
        }
        QCOMPARE(bytesOf(m_zip), second);
        QCOMPARE(namesStarting(work, QStringLiteral(".svzip-")), QStringList());
    }

    // An archive that the job's password does not decrypt is never turned into garbage: a plain
    // archive is read as it is (and saved encrypted), one encrypted with another password is
    // replaced only when a person says so.
    void archiveTheKeyDoesNotOpen_data()
    {
        QTest::addColumn<QString>("previousKey"); // empty: a plain archive
        QTest::addColumn<bool>("autoRegenerate");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("entries"); // in the new archive when it opens
        QTest::newRow("plain archive, automatic rebuild")
            << QString() << true << int(MsgAnswer::Ok) << true << 3;
        QTest::newRow("plain archive, asked") << QString() << false << int(MsgAnswer::Cancel) << true << 3;
        QTest::newRow("other password, automatic rebuild")
            << QStringLiteral("autre") << true << int(MsgAnswer::Ok) << false << 0;
        QTest::newRow("other password, Annuler")
            << QStringLiteral("autre") << false << int(MsgAnswer::Cancel) << false << 0;
        QTest::newRow("other password, OK")
            << QStringLiteral("autre") << false << int(MsgAnswer::Ok) << true << 2;
    }
    // The first run uses previousKey, where empty means no encryption and so a plain archive; then
    // a.txt is removed and the second run uses "clé".
    void archiveTheKeyDoesNotOpen()
    {
        QFETCH(QString, previousKey);
        QFETCH(bool, autoRegenerate);
        QFETCH(int, answer);
        QFETCH(bool, opens);
        QFETCH(int, entries);
        TestUi ui;
        CryptArchiveCipher cipher;
        const QString key = QStringLiteral("clé");
        const QString work = m_tmp->filePath(QStringLiteral("work"));
        const auto job = [&](const QString &password) {
            TDuvarelRec rec = makeRec(m_src, m_dst);
            // An empty password turns encryption off.
            rec.options.encrypt.use = !password.isEmpty();
            rec.options.encrypt.key = password;
            rec.options.zip.workFolder = work;
            rec.options.errors.autoRegenerate = autoRegenerate;
            return rec;
        };
        {
            TDuvarelRec rec = job(previousKey);
            Run run;
            runCopy(rec, ui, run, &cipher);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        const QByteArray before = bytesOf(m_zip);
        // A file deleted from the source lives on only in the archive.
        QVERIFY(QFile::remove(m_src + QStringLiteral("/a.txt")));

        // entries: a plain archive is read as it is, so a.txt's entry survives and 3 remain;
        // replacing an archive of another password rebuilds it from the source, which now has 2
        // files.
        ui.boxAnswer = MsgAnswer(answer);
        TDuvarelRec rec = job(key);
        Run run;
        runCopy(rec, ui, run, &cipher);
        QCOMPARE(namesStarting(work, QStringLiteral(".svzip-")), QStringList());
        // Not opened: the old archive is unchanged, an Error line names it with kZipWrongKey, and
        // a question was asked only without autoRegenerate.
        if (!opens) {
            QCOMPARE(run.code, CopyRunState::ZipOpenFailed);
            QCOMPARE(bytesOf(m_zip), before);
            QVERIFY(run.hasLine(ReportLineKind::Error, kZipWrongKey.arg(m_zip)));
            QCOMPARE(ui.boxTexts.size(), autoRegenerate ? 0 : 1);
            return;
        }
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(listEncrypted(m_zip, key).names.size(), entries);
        if (previousKey.isEmpty()) {
            QVERIFY(run.hasLine(ReportLineKind::Error, kZipWasPlain.arg(m_zip)));
            QVERIFY(ui.boxTexts.isEmpty());
        }
    }

    // A full target while the new encrypted archive is written: the previous one stays, no
    // temporary file is left beside it and the run fails.
    void fullTargetKeepsEncryptedArchive()
    {
        const QString small = m_tmp->filePath(QStringLiteral("small"));
        // Skipped unless running as root and the 1 MiB tmpfs mounts.
        if (::geteuid() != 0 || !mountSmallTmpfs(small, QStringLiteral("1m")))
            QSKIP("a tmpfs cannot be mounted here");
        const QString dst = small + QStringLiteral("/dst");
        const QString zip = dst + QStringLiteral("/Sauvegarde.zip");
        const QString work = m_tmp->filePath(QStringLiteral("work"));
        TestUi ui;
        CryptArchiveCipher cipher;
        const auto job = [&] {
            TDuvarelRec rec = makeRec(m_src, dst);
            rec.options.encrypt.use = true;
            rec.options.encrypt.key = QStringLiteral("clé");
            rec.options.zip.workFolder = work;
            return rec;
        };
        {
            TDuvarelRec rec = job();
            Run run;
            runCopy(rec, ui, run, &cipher);
            QCOMPARE(run.code, CopyRunState::Succeeded);
        }
        const QByteArray before = bytesOf(zip);
        writeFile(m_src + QStringLiteral("/big.bin"), randomBytes(3 * 1024 * 1024));
        TDuvarelRec rec = job();
        Run run;
        runCopy(rec, ui, run, &cipher);
        // Both reads come before the unmount, and the unmount before any check, so a failing check
        // never leaves the tmpfs mounted.
        const QStringList left = filesIn(dst);
        const QByteArray after = bytesOf(zip);
        unmount(small);
        QCOMPARE(run.code, CopyRunState::FatalError);
        QCOMPARE(after, before);
        QCOMPARE(left, QStringList{QStringLiteral("Sauvegarde.zip")});
        QCOMPARE(namesStarting(work, QStringLiteral(".svzip-")), QStringList());
        QVERIFY(rec.options.internal.cancelNoRestoreInfo);
    }

    // A real svkernel killed while it works on an encrypted archive leaves the previous archive
    // byte for byte, whatever it was doing; the next run cleans up after it and works.
    void killedRunKeepsEncryptedArchive_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("plain copy being made") << QStringLiteral("work");
        QTest::newRow("new archive being encrypted") << QStringLiteral("replace");
    }
    // Starts an engine process on a job file, kills it at the chosen moment, checks that the
    // archive kept its digest, then runs the job again to the end.
    void killedRunKeepsEncryptedArchive()
    {
        QFETCH(QString, moment);
        const QString work = m_tmp->filePath(QStringLiteral("work"));
        const QString job = m_tmp->filePath(QStringLiteral("Docs.sv4"));
        const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        const QString key = QStringLiteral("Secret");
        // The job file: a fixed GUID, a copy of m_src to m_dst, ZIP output with ZJustStore on and
        // its working folder at work, and encryption keys made from the key and the GUID.
        sv::test::writeJob(job, sv::test::Keys{{QStringLiteral("Infos/GUID"), guid}} +
                                    sv::test::copyJob(m_src, m_dst) +
                                    sv::test::Keys{{QStringLiteral("ZipOpt/Use"), QStringLiteral("1")},
                                                   {QStringLiteral("ZipOpt/ZJustStore"), QStringLiteral("1")},
                                                   {QStringLiteral("ZipOpt/ZTempPath"), work}} +
                                    sv::test::encryptionKeys(key, guid));
        // The offscreen platform needs no display; -unattended is passed as well.
        const QMap<QString, QString> offscreen{
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
        const auto start = [&](QProcess &p) {
            sv::test::startSvkernel(p, {job, QStringLiteral("-unattended")}, offscreen);
        };
        const auto runToEnd = [&] {
            QProcess p;
            start(p);
            const sv::test::SvkernelRun run = sv::test::finishSvkernel(p, 180000);
            QVERIFY2(run.finished, qPrintable(run.stderrText));
        };

        // A large archive, so that every stage of the run takes a while.
        writeFile(m_src + QStringLiteral("/big.bin"), randomBytes(96 * 1024 * 1024));
        runToEnd();
        QVERIFY(QFileInfo(m_zip).isFile());
        const QByteArray before = digestOf(m_zip);
        QCOMPARE(listEncrypted(m_zip, key).names.size(), 4);

        writeFile(m_src + QStringLiteral("/new.txt"), "new");
        QProcess p;
        start(p);
        // "replace": a name with kCryptTempPrefix appeared in the destination; "work": some
        // ".svzip-" folder in work holds a file.
        const auto reached = [&] {
            if (moment == QLatin1String("replace"))
                return !namesStarting(m_dst, kCryptTempPrefix).isEmpty();
            for (const QString &folder : namesStarting(work, QStringLiteral(".svzip-"))) {
                if (!filesIn(work + QLatin1Char('/') + folder).isEmpty())
                    return true;
            }
            return false;
        };
        QElapsedTimer timer;
        timer.start();
        bool seen = false;
        // Polls every 500 microseconds for up to 120 seconds, stopping early once the process is
        // no longer running.
        while (!(seen = reached()) && p.state() == QProcess::Running && timer.elapsed() < 120000)
            QThread::usleep(500);
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        // SIGKILL leaves the process no chance to clean up.
        p.waitForFinished(20000);
        QVERIFY2(seen, "the run ended before the moment was reached");
        QCOMPARE(digestOf(m_zip), before);

        // The next run removes what the killed one left and saves the new file.
        runToEnd();
        // The next run leaves no leftovers in work or the destination, and the archive decrypts
        // with 5 entries: the 4 from before plus new.txt.
        QCOMPARE(namesStarting(work, QStringLiteral(".svzip-")), QStringList());
        QCOMPARE(namesStarting(m_dst, kCryptTempPrefix), QStringList());
        const Listed listed = listEncrypted(m_zip, key);
        QCOMPARE(listed.error, QString());
        QVERIFY(listed.names.contains(QStringLiteral("Docs/new.txt")));
        QCOMPARE(listed.names.size(), 5);
    }

    // --- the save window ---------------------------------------------------------------------

    void saveFormBarsAndCancel()
    {
        // The form is driven directly with a bare TCopyRun, whose cancelRequested the Cancel
        // button sets.
        TCopyRun run;
        forms::TZipSaveForm form(&run);
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio [Compression]"));
        form.show();
        auto *fileBar = form.findChild<QProgressBar *>(QStringLiteral("pbFile"));
        auto *archiveBar = form.findChild<QProgressBar *>(QStringLiteral("pbArchive"));
        auto *cancel = form.findChild<QPushButton *>(QStringLiteral("btnCancel"));
        QVERIFY(fileBar && archiveBar && cancel);
        // Progress returns true while not cancelled; a file percentage of 7 leaves the bar at 0,
        // while 35 shows.
        QVERIFY(form.fileProgress(7));
        QCOMPARE(fileBar->value(), 0);
        QVERIFY(form.fileProgress(35));
        QCOMPARE(fileBar->value(), 35);
        QVERIFY(form.archiveProgress(40));
        QCOMPARE(archiveBar->value(), 40);

        // The next message-box answer is set ahead: No keeps the run going, and the question asked
        // is kAbandonQuestion.
        forms::setNextAnswer(MsgAnswer::No);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(forms::lastText(), forms::kAbandonQuestion);
        QVERIFY(!run.cancelRequested);
        QVERIFY(form.fileProgress(40));

        forms::setNextAnswer(MsgAnswer::Yes);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(run.cancelRequested);
        QVERIFY(!form.fileProgress(45));
        QVERIFY(!form.archiveProgress(50));
    }

    // --- entries deflated ahead of libzip by the pool of the save ----------------------------

    void pooledArchiveIsWhole_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("aes");
        QTest::newRow("one worker") << 1 << QString() << false;
        QTest::newRow("two workers") << 2 << QString() << false;
        QTest::newRow("traditional cipher") << 2 << QStringLiteral("secret pass") << false;
        QTest::newRow("AES-256") << 1 << QStringLiteral("clé secrète") << true;
    }

    // Text, random bytes, empty files, odd names and a file beyond the pool's limit: every entry
    // reads back whole, incompressible data is stored, and the outside tools test it clean.
    void pooledArchiveIsWhole()
    {
        // Rows: one or two workers, no password, the traditional cipher or AES-256.
        QFETCH(int, workers);
        QFETCH(QString, password);
        QFETCH(bool, aes);
        if (aes && !ZipArchive::aesAvailable())
            QSKIP("this libzip cannot write AES-256");
        // The worker-count override is cleared right after the save, before the checks, so a
        // failing check leaves no override for later tests.
        sv::engine::zipdeflate::overrideWorkerCount(workers);
        const QByteArray folder = QFile::encodeName(m_tmp->filePath(QStringLiteral("pool")));
        const QList<PoolFile> files = mixedFiles();
        writePoolFiles(folder, files);
        QDir().mkpath(m_dst);
        ZipArchive zip;
        QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
        const ZipArchive::Protection protection{password, aes ? ZipArchive::Cipher::Aes256
                                                              : ZipArchive::Cipher::Traditional};
        QVERIFY(!addAll(zip, folder, files, protection).contains(-1));
        QList<double> steps;
        // Each progress value is recorded; they must never decrease.
        const ZipArchive::SaveResult saved = zip.save([&](double done) {
            steps << done;
            return true;
        });
        sv::engine::zipdeflate::overrideWorkerCount(std::nullopt);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QVERIFY(!steps.isEmpty());
        QVERIFY(std::is_sorted(steps.cbegin(), steps.cend()));
        // Stored: the random, empty and tiny random files; deflated: the text files and large.bin;
        // small.txt and the line-feed file are not checked for method.
        checkEntries(m_zip, folder, files, password, {"random.bin", "empty.txt", "tiny-random.bin"},
                     {"text.txt", "sub/notes \xe9t\xe9.txt", "large.bin"});
        checkWithTools(m_zip, password, aes);
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});
    }

    // Entries of an existing archive replaced by the pool: a stored one by text, a deflated one
    // by random bytes, one entry put back as it was, one added with `store`; then the archive is
    // saved again unchanged apart from one more file.
    void pooledReplacesEntries()
    {
        sv::engine::zipdeflate::overrideWorkerCount(2);
        const QByteArray folder = QFile::encodeName(m_tmp->filePath(QStringLiteral("pool")));
        QList<PoolFile> files = {
            {"was-random.bin", randomData(100 * 1024)},
            {"was-text.txt", textBytes(100 * 1024, 2)},
            {"kept.txt", textBytes(20 * 1024, 5)},
            {"reverted.txt", textBytes(30 * 1024, 9)},
        };
        writePoolFiles(folder, files);
        QDir().mkpath(m_dst);
        {
            ZipArchive zip;
            QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
            QVERIFY(!addAll(zip, folder, files, {}).contains(-1));
            QVERIFY(zip.save().ok);
        }
        // revertedBefore keeps reverted.txt's first content; the second save adds new contents for
        // was-random (text now), was-text (random now) and reverted.txt, while kept.txt is not
        // added again.
        const QByteArray revertedBefore = files[3].data;
        files[0].data = textBytes(150 * 1024, 4);
        files[1].data = randomData(120 * 1024);
        files[3].data = textBytes(31 * 1024, 11);
        writePoolFiles(folder, files);
        {
            ZipArchive zip;
            QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
            const QList<qint64> indexes = addAll(zip, folder, {files[0], files[1], files[3]}, {});
            QVERIFY(!indexes.contains(-1));
            // Reverting index 2, the third add, leaves reverted.txt's entry with its first
            // content; the file is written back below so the checks compare like with like.
            zip.revert(indexes[2]);
            QVERIFY(zip.save().ok);
        }
        writeRawFile(folder + "/reverted.txt", revertedBefore);
        files[3].data = revertedBefore;
        // After the second save was-text, now random, is stored, and was-random, now text, is
        // deflated.
        checkEntries(m_zip, folder, files, {}, {"was-text.txt"},
                     {"was-random.bin", "kept.txt", "reverted.txt"});

        const QList<PoolFile> more = {{"stored.txt", textBytes(10 * 1024, 1)}};
        writePoolFiles(folder, more);
        {
            ZipArchive zip;
            QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
            // store is true: stored.txt is stored although it is text.
            QVERIFY(!addAll(zip, folder, more, {}, true).contains(-1));
            QVERIFY(zip.save().ok);
        }
        sv::engine::zipdeflate::overrideWorkerCount(std::nullopt);
        // The entries already in the archive keep their methods through a save that only adds one
        // file.
        checkEntries(m_zip, folder, files + more, {}, {"was-text.txt", "stored.txt"}, {"was-random.bin"});
        checkWithTools(m_zip, {}, false);
    }

    void pooledSaveCancelled_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<QString>("password");
        QTest::newRow("one worker") << 1 << QString();
        QTest::newRow("two workers, encrypted") << 2 << QStringLiteral("secret");
    }

    // A save cancelled half-way leaves the previous archive byte for byte and no other file; the
    // same changes saved again afterwards make a whole archive.
    void pooledSaveCancelled()
    {
        QFETCH(int, workers);
        QFETCH(QString, password);
        sv::engine::zipdeflate::overrideWorkerCount(workers);
        const QByteArray folder = QFile::encodeName(m_tmp->filePath(QStringLiteral("pool")));
        QList<PoolFile> first = {{"old.txt", textBytes(50 * 1024, 1)}};
        writePoolFiles(folder, first);
        QDir().mkpath(m_dst);
        {
            ZipArchive zip;
            QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
            QVERIFY(!addAll(zip, folder, first, {}).contains(-1));
            QVERIFY(zip.save().ok);
        }
        const QByteArray before = digestOf(m_zip);
        QList<PoolFile> files = first;
        files[0].data = randomData(40 * 1024); // replaced: the old entry must survive the cancel
        // 30 more files of 150 KiB: odd numbers are random .bin files, even ones text .txt files,
        // e.g. f1.bin and f0.txt.
        for (int i = 0; i < 30; ++i)
            files << PoolFile{"f" + QByteArray::number(i) + (i % 2 ? ".bin" : ".txt"),
                              i % 2 ? randomData(150 * 1024) : textBytes(150 * 1024, i)};
        writePoolFiles(folder, files);
        ZipArchive zip;
        QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
        QVERIFY(!addAll(zip, folder, files, {password, ZipArchive::Cipher::Traditional}).contains(-1));
        // The callback returns false once done reaches 0.4, which cancels the save.
        ZipArchive::SaveResult saved = zip.save([](double done) { return done < 0.4; });
        QVERIFY(!saved.ok);
        QVERIFY(saved.cancelled);
        QCOMPARE(digestOf(m_zip), before);
        QCOMPARE(filesIn(m_dst), QStringList{QStringLiteral("Sauvegarde.zip")});

        // The same ZipArchive, its changes still pending, is saved again without a callback and
        // must give a whole archive.
        saved = zip.save();
        sv::engine::zipdeflate::overrideWorkerCount(std::nullopt);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        // old.txt now holds random bytes and is stored.
        checkEntries(m_zip, folder, files, password, {"old.txt", "f1.bin"}, {"f0.txt", "f28.txt"});
        checkWithTools(m_zip, password, false);
    }

    void pooledSourceChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("zipError");
        QTest::newRow("vanished") << QStringLiteral("vanish") << int(ZIP_ER_OPEN);
        QTest::newRow("shrunk") << QStringLiteral("shrink") << int(ZIP_ER_OK);
        QTest::newRow("grown") << QStringLiteral("grow") << int(ZIP_ER_OK);
        QTest::newRow("grown beyond the pool") << QStringLiteral("grow large") << int(ZIP_ER_READ);
    }

    // A file that changes between its add and the save: a vanished one fails the save as it
    // always did (the caller drops it and saves again), leaving the previous archive; one that
    // changed size gives an entry of the bytes read, never one whose CRC or size is another's.
    void pooledSourceChanged()
    {
        // Each row gives the change made after the adds and the libzip error expected; ZIP_ER_OK
        // means the save succeeds.
        QFETCH(QString, change);
        QFETCH(int, zipError);
        sv::engine::zipdeflate::overrideWorkerCount(2);
        const QByteArray folder = QFile::encodeName(m_tmp->filePath(QStringLiteral("pool")));
        QList<PoolFile> files = {{"before.txt", textBytes(20 * 1024, 1)},
                                 {"changing.txt", textBytes(200 * 1024, 2)},
                                 {"after.bin", randomData(20 * 1024)}};
        writePoolFiles(folder, files);
        QDir().mkpath(m_dst);
        ZipArchive zip;
        QCOMPARE(zip.open(m_zip, ZipArchive::OpenMode::OpenOrCreate), QString());
        QVERIFY(!addAll(zip, folder, files, {}).contains(-1));
        const QByteArray path = folder + "/changing.txt";
        if (change == QLatin1String("vanish")) {
            QCOMPARE(::unlink(path.constData()), 0);
        } else if (change == QLatin1String("shrink")) {
            files[1].data = files[1].data.left(1000);
            writeRawFile(path, files[1].data);
        } else if (change == QLatin1String("grow")) {
            files[1].data += randomData(500 * 1024);
            writeRawFile(path, files[1].data);
        } else {
            files[1] = PoolFile{"changing.txt", {}, true};
            writePoolFiles(folder, {files[1]});
        }
        const ZipArchive::SaveResult saved = zip.save();
        sv::engine::zipdeflate::overrideWorkerCount(std::nullopt);
        if (zipError != ZIP_ER_OK) {
            QVERIFY(!saved.ok);
            QVERIFY(!saved.cancelled);
            QCOMPARE(saved.zipError, zipError);
            // The archive did not exist before this save, so a failed save leaves the destination
            // empty.
            QCOMPARE(filesIn(m_dst), QStringList());
            return;
        }
        QVERIFY2(saved.ok, qPrintable(saved.message));
        checkEntries(m_zip, folder, files, {});
        checkWithTools(m_zip, {}, false);
    }
};

// main() runs every slot of TestZipOps; the included moc output supplies the meta-object QtTest
// uses to find the slots.
QTEST_MAIN(TestZipOps)
#include "TestZipOps.moc"
