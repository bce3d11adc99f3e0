/*
 * Tests the restore information that backup runs leave next to their copies: the settings file
 * (RG4), the listing (RL4) of every backed-up file, an optional engine copy, and the renaming and
 * deletion of these files. Standalone helpers for listing lines, offsets and listing files are
 * checked with plain data. Whole runs go through CopyEngine, with a RestoreInfoRunPhase supplying
 * the hooks, or drive a RestoreInfoRecorder directly through begin, enterFile or forgetFile, then
 * close. A few tests start the real svkernel program, rerun it or kill it partway, and compare the
 * listing byte for byte. Every test works inside a fresh temporary folder that init builds and
 * cleanup deletes.
 */
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/storage/CryptArchiveCipher.h"
#include "engine/storage/ZipArchive.h"
#include "engine/storage/ZipOps.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "shared/JobFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sv::engine;

namespace {

using sv::test::readFile;
using sv::test::readFileOrMissing;
using sv::test::writeFile;

// A scripted user interface: every message box is answered with boxAnswer and its text is kept in
// boxTexts, each wait kind shown is kept in waits, and every dialog returns an empty result as if
// cancelled.
class TestUi : public EngineUi
{
public:
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        // Only the message text is kept, so tests can count messages by a fragment of their
        // wording.
        boxTexts << text;
        // Defaults to Ok; a test that expects a confirmation sets Yes before the run.
        return boxAnswer;
    }
    MsgAnswer boxAnswer = MsgAnswer::Ok;
    QStringList boxTexts;
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
    void showWait(WaitKind kind) override { waits << kind; }
    QList<WaitKind> waits;
};

// Short name for the whole-file listing reader, which the tests treat as the reference decoding of
// a listing.
QStringList readLines(const QString &path)
{
    return RestoreListing::readLines(path);
}

// Returns `size` bytes from a xorshift generator with a fixed seed, so every run gets the same
// content; such bytes barely compress, so an archive that holds them stays about as large as they
// are.
QByteArray noise(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    // Fixed nonzero seed: a xorshift state of zero would stay zero and every byte would be zero.
    quint32 x = 2463534242u;
    for (char &c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low 8 bits of each new state become the byte.
        c = static_cast<char>(x);
    }
    return data;
}

// Writes below a file-size limit only, as on a full target: every save of a larger archive fails.
class FileSizeLimit
{
public:
    // Lowers the soft limit only and keeps the hard limit from m_old, so the destructor can raise
    // it back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // test process, which is how a full disk looks to the code under test.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Puts back the previous limit and signal handler, so files written after the scope ends are
    // not capped.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // The limits in force before the constructor ran, put back by the destructor.
    struct rlimit m_old;
    // The SIGXFSZ handler that was active before, put back by the destructor.
    void (*m_handler)(int) = nullptr;
};

} // namespace

// Each private slot is one test case; QtTest runs initTestCase once, then init, the test and
// cleanup around every test function and around each data row of a data-driven one.
class TestRestoreInfo : public QObject
{
    Q_OBJECT

private:
    // Owned by the test: init creates it and cleanup deletes it, which removes every file a test
    // wrote.
    QTemporaryDir *m_dir = nullptr;
    // Source folder of the job; its last component "Docs" is the folder name that listing lines
    // put in front of each zip offset.
    QString m_src;
    // Destination folder, where runs write Docs.RG4, Docs.RL4 and the copies.
    QString m_dst;
    // Job file path; its base name "Docs" names the restore files, and the relink tests change it
    // to the renamed job.
    QString m_job;

    // Builds a run record for one copy from m_src to m_dst with restore information and smart
    // relink on. Errors are ignored without any window, and date and size checks are turned off,
    // so runs work the same however fast the files were just written.
    TDuvarelRec makeRec(CopyMethod method)
    {
        TDuvarelRec r;
        // Resets the run state first, so each record starts as a fresh run with the current time.
        initialiseForRun(r, QDateTime::currentDateTime());
        r.source = m_src;
        r.destination = m_dst;
        r.method = method;
        r.recursive = true;
        r.continueOnError = true;
        r.dateIgnore = true;
        r.sizeIgnore1 = true;
        r.sizeIgnore2 = true;
        r.options.errors.defaultAction = DialogIgnore;
        r.options.internal.display = TDisplayFlags{false, false, false};
        // The recorder takes the restore file names from the job file's name, so Docs.sv4 gives
        // Docs.RG4 and Docs.RL4.
        r.options.internal.jobFilePath = m_job;
        r.options.internal.jobFileName = QFileInfo(m_job).fileName();
        r.options.restore.use = true;
        r.options.restore.smartRelink = true;
        return r;
    }

    // A ZIP job, encrypted with `key` when it is not empty.
    TDuvarelRec makeZipRec(const QString &key = QString())
    {
        // ZIP jobs reuse the standard method; the archive is written in place under m_dst, with a
        // work folder inside the temporary folder.
        TDuvarelRec r = makeRec(CopyMethod::Standard);
        r.options.zip.use = true;
        r.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
        r.options.zip.inPlace = true;
        r.options.zip.workFolder = m_dir->filePath(QStringLiteral("work"));
        // No message boxes and one retry, so a failed archive save ends the run instead of waiting
        // for an answer.
        r.options.errors.mode = ErrorMode::NoMessage;
        r.options.errors.retries = 1;
        // An empty key means no encryption; any other key turns encryption on with that key.
        r.options.encrypt.use = !key.isEmpty();
        r.options.encrypt.key = key;
        return r;
    }

    // A ZIP run wired as the job run wires it: the archive knows the restore information.
    CopyRunState runZip(TDuvarelRec &rec, TestUi &ui)
    {
        // Every object here lives on the stack until runCopy returns, because the engine and the
        // archive hold pointers to the phase's recorder and to the cipher.
        RestoreInfoRunPhase phase(&ui);
        CryptArchiveCipher cipher;
        ZipOps zip(rec, ui, nullptr, &cipher);
        CopyHooks hooks;
        // prepare must run before the archive is told about the recorder, since it provides the
        // pointer that both the engine hooks and the archive receive.
        hooks.restoreInfo = phase.prepare(rec);
        hooks.archive = &zip;
        // With this link, the archive decides which files enter the listing once its save succeeds
        // or fails.
        zip.setRestoreInfo(hooks.restoreInfo);
        CopyEngine engine(rec, ui, hooks);
        return engine.runCopy();
    }

    // One run of the copy engine with the restore information as the job run wires it.
    CopyRunState run(TDuvarelRec &rec, TestUi &ui)
    {
        // Same wiring as runZip without an archive: the engine alone tells the recorder about each
        // copied file.
        RestoreInfoRunPhase phase(&ui);
        CopyHooks hooks;
        hooks.restoreInfo = phase.prepare(rec);
        CopyEngine engine(rec, ui, hooks);
        return engine.runCopy();
    }

private slots:
    // Set once before any test, so every run in this file uses a French default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void init()
    {
        // A new temporary folder for each test function or data row, so no test sees the files of
        // another.
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_src = m_dir->filePath(QStringLiteral("data/Docs"));
        m_dst = m_dir->filePath(QStringLiteral("backup"));
        m_job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        // An accented name in a subfolder and a plain one at the top give two listing lines per
        // first run.
        writeFile(m_src + QStringLiteral("/Lettres/a été.doc"), "a");
        writeFile(m_src + QStringLiteral("/b.txt"), "bb");
        // The job file exists with restore information on, as the recorder and the relink code
        // read it from disk.
        sv::platform::IniFile ini(m_job);
        ini.writeBool(QStringLiteral("RstOpt"), QStringLiteral("Use"), true);
        QVERIFY(ini.save());
    }

    void cleanup()
    {
        // Deleting the QTemporaryDir removes the folder and everything the test left in it.
        delete m_dir;
        m_dir = nullptr;
    }

    // Each row gives a root and a file, the listing line MakeListingLine must build, and the root,
    // offset and zip offset that ParseListingLine must return. A line reads root with a trailing
    // separator, "|", the full file path, "->", and the zip offset, which is the offset preceded
    // by the root's last folder name. Example: root /home/me/Docs and file
    // /home/me/Docs/Lettres/a.doc give offset Lettres/a.doc and zip offset Docs/Lettres/a.doc.
    void listingLineRoundTrip_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("parsedRoot");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("zipOffset");
        QTest::newRow("folder root") << "/home/me/Docs"
                                     << "/home/me/Docs/Lettres/a.doc"
                                     << "/home/me/Docs/|/home/me/Docs/Lettres/a.doc->Docs/Lettres/a.doc"
                                     << "/home/me/Docs/"
                                     << "Lettres/a.doc"
                                     << "Docs/Lettres/a.doc";
        // A root that already ends with a separator must not get a second one.
        QTest::newRow("root given with its separator") << "/home/me/Docs/"
                                                       << "/home/me/Docs/a.doc"
                                                       << "/home/me/Docs/|/home/me/Docs/a.doc->Docs/a.doc"
                                                       << "/home/me/Docs/"
                                                       << "a.doc"
                                                       << "Docs/a.doc";
        // "->" inside folder and file names must not split the line in the wrong place: the root
        // prefix shows where the file path starts.
        QTest::newRow("arrow in a folder name") << "/d/x->y"
                                                << "/d/x->y/a->b.txt"
                                                << "/d/x->y/|/d/x->y/a->b.txt->x->y/a->b.txt"
                                                << "/d/x->y/"
                                                << "a->b.txt"
                                                << "x->y/a->b.txt";
        // Builds a path from raw bytes through the platform's decoding, so names that are not
        // valid UTF-8 still survive the round trip.
        const auto raw = [](const char *bytes) { return sv::platform::decodeFileName(QByteArray(bytes)); };
        QTest::newRow("name not utf-8")
            << raw("/h/caf\xe9") << raw("/h/caf\xe9/\xff\xfe.txt")
            << raw("/h/caf\xe9/|/h/caf\xe9/\xff\xfe.txt->caf\xe9/\xff\xfe.txt") << raw("/h/caf\xe9/")
            << raw("\xff\xfe.txt") << raw("caf\xe9/\xff\xfe.txt");
        QTest::newRow("accents of two and three bytes")
            << QStringLiteral("/h/é") << QStringLiteral("/h/é/ü€/x.txt")
            << QStringLiteral("/h/é/|/h/é/ü€/x.txt->é/ü€/x.txt") << QStringLiteral("/h/é/")
            << QStringLiteral("ü€/x.txt") << QStringLiteral("é/ü€/x.txt");
        QTest::newRow("beyond the BMP, raw root")
            << raw("/h/caf\xe9") << raw("/h/caf\xe9/\xf0\x9f\x98\x80.txt")
            << raw("/h/caf\xe9/|/h/caf\xe9/\xf0\x9f\x98\x80.txt->caf\xe9/\xf0\x9f\x98\x80.txt")
            << raw("/h/caf\xe9/") << raw("\xf0\x9f\x98\x80.txt") << raw("caf\xe9/\xf0\x9f\x98\x80.txt");
        // For the system root, the line keeps "/" as root, but parsing gives the file's own folder
        // as root and its name as offset, and the zip offset keeps the folder name.
        QTest::newRow("system root") << "/"
                                     << "/etc/a"
                                     << "/|/etc/a->etc/a"
                                     << "/etc/"
                                     << "a"
                                     << "etc/a";
        // A share root has no folder name to put in front, so the zip offset equals the offset.
        QTest::newRow("share root") << "//server/share"
                                    << "//server/share/x/a.txt"
                                    << "//server/share/|//server/share/x/a.txt->x/a.txt"
                                    << "//server/share/"
                                    << "x/a.txt"
                                    << "x/a.txt";
    }

    // The line built must match exactly, then parsing it must give back the same file and the
    // expected parts.
    void listingLineRoundTrip()
    {
        QFETCH(QString, root);
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(QString, parsedRoot);
        QFETCH(QString, offset);
        QFETCH(QString, zipOffset);
        QCOMPARE(MakeListingLine(root, file), line);
        const ListingLine parsed = ParseListingLine(line);
        QVERIFY(parsed.valid);
        QCOMPARE(parsed.root, parsedRoot);
        QCOMPARE(parsed.file, file);
        QCOMPARE(parsed.offset, offset);
        QCOMPARE(parsed.zipOffset, zipOffset);
    }

    // A path that only shares a text prefix with the root (Docs2 against Docs) is outside it, so
    // no line is built.
    void fileOutsideRootGivesNoLine()
    {
        QVERIFY(
            MakeListingLine(QStringLiteral("/home/me/Docs"), QStringLiteral("/home/me/Docs2/a")).isEmpty());
    }

    // Lines written by the Windows version: drive letters go through the drive table.
    void windowsLinesAreMapped()
    {
        // Maps drive letter E to a folder in the temporary folder, so Windows paths of that drive
        // become paths of this system.
        sv::platform::DriveLetters drives;
        QVERIFY(drives.setLetter(QLatin1Char('E'), m_dir->filePath(QStringLiteral("e"))));
        const QString e = m_dir->filePath(QStringLiteral("e")) + QLatin1Char('/');
        // The map is passed to each parse, so all three lines use the same drive table.
        StoredPathMap map;
        ListingLine l = ParseListingLine(
            QStringLiteral("E:\\Data\\Docs\\|E:\\Data\\Docs\\Letters\\a.doc->Docs\\Letters\\a.doc"), &map);
        QVERIFY(l.valid);
        // Backslashes become slashes and E: becomes the mapped folder; the root keeps its trailing
        // separator.
        QCOMPARE(l.root, e + QStringLiteral("Data/Docs/"));
        QCOMPARE(l.file, e + QStringLiteral("Data/Docs/Letters/a.doc"));
        QCOMPARE(l.offset, QStringLiteral("Letters/a.doc"));
        QCOMPARE(l.zipOffset, QStringLiteral("Docs/Letters/a.doc"));

        // A Windows UNC share becomes a path starting with two slashes.
        l = ParseListingLine(QStringLiteral("\\\\srv\\share\\|\\\\srv\\share\\x\\a.txt->x\\a.txt"), &map);
        QVERIFY(l.valid);
        QCOMPARE(l.root, QStringLiteral("//srv/share/"));
        QCOMPARE(l.offset, QStringLiteral("x/a.txt"));

        // An unmapped letter never becomes an absolute path of this system.
        l = ParseListingLine(QStringLiteral("Q:\\Docs\\|Q:\\Docs\\a.txt->Docs\\a.txt"), &map);
        // Only checks that the result is not absolute; what an unmapped root becomes is left open.
        QVERIFY(!l.root.startsWith(QLatin1Char('/')));
    }

    // Offsets are used to rebuild paths under a restore folder, so any part that could climb out
    // of it or point elsewhere makes an offset unsafe. Dots inside names are allowed; "..", ".",
    // empty parts, absolute paths, drive letters and the empty offset are not, with either
    // separator.
    void safeOffsets_data()
    {
        QTest::addColumn<QString>("offset");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "Docs/a.txt" << true;
        QTest::newRow("dots in names") << "Docs/..a/b..txt" << true;
        QTest::newRow("parent") << "../etc/passwd" << false;
        QTest::newRow("parent inside") << "Docs/../../x" << false;
        QTest::newRow("parent windows") << "Docs\\..\\..\\x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("drive") << "C:\\x" << false;
        QTest::newRow("current") << "Docs/./a" << false;
        QTest::newRow("empty part") << "Docs//a" << false;
        QTest::newRow("empty") << "" << false;
    }

    void safeOffsets()
    {
        QFETCH(QString, offset);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeOffset(offset), safe);
    }

    // add returns true only for a line not seen before and keeps the first order of arrival;
    // comparison is case-sensitive, so "a" and "A" are two lines.
    void listingKeepsOrderAndDropsDuplicates()
    {
        RestoreListing listing;
        QVERIFY(listing.add(QStringLiteral("b")));
        QVERIFY(listing.add(QStringLiteral("a")));
        QVERIFY(!listing.add(QStringLiteral("b")));
        // Two files that differ only by case are two files here.
        QVERIFY(listing.add(QStringLiteral("A")));
        QCOMPARE(listing.lines(), QStringList({"b", "a", "A"}));
        const QString path = m_dir->filePath(QStringLiteral("x.RL4"));
        QVERIFY(listing.save(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Every line, the last one included, is written with a CR LF end.
        QCOMPARE(f.readAll(), QByteArray("b\r\na\r\nA\r\n"));
    }

    // A listing written on Windows holds cp1252 bytes; the reader must see that the file is not
    // UTF-8 and decode the whole line as cp1252.
    void windowsListingReadAsCp1252()
    {
        const QString path = m_dir->filePath(QStringLiteral("w.RL4"));
        writeFile(path, "C:\\D\\|C:\\D\\\xe9t\xe9.txt->D\\\xe9t\xe9.txt\r\n");
        QCOMPARE(readLines(path), QStringList{QStringLiteral("C:\\D\\|C:\\D\\été.txt->D\\été.txt")});
    }

    // A listing carries the bytes of the names: every reader gets the exact names back, and every
    // writer (the run's listing, the wizard's saved selection) writes the same bytes again.
    void mixedListingReadBack_data()
    {
        // Each row is the exact bytes of a listing file and the lines any reader must return from
        // it.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // A Linux name whose bytes are not UTF-8; its expected line comes from the platform
        // decoding, without the final CR LF.
        const QByteArray raw = "/h/Docs/|/h/Docs/caf\xe9 \xff.txt->Docs/caf\xe9 \xff.txt\r\n";
        const QString rawLine = sv::platform::decodeFileName(raw.chopped(2));
        QTest::newRow("utf-8 and raw bytes")
            << QByteArray("/h/Docs/|/h/Docs/\xc3\xa9t\xc3\xa9.txt->Docs/\xc3\xa9t\xc3\xa9.txt\r\n") + raw
            << QStringList{QStringLiteral("/h/Docs/|/h/Docs/été.txt->Docs/été.txt"), rawLine};
        // A standard job brought over from Windows: its old cp1252 lines stay cp1252 beside the raw
        // bytes of a Linux name, each read by its root.
        QTest::newRow("windows lines and raw bytes")
            << QByteArray("C:\\Docs\\|C:\\Docs\\\xe9t\xe9.txt->Docs\\\xe9t\xe9.txt\r\n") + raw
            << QStringList{QStringLiteral("C:\\Docs\\|C:\\Docs\\été.txt->Docs\\été.txt"), rawLine};
    }

    // Three routes over the same file must reproduce its bytes exactly: the whole-file reader,
    // writeLines for the saved selection, and load, add and save of a RestoreListing.
    void mixedListingReadBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const QString path = m_dir->filePath(QStringLiteral("m.RL4"));
        writeFile(path, bytes);
        QCOMPARE(readLines(path), lines);

        // The saved selection of the wizard.
        const QString cache = m_dir->filePath(QStringLiteral("m.cache"));
        // Writing back the lines just read must give the very bytes read, which needs the raw
        // names and the cp1252 lines to be encoded as they came.
        QVERIFY(RestoreListing::writeLines(cache, readLines(path)));
        QCOMPARE(readFileOrMissing(cache), bytes);

        // The listing of a standard backup, loaded, grown and saved again.
        RestoreListing listing;
        QVERIFY(listing.load(path));
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!listing.add(line), "the same name must be found again");
        QCOMPARE(listing.lines(), lines);
        const QString added = QStringLiteral("/h/Docs/|/h/Docs/new.txt->Docs/new.txt");
        QVERIFY(listing.add(added));
        QVERIFY(listing.save(path));
        // The old bytes stay as they were, and the new line is appended in UTF-8 with a CR LF end.
        QCOMPARE(readFileOrMissing(path), bytes + added.toUtf8() + "\r\n");
        QCOMPARE(readLines(path), lines + QStringList{added});
    }

    // Listings are read in chunks: a large listing must be decoded with one encoding for the
    // whole file, however its accented lines fall against the chunk boundaries, and merging it
    // with new lines must keep its order and drop duplicates.
    void largeListingMergedInOrder_data()
    {
        // Each row puts one line with accents, in a given encoding, at the end of a large listing,
        // with the line the reader must return.
        QTest::addColumn<QByteArray>("accentedBytes");
        QTest::addColumn<QString>("accented");
        QTest::newRow("utf-8") << QStringLiteral("/src/|/src/été.txt->src/été.txt").toUtf8()
                               << QStringLiteral("/src/|/src/été.txt->src/été.txt");
        // A Windows line in cp1252 makes the file not UTF-8: every Linux line is then read by its
        // bytes, the Windows line as cp1252.
        QTest::newRow("windows-1252") << QByteArray("C:\\src\\|C:\\src\\\xe9t\xe9.txt->src\\\xe9t\xe9.txt")
                                      << QStringLiteral("C:\\src\\|C:\\src\\été.txt->src\\été.txt");
        // A Linux name that is not UTF-8 keeps its bytes.
        QTest::newRow("raw bytes") << QByteArray("/src/|/src/\xe9t\xe9.txt->src/\xe9t\xe9.txt")
                                   << sv::platform::decodeFileName(
                                          "/src/|/src/\xe9t\xe9.txt->src/\xe9t\xe9.txt");
    }

    // The loop writes plain UTF-8 lines until the file reaches 5 << 19 = 2,621,440 bytes (2.5
    // MiB), so only the last line decides the encoding. If the reader chose it from the first
    // chunk, the cp1252 and raw-byte rows would decode that line wrongly.
    void largeListingMergedInOrder()
    {
        QFETCH(QByteArray, accentedBytes);
        QFETCH(QString, accented);
        const QString path = m_dir->filePath(QStringLiteral("big.RL4"));
        QStringList expected;
        QByteArray bytes;
        // About 2.5 MiB: the only accented line sits at the end, past two chunk boundaries.
        for (int i = 0; bytes.size() < (5 << 19); ++i) {
            const QString line = QStringLiteral("/src/|/src/d%1/f%1.txt->src/d%1/f%1.txt").arg(i);
            expected << line;
            bytes += line.toUtf8() + "\r\n";
        }
        expected << accented;
        // The last line ends with a bare LF, to check that this line end is read as well.
        bytes += accentedBytes + "\n";
        writeFile(path, bytes);

        RestoreListing listing;
        QVERIFY(listing.load(path));
        // One entry per line: the plain lines and the accented one, without an extra empty line.
        QCOMPARE(listing.size(), expected.size());
        // A line from the middle and the accented last line are both found again as duplicates
        // after loading.
        QVERIFY(!listing.add(expected.at(1234)));
        QVERIFY(!listing.add(accented));
        QVERIFY(listing.add(QStringLiteral("/src/|/src/nouveau.txt->src/nouveau.txt")));
        expected << QStringLiteral("/src/|/src/nouveau.txt->src/nouveau.txt");
        QVERIFY(listing.save(path));
        // Saving keeps the loaded order, with the new line last.
        QCOMPARE(readLines(path), expected);
        // Linux lines keep their bytes through the merge; a cp1252 file without raw bytes becomes
        // UTF-8.
        QVERIFY(readFileOrMissing(path).contains("\r\n" + RestoreListing::encodeLine(accented) + "\r\n"));

        // A listing that cannot be written says so.
        QString error;
        // The folder "absent" does not exist, so the save fails and the error text names the path.
        QVERIFY(!listing.save(m_dir->filePath(QStringLiteral("absent/big.RL4")), &error));
        QVERIFY(error.contains(QStringLiteral("absent")));
    }

    // A restore reads its listing one line at a time: the reader must give exactly the lines the
    // whole-file reading gives (same decoding, empty lines and line ends dropped), whatever the
    // encoding and wherever the read boundaries fall, find a line again by its offset, and a
    // streamed copy must write the bytes a read-then-write would.
    void listingReaderStreams_data()
    {
        // Each row gives the file bytes, the lines every reader must return, and whether the
        // streaming reader must report the file as UTF-8 and as holding raw Linux lines.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<bool>("raw");
        const QByteArray raw = "/h/Docs/|/h/Docs/caf\xe9 \xff.txt->Docs/caf\xe9 \xff.txt";
        const QByteArray windows = "C:\\Docs\\|C:\\Docs\\\xe9t\xe9.txt->Docs\\\xe9t\xe9.txt";
        const QString windowsLine = QStringLiteral("C:\\Docs\\|C:\\Docs\\été.txt->Docs\\été.txt");
        QTest::newRow("utf-8, CR LF")
            << QByteArray("/a/|/a/\xc3\xa9.txt->a/\xc3\xa9.txt\r\n/a/|/a/b->a/b\r\n")
            << QStringList{QStringLiteral("/a/|/a/é.txt->a/é.txt"), QStringLiteral("/a/|/a/b->a/b")} << true
            << false;
        // Leading empty lines, runs of LF and CR LF, and a last line with no end must all be
        // skipped or read like the others.
        QTest::newRow("LF, empty lines, no final end")
            << QByteArray("\n\r\n/a/|/a/x->a/x\n\n\r\n/a/|/a/y->a/y")
            << QStringList{QStringLiteral("/a/|/a/x->a/x"), QStringLiteral("/a/|/a/y->a/y")} << true << false;
        QTest::newRow("raw bytes") << QByteArray("/a/|/a/x->a/x\r\n") + raw + "\r\n"
                                   << QStringList{QStringLiteral("/a/|/a/x->a/x"),
                                                  sv::platform::decodeFileName(raw)}
                                   << false << true;
        // cp1252 Windows lines with no raw Linux names: the file is not UTF-8, yet it holds no raw
        // lines.
        QTest::newRow("windows in cp1252 only")
            << windows + "\r\n/a/|/a/x->a/x\r\n"
            << QStringList{windowsLine, QStringLiteral("/a/|/a/x->a/x")} << false << false;
        QTest::newRow("windows beside raw bytes")
            << windows + "\r\n" + raw + "\r\n"
            << QStringList{windowsLine, sv::platform::decodeFileName(raw)} << false << true;
        // Over 2 MiB with two-byte characters: some of them straddle the 1 MiB read boundaries.
        QByteArray big;
        QStringList bigLines;
        for (int i = 0; big.size() < (5 << 19); ++i) {
            const QString line = QStringLiteral("/src/|/src/é%1/ü%1.txt->src/é%1/ü%1.txt").arg(i);
            bigLines << line;
            big += line.toUtf8() + (i % 3 ? "\r\n" : "\n");
        }
        QTest::newRow("large utf-8") << big << bigLines << true << false;
        // The same large data with a raw name at the end: the file stops being UTF-8 only because
        // of its last bytes.
        QTest::newRow("large, raw bytes at the end")
            << big + raw << bigLines + QStringList{sv::platform::decodeFileName(raw)} << false << true;
    }

    // The streamed reading must match readLines line for line, and the reported flags must match
    // the row.
    void listingReaderStreams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, utf8);
        QFETCH(bool, raw);
        const QString path = m_dir->filePath(QStringLiteral("s.RL4"));
        writeFile(path, bytes);
        QCOMPARE(readLines(path), lines);

        RestoreListingReader reader;
        // open scans the file first, so the line count and both flags are known before the first
        // next.
        QVERIFY(reader.open(path));
        QCOMPARE(reader.lineCount(), lines.size());
        QCOMPARE(reader.fileIsUtf8(), utf8);
        QCOMPARE(reader.holdsRawLinuxLines(), raw);
        QStringList read;
        QList<qint64> starts;
        // lineStart is the byte position of the line just returned; the positions are kept to seek
        // back to each line later.
        for (QString line; reader.next(&line);) {
            read << line;
            starts << reader.lineStart();
        }
        QVERIFY(!reader.failed());
        QCOMPARE(read, lines);
        // Back to a line by its offset, from anywhere, with a small read size too.
        reader.setReadSize(4096);
        // Seeks to the last line, then back to the first, then to the middle, so seeks go both
        // ways.
        for (const qsizetype at : {lines.size() - 1, qsizetype(0), lines.size() / 2}) {
            QVERIFY(reader.seekTo(starts.at(at)));
            QString line;
            QVERIFY(reader.next(&line));
            QCOMPARE(line, lines.at(at));
        }

        const QString copied = m_dir->filePath(QStringLiteral("copied.cache"));
        const QString rewritten = m_dir->filePath(QStringLiteral("rewritten.cache"));
        // CopyListingFile streams the file across, and writeLines rewrites the lines read as a
        // whole; both must give the same bytes, since each is the way a listing gets saved.
        QVERIFY(CopyListingFile(path, copied));
        QVERIFY(RestoreListing::writeLines(rewritten, readLines(path)));
        QCOMPARE(readFileOrMissing(copied), readFileOrMissing(rewritten));
        QCOMPARE(readLines(copied), lines);
    }

    // A missing listing: open fails and leaves the reader failed, next returns nothing, and
    // CopyListingFile fails with the source name in its error and creates no destination.
    void listingReaderMissingFile()
    {
        RestoreListingReader reader;
        QVERIFY(!reader.open(m_dir->filePath(QStringLiteral("absent.RL4"))));
        QVERIFY(reader.failed());
        QString line;
        QVERIFY(!reader.next(&line));
        QString error;
        QVERIFY(!CopyListingFile(m_dir->filePath(QStringLiteral("absent.RL4")),
                                 m_dir->filePath(QStringLiteral("x.cache")), &error));
        QVERIFY(error.contains(QStringLiteral("absent.RL4")));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("x.cache"))));
    }

    // A full engine run writes Docs.RG4 with a SvRestore section that describes the run, and
    // Docs.RL4 with one line per copied file.
    void runWritesSettingsAndListing()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        // The archive name is recorded as CFileName even though this run does not compress, as the
        // Compressed key shows.
        rec.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
        rec.options.registry.use = true;
        // With the wait window on, the run must show the wait for copying the restore files.
        rec.options.internal.display.waitWindow = true;
        QCOMPARE(run(rec, ui), CopyRunState::Succeeded);

        const QString rg4 = m_dst + QStringLiteral("/Docs.RG4");
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        // The record learns where its settings file went.
        QCOMPARE(rec.options.restore.settingsFile, rg4);
        QVERIFY(QFileInfo(rg4).isFile());
        sv::platform::IniFile ini(rg4);
        QCOMPARE(ini.readString("SvRestore", "Destination"), m_dst);
        QCOMPARE(ini.readString("SvRestore", "Sources"), m_src);
        QCOMPARE(ini.readString("SvRestore", "ListFile"), rl4);
        QCOMPARE(ini.readString("SvRestore", "Compressed"), QStringLiteral("0"));
        QCOMPARE(ini.readString("SvRestore", "CFileName"), QStringLiteral("Sauvegarde.zip"));
        QCOMPARE(ini.readString("SvRestore", "Encrypted"), QStringLiteral("0"));
        QCOMPARE(ini.readString("SvRestore", "EncryptionMethod"), QStringLiteral("0"));
        QCOMPARE(ini.readString("SvRestore", "PasswordHash"), QString());
        QCOMPARE(ini.readString("SvRestore", "SaveRegistry"), QStringLiteral("1"));
        QCOMPARE(ini.readString("SvRestore", "RegistryFileName"), QStringLiteral("Registry.reg"));
        // The wait kind is recorded by TestUi's showWait.
        QVERIFY(ui.waits.contains(WaitKind::RestoreCopy));

        // Sorted, because the order of the walk over the source folder is not fixed.
        QStringList lines = readLines(rl4);
        lines.sort();
        const QString root = m_src + QLatin1Char('/');
        QCOMPARE(lines, QStringList({root + "|" + m_src + "/Lettres/a été.doc->Docs/Lettres/a été.doc",
                                     root + "|" + m_src + "/b.txt->Docs/b.txt"}));
        // The engine copy is written only when asked for.
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/sv")));
    }

    // A standard (non-mirror) job keeps adding to its listing from run to run.
    void standardListingAccumulates()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        QCOMPARE(run(rec, ui), CopyRunState::Succeeded);
        QCOMPARE(readLines(m_dst + QStringLiteral("/Docs.RL4")).size(), 2);

        // The second run copies only the new file (the others are up to date and listed again:
        // no duplicate), and a removed source stays in the accumulated listing.
        writeFile(m_src + QStringLiteral("/c.txt"), "c");
        // b.txt leaves the source but its copy stays in the backup, so its line stays listed.
        QVERIFY(QFile::remove(m_src + QStringLiteral("/b.txt")));
        TDuvarelRec again = makeRec(CopyMethod::Standard);
        QCOMPARE(run(again, ui), CopyRunState::Succeeded);
        const QStringList lines = readLines(m_dst + QStringLiteral("/Docs.RL4"));
        // Two lines from the first run plus c.txt: the files copied again or still up to date are
        // not listed twice.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QStringLiteral("->Docs/c.txt")));
    }

    // A mirror job deletes copies whose source is gone, so its listing holds only the files still
    // present: b.txt is removed and one line remains.
    void mirrorListingHoldsPresentFiles()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Mirror);
        QCOMPARE(run(rec, ui), CopyRunState::Succeeded);
        QVERIFY(QFile::remove(m_src + QStringLiteral("/b.txt")));
        TDuvarelRec again = makeRec(CopyMethod::Mirror);
        QCOMPARE(run(again, ui), CopyRunState::Succeeded);
        const QStringList lines = readLines(m_dst + QStringLiteral("/Docs.RL4"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("->Docs/Lettres/a été.doc")));
    }

    // When a mirror run has no source files left, its restore files are deleted along with the
    // copies.
    void emptyMirrorRunDeletesRestoreFiles()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Mirror);
        QCOMPARE(run(rec, ui), CopyRunState::Succeeded);
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.RG4")));
        // Nothing to back up any more.
        QVERIFY(QDir(m_src).removeRecursively());
        QVERIFY(QDir().mkpath(m_src));
        TDuvarelRec again = makeRec(CopyMethod::Mirror);
        // Emptying the whole backup is confirmed first.
        ui.boxAnswer = MsgAnswer::Yes;
        QCOMPARE(run(again, ui), CopyRunState::Succeeded);
        // The confirmation is found by its French wording and must be asked exactly once.
        QCOMPARE(ui.boxTexts.filter(QStringLiteral("La copie miroir va supprimer")).size(), 1);
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Docs.RG4")));
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Docs.RL4")));
    }

    // A run cancelled after recording a new file must leave the previous listing byte for byte and
    // keep the previous settings file.
    void cancelledRunKeepsPreviousFiles()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        QCOMPARE(run(rec, ui), CopyRunState::Succeeded);
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        QFile before(rl4);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray old = before.readAll();
        before.close();

        writeFile(m_src + QStringLiteral("/new.txt"), "n");
        TDuvarelRec again = makeRec(CopyMethod::Standard);
        // The recorder is driven directly, without the engine, so cancellation can be set exactly
        // after one file was entered.
        RestoreInfoRecorder recorder(ui);
        recorder.begin(again);
        recorder.enterFile(again, m_src + QStringLiteral("/new.txt"),
                           m_dst + QStringLiteral("/Docs/new.txt"));
        // Cancellation is requested before close, which is where the recorder decides whether to
        // replace the restore files.
        again.run.cancelRequested = true;
        // The settings being built go to a temporary file during the run; the path is kept to
        // check that close removes it.
        const QString temp = recorder.state().tempSettingsPath;
        QVERIFY(QFileInfo::exists(temp));
        ReportSink report;
        recorder.close(again, report);
        QFile after(rl4);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), old);
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.RG4")));
        // The settings being built never outlive the run.
        QVERIFY(!QFileInfo::exists(temp));
    }

    // An archive that cannot be saved (here: a write limit below its size, as on a full target)
    // stays the previous one, and so do the restore files: the listing never names a file that
    // the archive does not hold.
    void failedArchiveSaveKeepsRestoreFiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain archive") << QString();
        QTest::newRow("encrypted archive") << QStringLiteral("clé secrète");
    }
    // The first run saves an archive and the restore files; their bytes are kept. The second run
    // adds 2 MiB of noise under a 512 KiB write limit, so the archive save fails, and everything
    // must stay as the first run left it.
    void failedArchiveSaveKeepsRestoreFiles()
    {
        QFETCH(QString, key);
        TestUi ui;
        TDuvarelRec rec = makeZipRec(key);
        QCOMPARE(runZip(rec, ui), CopyRunState::Succeeded);
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        const QString rg4 = m_dst + QStringLiteral("/Docs.RG4");
        const QString zip = m_dst + QStringLiteral("/Sauvegarde.zip");
        QCOMPARE(readLines(rl4).size(), 2);
        const QByteArray listing = readFileOrMissing(rl4);
        const QByteArray settings = readFileOrMissing(rg4);
        const QByteArray archive = readFileOrMissing(zip);

        // 2 * 1024 * 1024 = 2,097,152 bytes that barely compress, four times the 512 * 1024 =
        // 524,288 byte limit.
        writeFile(m_src + QStringLiteral("/big.bin"), noise(2 * 1024 * 1024));
        TDuvarelRec again = makeZipRec(key);
        CopyRunState code = CopyRunState::Succeeded;
        {
            FileSizeLimit limit(512 * 1024);
            code = runZip(again, ui);
        }
        // A failed archive save makes the whole run fatal, even though errors are set to be
        // ignored.
        QCOMPARE(code, CopyRunState::FatalError);
        QCOMPARE(readFileOrMissing(zip), archive);
        QCOMPARE(readFileOrMissing(rl4), listing);
        QCOMPARE(readFileOrMissing(rg4), settings);
        // Hidden files are listed too, so a leftover temporary file or partial archive would show
        // up here.
        QCOMPARE(QDir(m_dst).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"Docs.RG4", "Docs.RL4", "Sauvegarde.zip"}));

        // The next run that can save lists the file.
        TDuvarelRec third = makeZipRec(key);
        // The third run, without the limit, saves the archive and lists big.bin.
        QCOMPARE(runZip(third, ui), CopyRunState::Succeeded);
        QVERIFY(readFileOrMissing(rl4).contains("big.bin"));
    }

    // A file that can no longer be read when the archive is saved is left out of the archive and
    // of the listing; a file whose older copy the archive still holds stays listed.
    void fileGoneAtSaveLeavesListing_data()
    {
        QTest::addColumn<bool>("inPreviousBackup");
        QTest::newRow("new file") << false;
        QTest::newRow("file of the previous backup") << true;
    }
    // Builds an archive by hand, so the source file can vanish after being added and before the
    // archive is saved. Its line must then stay in the listing only if the previous archive still
    // holds an older copy of it.
    void fileGoneAtSaveLeavesListing()
    {
        QFETCH(bool, inPreviousBackup);
        TestUi ui;
        const QString gone = m_src + QStringLiteral("/gone.txt");
        writeFile(gone, "first");
        // In the "previous backup" row, a first run puts gone.txt in the archive; new content then
        // makes the second run add it again.
        if (inPreviousBackup) {
            TDuvarelRec first = makeZipRec();
            QCOMPARE(runZip(first, ui), CopyRunState::Succeeded);
            writeFile(gone, "second version");
        }
        TDuvarelRec rec = makeZipRec();
        // force makes the run take every file, so gone.txt is added even when it did not change.
        rec.force = true;
        RestoreInfoRecorder recorder(ui);
        recorder.begin(rec);
        ZipOps zip(rec, ui);
        // The archive reports to the same recorder that the test feeds, so it can take lines back
        // out when a file cannot be saved.
        zip.setRestoreInfo(&recorder);
        // An empty string means the archive opened without error.
        QCOMPARE(zip.open(rec), QString());
        zip.announceSource(m_src);
        // Each file goes to the archive first, then to the recorder, as in a real run.
        for (const QString &file : {m_src + QStringLiteral("/b.txt"), gone}) {
            TCopyFileProc state;
            QVERIFY(zip.addFile(file, state));
            recorder.enterFile(rec, file, QString());
        }
        // The file is removed after being added, so the archive can no longer read it when it
        // saves.
        QVERIFY(QFile::remove(gone));
        QVERIFY(zip.close());
        ReportSink report;
        recorder.close(rec, report);

        const QString line = MakeListingLine(m_src, gone);
        const QStringList lines = readLines(m_dst + QStringLiteral("/Docs.RL4"));
        QVERIFY(lines.contains(MakeListingLine(m_src, m_src + QStringLiteral("/b.txt"))));
        // gone.txt is listed only when the previous backup had it; b.txt is listed either way.
        QCOMPARE(lines.contains(line), inPreviousBackup);
        ZipArchive archive;
        QCOMPARE(archive.open(m_dst + QStringLiteral("/Sauvegarde.zip"), ZipArchive::OpenMode::ReadOnly),
                 QString());
        // locate gives a negative index for a name the archive does not hold.
        QCOMPARE(archive.locate(QStringLiteral("Docs/gone.txt")) >= 0, inPreviousBackup);
    }

    // Lines taken out of a listing stay out of what it writes, however large it is, and come
    // back when they are entered again.
    void listingLinesTakenOut()
    {
        // 30,000 lines make the listing large enough that removal and saving are checked beyond a
        // few entries.
        RestoreListing listing;
        for (int i = 0; i < 30000; ++i)
            QVERIFY(listing.add(QStringLiteral("/r/|/r/f%1->r/f%1").arg(i)));
        // removeBytes takes the line's byte form, and returns true only if the line was there; the
        // second removal of f7 and a line never added both return false.
        QVERIFY(listing.removeBytes("/r/|/r/f7->r/f7"));
        QVERIFY(listing.removeBytes("/r/|/r/f29999->r/f29999"));
        QVERIFY(!listing.removeBytes("/r/|/r/f7->r/f7"));
        QVERIFY(!listing.removeBytes("not listed"));
        QCOMPARE(listing.size(), 29998);
        QVERIFY(!listing.contains(QStringLiteral("/r/|/r/f7->r/f7")));
        const QString path = m_dir->filePath(QStringLiteral("x.RL4"));
        QVERIFY(listing.save(path));
        QStringList lines = readLines(path);
        QCOMPARE(lines.size(), 29998);
        QVERIFY(!lines.contains(QStringLiteral("/r/|/r/f7->r/f7")));
        QCOMPARE(lines.at(7), QStringLiteral("/r/|/r/f8->r/f8"));
        // A line taken out can be added again as new.
        QVERIFY(listing.add(QStringLiteral("/r/|/r/f7->r/f7")));
        QCOMPARE(listing.size(), 29999);
        QVERIFY(listing.save(path));
        QCOMPARE(readLines(path).size(), 29999);
        QCOMPARE(listing.lines().size(), 29999);
    }

    // What a run writes as its listing, byte for byte, against what the listing's writer wrote
    // before it learnt to keep the previous file: a first run, a rerun with nothing new, new
    // files, files taken out again, Windows lines beside raw bytes, a hand-edited file, a
    // cancelled run and a listing that cannot be read. "@S@" stands for the source folder's
    // bytes; the expected bytes were written by that earlier writer.
    void listingBytesOfRuns_data()
    {
        // previous is the listing before the run ("@S@" stands for the source folder's bytes);
        // entered and forgotten are names under the source given to enterFile and forgetFile;
        // untouched means the old file must keep its inode and change time.
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QString>("obstacle"); // "unreadable": mode 000; "folder": a folder there
        QTest::addColumn<QByteArrayList>("entered");
        QTest::addColumn<QByteArrayList>("forgotten");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QByteArray>("expected"); // "<missing>" when no listing is left
        QTest::addColumn<bool>("untouched");      // the previous file left as it was, not written again

        // Three names: plain, UTF-8 accented in a subfolder, and raw bytes that are not UTF-8.
        const QByteArrayList names = {"a.txt", "sous/\xc3\xa9t\xc3\xa9.txt", "caf\xe9 \xff.txt"};
        const QByteArray a = "@S@/|@S@/a.txt->Docs/a.txt\r\n";
        const QByteArray ete = "@S@/|@S@/sous/\xc3\xa9t\xc3\xa9.txt->Docs/sous/\xc3\xa9t\xc3\xa9.txt\r\n";
        const QByteArray raw = "@S@/|@S@/caf\xe9 \xff.txt->Docs/caf\xe9 \xff.txt\r\n";
        const QByteArray b = "@S@/|@S@/b.txt->Docs/b.txt\r\n";
        // The listing a first run over the three names writes, in the order they were entered.
        const QByteArray first = a + ete + raw;
        const QByteArray winCp1252 = "C:\\Docs\\|C:\\Docs\\\xe9t\xe9.txt->Docs\\\xe9t\xe9.txt\r\n";
        const QByteArray winUtf8 =
            "C:\\Docs\\|C:\\Docs\\\xc3\xa9t\xc3\xa9.txt->Docs\\\xc3\xa9t\xc3\xa9.txt\r\n";
        const QByteArray share = "\\\\serveur\\part\\|\\\\serveur\\part\\x.doc->x.doc\r\n";
        const QByteArray winAscii = "C:\\Docs\\|C:\\Docs\\a.txt->Docs\\a.txt\r\n";
        const QByteArrayList none;

        // With no listing before, the run writes its own lines.
        QTest::newRow("first run") << QByteArray() << QString() << names << none << false << first << false;
        // Entering only names already listed leaves the file unwritten.
        QTest::newRow("nothing new") << first << QString() << names << none << false << first << true;
        // a.txt is already listed, so only b.txt and sous/c.txt are appended, in the order
        // entered.
        QTest::newRow("new files") << first << QString() << QByteArrayList{"b.txt", "a.txt", "sous/c.txt"}
                                   << none << false << first + b + "@S@/|@S@/sous/c.txt->Docs/sous/c.txt\r\n"
                                   << false;
        // Forgotten names are dropped from the old lines and from the new ones, so b.txt, entered
        // then forgotten, does not appear.
        QTest::newRow("files taken out")
            << first << QString() << names + QByteArrayList{"b.txt", "c.txt"}
            << QByteArrayList{"a.txt", "b.txt"} << false << ete + raw + "@S@/|@S@/c.txt->Docs/c.txt\r\n"
            << false;
        // When every line is forgotten, no listing file is left at all.
        QTest::newRow("every file taken out")
            << first << QString() << names << names << false << QByteArray("<missing>") << false;
        // Windows lines in cp1252 next to raw Linux names are rewritten with their old bytes.
        QTest::newRow("windows cp1252 beside raw bytes, nothing new")
            << winCp1252 + share + first << QString() << names << none << false << winCp1252 + share + first
            << false;
        QTest::newRow("windows cp1252 beside raw bytes, new file")
            << winCp1252 + share + first << QString() << QByteArrayList{"b.txt"} << none << false
            << winCp1252 + share + first + b << false;
        // A Windows line kept in UTF-8 turns cp1252 once a raw name joins it.
        QTest::newRow("windows utf-8, then raw bytes") << winUtf8 + winAscii << QString() << names << none
                                                       << false << winCp1252 + winAscii + first << false;
        QTest::newRow("windows utf-8, nothing new")
            << winUtf8 + winAscii + a << QString() << QByteArrayList{"a.txt"} << none << false
            << winUtf8 + winAscii + a << true;
        // With no raw name in the file, the cp1252 Windows line becomes UTF-8 when a new line is
        // added.
        QTest::newRow("windows cp1252 only") << winCp1252 + share << QString() << QByteArrayList{"a.txt"}
                                             << none << false << winUtf8 + share + a << false;
        // Pure ASCII Windows lines beside raw names need no new encoding, so the file is left
        // untouched.
        QTest::newRow("ascii windows lines beside raw bytes")
            << winAscii + first << QString() << names << none << false << winAscii + first << true;
        // The hand-edited listing has empty lines, LF ends, a repeated line, a stray "x\ry" line
        // and no final line end. The result drops the empty lines, the repeat and the stray line,
        // ends every line with CR LF, and appends n.txt.
        QTest::newRow("hand-edited")
            << QByteArray("\r\n@S@/|@S@/a.txt->Docs/a.txt\n\n@S@/|@S@/b.txt->Docs/b.txt\r\n"
                          "@S@/|@S@/a.txt->Docs/a.txt\r\nx\ry\r\n@S@/|@S@/z.txt->Docs/z.txt")
            << QString() << QByteArrayList{"a.txt", "n.txt"} << none << false
            << a + b + "@S@/|@S@/z.txt->Docs/z.txt\r\n@S@/|@S@/n.txt->Docs/n.txt\r\n"
            << false;
        // A cancelled run keeps the previous file untouched, even though b.txt was entered.
        QTest::newRow("cancelled") << first << QString() << QByteArrayList{"b.txt"} << none << true << first
                                   << true;
        // The run lists its own files (the previous ones cannot be known).
        QTest::newRow("unreadable") << first << QStringLiteral("unreadable") << QByteArrayList{"b.txt"}
                                    << none << false << b << false;
        // When a folder stands at the listing's path, no listing is written and the folder stays.
        QTest::newRow("folder") << QByteArray() << QStringLiteral("folder") << QByteArrayList{"b.txt"} << none
                                << false << QByteArray("<missing>") << false;
    }

    // Writes the previous listing with the real source bytes, makes the obstacle of the row,
    // drives a recorder through the row's files, and compares the result with @S@ put back in
    // place of the source bytes.
    void listingBytesOfRuns()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QString, obstacle);
        QFETCH(QByteArrayList, entered);
        QFETCH(QByteArrayList, forgotten);
        QFETCH(bool, cancelled);
        QFETCH(QByteArray, expected);
        QFETCH(bool, untouched);
        const QByteArray src = sv::platform::encodeFileName(m_src);
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        // writeFile runs only when there is a previous listing, so the "first run" and "folder"
        // rows start with no file.
        if (!previous.isEmpty())
            writeFile(rl4, QByteArray(previous).replace("@S@", src));
        if (obstacle == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(rl4));
        const bool unreadable = obstacle == QStringLiteral("unreadable");
        if (unreadable) {
            // Owner write permission only, so the file cannot be opened for reading.
            QVERIFY(QFile::setPermissions(rl4, QFileDevice::WriteOwner));
            // A user that still reads the file despite the missing permission makes this row
            // meaningless, so it is skipped.
            if (::access(QFile::encodeName(rl4).constData(), R_OK) == 0)
                QSKIP("this user reads every file");
        }
        // The inode and change time before the run, kept to prove later that an untouched file was
        // not written again.
        struct stat before = {};
        const bool existed = ::stat(QFile::encodeName(rl4).constData(), &before) == 0;

        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        RestoreInfoRecorder recorder(ui);
        recorder.begin(rec);
        // Joins the raw bytes of the source path and the name, then decodes them, so a raw name
        // reaches the recorder exactly as a walk would give it.
        const auto path = [this](const QByteArray &name) {
            return sv::platform::decodeFileName(sv::platform::encodeFileName(m_src) + '/' + name);
        };
        for (const QByteArray &name : std::as_const(entered))
            QCOMPARE(recorder.enterFile(rec, path(name), QString()), QString());
        for (const QByteArray &name : std::as_const(forgotten))
            recorder.forgetFile(rec, path(name));
        rec.run.cancelRequested = cancelled;
        ReportSink report;
        recorder.close(rec, report);

        // Read permission is given back before reading the result and before cleanup deletes the
        // folder.
        if (unreadable)
            QVERIFY(QFile::setPermissions(rl4, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // readFileOrMissing gives "<missing>" when there is nothing to read, which the rows expect
        // when no listing remains.
        QByteArray written = readFileOrMissing(rl4);
        if (obstacle == QStringLiteral("folder"))
            QVERIFY(QFileInfo(rl4).isDir());
        QCOMPARE(written.replace(src, "@S@"), expected);
        // A listing the same as before is left as it was, not written again.
        if (untouched) {
            QVERIFY(existed);
            struct stat after = {};
            QCOMPARE(::stat(QFile::encodeName(rl4).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        }
    }

    // The real program, run again over sources that did not change, leaves the listing and the
    // settings as they were (same bytes, not even written again); a new file adds its line at the
    // end of the listing and nothing else.
    void rerunOfRealJobKeepsListing()
    {
        // A raw-byte name and an accented one beside plain names.
        const QByteArray src = sv::platform::encodeFileName(m_src);
        // These names are created through ::open on raw bytes, because a name that is not UTF-8
        // cannot be written through a QString path reliably; sous is made first for sous/f1.txt.
        for (const QByteArray &name : {QByteArray("/caf\xe9 \xff.txt"), QByteArray("/sous/f1.txt")}) {
            QVERIFY(QDir().mkpath(m_src + QStringLiteral("/sous")));
            const int fd = ::open((src + name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QString job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        // A copy job with date checks off and restore information on, without the engine copy, so
        // only the listing and settings files are compared.
        sv::test::writeJob(
            job, sv::test::with(sv::test::copyJob(m_src, m_dst),
                                {{"Copy/DateUse", "0"}, {"RstOpt/Use", "1"}, {"RstOpt/CopySVLoader", "0"}}));
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        // Runs the real program without any user, with a 60 s limit; its stderr is shown if it
        // does not finish.
        const auto runJob = [&] {
            const sv::test::SvkernelRun run =
                sv::test::runSvkernel({job, QStringLiteral("-unattended")}, {}, 60000);
            QVERIFY2(run.finished, qPrintable(run.stderrText));
        };
        // The file's identity and time of change: a file written again gets new ones.
        const auto stamp = [](const QString &path) {
            struct stat st = {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                return QByteArray("<missing>");
            return QByteArray::number(quint64(st.st_ino)) + ' ' +
                   QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                   QByteArray::number(qint64(st.st_mtim.tv_nsec));
        };
        const QString rg4 = m_dst + QStringLiteral("/Docs.RG4");
        runJob();
        const QByteArray first = readFileOrMissing(rl4);
        const QByteArray settings = readFileOrMissing(rg4);
        // Four files: the two from init and the two made here, one CR LF each.
        QCOMPARE(first.count("\r\n"), 4);
        QVERIFY(first.contains(src + "/|" + src + "/caf\xe9 \xff.txt->Docs/caf\xe9 \xff.txt\r\n"));
        const QByteArray listingStamp = stamp(rl4);
        const QByteArray settingsStamp = stamp(rg4);

        // A second run with nothing new must keep both files, their bytes and their stamps.
        runJob();
        QCOMPARE(readFileOrMissing(rl4), first);
        QCOMPARE(readFileOrMissing(rg4), settings);
        QCOMPARE(stamp(rl4), listingStamp);
        QCOMPARE(stamp(rg4), settingsStamp);

        writeFile(m_src + QStringLiteral("/sous/nouveau.txt"), "n");
        // A new file adds only its own line, at the end of the listing.
        runJob();
        QCOMPARE(readFileOrMissing(rl4),
                 first + src + "/|" + src + "/sous/nouveau.txt->Docs/sous/nouveau.txt\r\n");
    }

    // A run killed at any moment, while it reads the previous listing, walks the sources or
    // writes the new listing, leaves the previous listing whole or the new one whole. The
    // previous listing is large (files backed up long ago), so that most of a run is spent on it.
    void killedRunLeavesWholeListing()
    {
        // 200,000 lines of old files put in front of the listing, so reading and writing it takes
        // up most of a run.
        const QByteArray src = sv::platform::encodeFileName(m_src);
        QByteArray listing;
        for (int i = 0; i < 200000; ++i)
            listing += src + "/|" + src + "/ancien/f" + QByteArray::number(i) + ".txt->Docs/ancien/f" +
                       QByteArray::number(i) + ".txt\r\n";
        const QString job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        sv::test::writeJob(
            job, sv::test::with(sv::test::copyJob(m_src, m_dst),
                                {{"Copy/DateUse", "0"}, {"RstOpt/Use", "1"}, {"RstOpt/CopySVLoader", "0"}}));
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        // The run as it goes to its end, once, to know how long it takes.
        const sv::test::SvkernelRun run =
            sv::test::runSvkernel({job, QStringLiteral("-unattended")}, {}, 120000);
        QVERIFY2(run.finished, qPrintable(run.stderrText));
        QByteArray current = readFileOrMissing(rl4);
        writeFile(rl4, listing + current);
        current = listing + current;
        QElapsedTimer timer;
        // The timed run has one new file, so it both reads and writes the large listing, as the
        // killed runs will.
        writeFile(m_src + QStringLiteral("/n0.txt"), "n");
        timer.start();
        QVERIFY(sv::test::runSvkernel({job, QStringLiteral("-unattended")}, {}, 120000).finished);
        // whole, in milliseconds, sets the times at which the runs below are killed.
        const qint64 whole = timer.elapsed();
        current += src + "/|" + src + "/n0.txt->Docs/n0.txt\r\n";
        QCOMPARE(readFileOrMissing(rl4), current);

        // Files a killed run did not list are listed by the next run that ends, in walk order.
        QSet<QByteArray> unlisted;
        int killed = 0;
        // Run k is killed after whole * k / 12 ms; with whole = 2400, run 5 is killed after 1000
        // ms. The kill times spread over the reading, the walk and the writing.
        for (int k = 1; k <= 12; ++k) {
            const QByteArray name = "n" + QByteArray::number(k) + ".txt";
            writeFile(m_src + QLatin1Char('/') + QString::fromLatin1(name), "n");
            unlisted << src + "/|" + src + "/" + name + "->Docs/" + name;
            QProcess process;
            sv::test::startSvkernel(process, {job, QStringLiteral("-unattended")});
            QThread::msleep(static_cast<unsigned long>(whole * k / 12));
            // A run that ended before the sleep was over is not killed, and counts as a normal
            // run.
            if (process.state() == QProcess::Running) {
                ::kill(pid_t(process.processId()), SIGKILL);
                ++killed;
            }
            QVERIFY(process.waitForFinished(60000));
            const QByteArray found = readFileOrMissing(rl4);
            // An unchanged listing means the run was killed before it wrote; its files stay in
            // unlisted for the next run.
            if (found == current)
                continue;
            // Otherwise the whole previous listing must be kept as a prefix, and the new part must
            // end with a full CR LF line, never a partial one.
            QVERIFY2(found.startsWith(current) && found.endsWith("\r\n"),
                     qPrintable(QStringLiteral("%1 bytes after %2 ms, %3 before")
                                    .arg(found.size())
                                    .arg(whole * k / 12)
                                    .arg(current.size())));
            // The new part ends with "\r\n", so splitting on LF leaves an empty last piece, which
            // first(size - 1) skips.
            const QList<QByteArray> added = found.mid(current.size()).split('\n');
            QSet<QByteArray> lines;
            for (const QByteArray &line : added.first(added.size() - 1)) {
                QVERIFY(line.endsWith('\r'));
                lines << line.chopped(1);
            }
            // Putting the lines in a set must not shrink their count, so no line was written
            // twice.
            QCOMPARE(lines.size(), added.size() - 1);
            // The lines added are exactly the names created since the last listing that ended.
            QCOMPARE(lines, unlisted);
            unlisted.clear();
            current = found;
        }
        // At least one run must have been killed while it was running, or the test proved nothing
        // about kills.
        QVERIFY(killed > 0);
    }

    // With copyLoader on, close copies a restorer bundle next to the backup: an executable "sv"
    // and the bundle's files under sv-restauration.
    void engineCopyWritten()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        rec.options.restore.copyLoader = true;
        // A bundle of one file and its manifest stands for the engine's.
        const QString bundle = m_dir->filePath(QStringLiteral("moteur"));
        writeFile(bundle + QStringLiteral("/bin/svkernel"), "moteur");
        // The manifest lists the bundle's files; its first line and the numbers are only the
        // format the recorder reads.
        writeFile(bundle + QStringLiteral("/MANIFEST"), "sv-restauration 1234\n5678 6 bin/svkernel\n");
        // The environment points the recorder at this bundle instead of a bundle it finds itself.
        RestoreInfoEnv env;
        env.restorerBundle = bundle;
        RestoreInfoRecorder recorder(ui, env);
        recorder.begin(rec);
        (void)recorder.enterFile(rec, m_src + QStringLiteral("/b.txt"), QString());
        ReportSink report;
        recorder.close(rec, report);
        const QFileInfo copy(m_dst + QStringLiteral("/sv"));
        QVERIFY(copy.isFile());
        QVERIFY(copy.isExecutable());
        QCOMPARE(readFile(m_dst + QStringLiteral("/sv-restauration/bin/svkernel")), QByteArray("moteur"));
    }

    // An encrypted run records Encrypted as 1 and stores the job file's digest of the key, never
    // the key itself.
    void encryptedRunRecordsDigest()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        rec.options.encrypt.use = true;
        rec.options.encrypt.key = QStringLiteral("secret");
        RestoreInfoRecorder recorder(ui);
        recorder.begin(rec);
        recorder.enterFile(rec, m_src + QStringLiteral("/b.txt"), QString());
        ReportSink report;
        recorder.close(rec, report);
        sv::platform::IniFile ini(m_dst + QStringLiteral("/Docs.RG4"));
        QCOMPARE(ini.readString("SvRestore", "Encrypted"), QStringLiteral("1"));
        QCOMPARE(ini.readString("SvRestore", "PasswordHash"),
                 sv::shared::JobFile::passwordDigest(QStringLiteral("secret")));
    }

    // A job renamed from Docs.sv4 to Papiers.sv4 has its restore files renamed when a run begins,
    // so it goes on with its earlier history.
    void renamedJobRelinksRestoreFiles()
    {
        const QString renamed = m_dir->filePath(QStringLiteral("Papiers.sv4"));
        {
            sv::platform::IniFile ini(m_job);
            // The name recorded at the last run tells the relink which base the restore files
            // still carry.
            ini.writeString(QStringLiteral("SmartRelink"), QStringLiteral("LastCopyName"),
                            QStringLiteral("Docs.sv4"));
            QVERIFY(ini.save());
        }
        QVERIFY(QFile::rename(m_job, renamed));
        // Four restore files with the old base; their content "x" is checked later through the
        // listing.
        for (const char *ext : {".RG4", ".RL4", ".cache", ".svp"})
            writeFile(m_dst + QStringLiteral("/Docs") + QLatin1String(ext), "x");
        // A file of another job must not be touched.
        writeFile(m_dst + QStringLiteral("/Autre.RG4"), "x");

        // makeRec reads m_job, so the record now names the renamed job.
        m_job = renamed;
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        RestoreInfoRecorder recorder(ui);
        recorder.begin(rec);
        for (const char *ext : {".RG4", ".RL4", ".cache", ".svp"}) {
            QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Papiers") + QLatin1String(ext)));
            QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Docs") + QLatin1String(ext)));
        }
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Autre.RG4")));
        sv::platform::IniFile ini(renamed);
        QCOMPARE(ini.readString(QStringLiteral("SmartRelink"), QStringLiteral("LastCopyName")),
                 QStringLiteral("Papiers.sv4"));
        // The accumulated listing of the old name is the one continued.
        QCOMPARE(recorder.state().listing.lines(), QStringList{QStringLiteral("x")});
        // Cancelled, so close writes nothing over the renamed files.
        rec.run.cancelRequested = true;
        ReportSink report;
        recorder.close(rec, report);
    }

    // A file of the old name that cannot take the new one (here the new name is too long for the
    // file system) is told, and the old name stays recorded, so the next run tries again instead
    // of leaving that file behind for good.
    void relinkFailureKeepsOldName()
    {
        // The longest base whose job file can still be saved through a temporary name beside it.
        const QString longBase(244, QLatin1Char('p'));
        const QString renamed = m_dir->filePath(longBase + QStringLiteral(".sv4"));
        {
            sv::platform::IniFile ini(m_job);
            ini.writeString(QStringLiteral("SmartRelink"), QStringLiteral("LastCopyName"),
                            QStringLiteral("Docs.sv4"));
            QVERIFY(ini.save());
        }
        QVERIFY(QFile::rename(m_job, renamed));
        m_job = renamed;
        writeFile(m_dst + QStringLiteral("/Docs.RG4"), "x");
        // The relink keeps what follows the old base: 244 + ".sauvegarde-du-lundi.RL4" (24 bytes)
        // = 268 bytes, longer than the 255 bytes common file systems allow, while ".RG4" gives 248
        // bytes, which fits.
        writeFile(m_dst + QStringLiteral("/Docs.sauvegarde-du-lundi.RL4"), "x"); // 268 bytes renamed

        // An empty string would mean success; on failure the text names the file that kept its
        // name.
        const QString error = SmartRelinkRestoreFiles(renamed, m_dst);
        QVERIFY2(error.contains(QStringLiteral("Docs.sauvegarde-du-lundi.RL4")), qPrintable(error));
        // The RG4 file could take the new name and did.
        QVERIFY(QFileInfo::exists(m_dst + QLatin1Char('/') + longBase + QStringLiteral(".RG4")));
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.sauvegarde-du-lundi.RL4")));
        sv::platform::IniFile ini(renamed);
        // The old name stays recorded, so the next run will try the RL4 file again.
        QCOMPARE(ini.readString(QStringLiteral("SmartRelink"), QStringLiteral("LastCopyName")),
                 QStringLiteral("Docs.sv4"));
    }

    // RestoreInfoDelete removes the job's RG4, RL4, cache and svp files and the engine copy "sv",
    // returns how many it removed, and leaves other files with the job's base, such as Docs.txt.
    void deleteRemovesTheFiveFiles()
    {
        for (const char *name : {"Docs.RG4", "Docs.RL4", "Docs.cache", "Docs.svp", "sv", "Docs.txt"})
            writeFile(m_dst + QLatin1Char('/') + QLatin1String(name), "x");
        // The destination folder is given with its trailing separator.
        QCOMPARE(RestoreInfoDelete(m_dst + QLatin1Char('/'), m_job), 5);
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.txt")));
        // A folder that does not exist gives 0.
        QCOMPARE(RestoreInfoDelete(m_dir->filePath(QStringLiteral("none/")), m_job), 0);
    }

    // RestoreVersions gives the settings files from which a job can be restored: one at most for a
    // fixed destination, one per recorded folder for a dated one.
    void versionsOfFixedAndDynamicJobs()
    {
        // Fixed destination: the one version when its RG4 exists.
        {
            sv::platform::IniFile ini(m_job);
            ini.writeString(QStringLiteral("Copy"), QStringLiteral("Source"), m_src);
            ini.writeString(QStringLiteral("Copy"), QStringLiteral("Destination"), m_dst);
            QVERIFY(ini.save());
        }
        // Until the RG4 file exists, there is no version.
        QVERIFY(RestoreVersions(m_job).isEmpty());
        writeFile(m_dst + QStringLiteral("/Docs.RG4"), "[SvRestore]\r\n");
        QCOMPARE(RestoreVersions(m_job), QStringList{m_dst + QStringLiteral("/Docs.RG4")});

        // Dynamic destination: one version per recorded folder whose RG4 exists.
        const QString v1 = m_dir->filePath(QStringLiteral("v/1"));
        const QString v2 = m_dir->filePath(QStringLiteral("v/2"));
        const QString v3 = m_dir->filePath(QStringLiteral("v/3"));
        {
            sv::platform::IniFile ini(m_job);
            // A destination with %SV_DATE% changes from run to run, so the versions come from the
            // copy list of the job.
            ini.writeString(QStringLiteral("Copy"), QStringLiteral("Destination"),
                            m_dir->filePath(QStringLiteral("v/%SV_DATE%")));
            QVERIFY(ini.save());
        }
        const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0));
        // Three folders are recorded, a day apart.
        QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0, v1));
        QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0.addDays(1), v2));
        QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0.addDays(2), v3));
        // v2 gets no RG4 file, so it must be left out of the versions.
        writeFile(v1 + QStringLiteral("/Docs.RG4"), "[SvRestore]\r\n");
        writeFile(v3 + QStringLiteral("/Docs.RG4"), "[SvRestore]\r\n");
        // Only folders with an RG4 file count, and they come in the order in which they were
        // recorded.
        QCOMPARE(RestoreVersions(m_job),
                 QStringList({v1 + QStringLiteral("/Docs.RG4"), v3 + QStringLiteral("/Docs.RG4")}));
    }
};

// A test main with no GUI; the moc include gives the private slots their meta-object code.
QTEST_GUILESS_MAIN(TestRestoreInfo)
#include "TestRestoreInfo.moc"
