/*
 * Tests the copy engine end to end on real folders, plus the pieces it is built from. init gives
 * each test a fresh temporary folder with a source ending in src/Data and an empty dst. A test
 * fills them, builds a TDuvarelRec with makeRec, changes only the options it exercises, and runs
 * it through runCopy or runCopyWithListing. TestUi answers every prompt and message box with
 * preset values and records them; Run's ReportSink collects the report lines. The checks read the
 * target tree, the counters in rec.run and the report text. Some tests call FileSelection,
 * copyFileBlocks, ExcludeList and TExcludeForm directly, or start the program as a separate
 * process for unattended runs.
 */
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/ExcludeList.h"
#include "engine/core/FileAttributes.h"
#include "engine/core/FileCopy.h"
#include "engine/core/FileSelection.h"
#include "engine/core/SourceWalker.h"
#include "engine/core/forms/ExcludeForm.h"
#include "engine/restore/RestoreInfo.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace sv::engine;
using sv::test::setMtime;

namespace {

using sv::test::readFileOrMissing;
using sv::test::writeFile;

// A copy window that shows nothing but records what the engine pushed to it, and can press
// "Annuler" in the middle of a file.
class TestCopyWindow : public CopyWindow
{
public:
    // Returned by isShown. It stays false unless a test sets it, as cancelKeepsPreviousCopy does
    // to have the window treated as visible.
    bool shown = false;
    int percentCalls = 0;
    // The counter starts at 1, so the default -1 never matches and the window never cancels. With
    // 3, the third setFilePercent call sets cancelRequested on the run the window holds.
    int cancelAtPercentCall = -1;
    QStringList warnings;

    bool isShown() const override { return shown; }
    // Counts every progress call. At the chosen call it raises the cancel flag, but only once
    // m_run is set; cancelKeepsPreviousCopy sets it through showWindow before the run starts.
    void setFilePercent(int) override
    {
        ++percentCalls;
        if (percentCalls == cancelAtPercentCall && m_run)
            m_run->cancelRequested = true;
    }
    // Collected in order so the worker tests can compare the warnings of a pooled run with those
    // of a plain one, list against list.
    void addWarning(const QString &text) override { warnings << text; }
};

// Stands in for every dialog the engine may open. No call blocks: each one records what it was
// given and returns the answer the test set in the fields below.
class TestUi : public EngineUi
{
public:
    TestCopyWindow window;
    // Used by errorPrompt when answerPrompt is empty. The default is DialogIgnore, so a prompt
    // that a test did not plan for skips the file instead of retrying.
    int promptAnswer = DialogIgnore;
    // The `left` argument of each errorPrompt call, in order. With three retries and Retry
    // answered each time, the retries test expects {2, 1, 0}.
    QList<int> attemptsLeft;
    // Returned by every messageBox call, whatever its text. The mirror guard tests set Yes or No,
    // and checkSourcesAsks sets Ok or Cancel.
    MsgAnswer boxAnswer = MsgAnswer::Ok;
    QStringList boxTexts;
    // Counts cancelWindow calls. The empty CancelChoices it returns leaves the engine's defaults
    // in force, and the cancellation tests expect exactly one call.
    int cancelWindows = 0;

    std::function<int(const TCopyFileProc &)> answerPrompt; // wins over promptAnswer when set
    QStringList promptTexts;

    // Records each prompt as source, message and progress joined by '|'. This lets
    // workerErrorsAsOnThePlainPath compare prompt texts between pooled and plain runs, and check
    // that the prompt names the failing source first.
    int errorPrompt(const TCopyFileProc &state, int left, const TErrorOptions &) override
    {
        attemptsLeft << left;
        promptTexts << state.source + QLatin1Char('|') + state.message + QLatin1Char('|') + state.progress;
        return answerPrompt ? answerPrompt(state) : promptAnswer;
    }
    CopyWindow &copyWindow() override { return window; }
    CancelChoices cancelWindow(const TDuvarelRec &) override
    {
        ++cancelWindows;
        return {};
    }
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        boxTexts << text;
        return boxAnswer;
    }
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

// Gives every test the same starting record: recursive, continue on error, full names, no date or
// size criterion, a report at the maximal level, and errors handled without a message. Each test
// then changes only the fields it is about.
TDuvarelRec makeRec(const QString &src, const QString &dst)
{
    TDuvarelRec r;
    // Called before the assignments below, so whatever it sets up for the run does not override
    // the test's own values.
    initialiseForRun(r, QDateTime::currentDateTime());
    r.source = src;
    r.destination = dst;
    r.recursive = true;
    r.continueOnError = true;
    r.fullNames = true;
    r.dateIgnore = true;
    r.sizeIgnore1 = true;
    r.sizeIgnore2 = true;
    r.options.report.use = true;
    r.log.level = ReportMaximal;
    // No message with a default of Ignore means a failing file is counted as an error and the walk
    // goes on. The retries test sets the mode, action and count per row.
    r.options.errors.mode = ErrorMode::NoMessage;
    r.options.errors.defaultAction = DialogIgnore;
    r.options.errors.retries = 3;
    // All three display flags are off, so no display option is in play during a test run.
    r.options.internal.display = TDisplayFlags{false, false, false};
    return r;
}

// Gathers one run's inputs and outputs. The sink only adds lines, so each runCopy call needs its
// own Run or the reports of two runs would mix.
struct Run
{
    CopyRunState code = CopyRunState::Succeeded;
    ReportSink sink;
    std::function<int(const QString &target, qint64 offset)> writeFault;  // CopyHooks::writeFault
    // Passed to setWorkerCount as is. The tests use 0 for the plain path, where the copy's own
    // blocks report progress, and 1 or 2 for a pool of copy workers.
    int workers = -1;                                                     // -1: the engine's choice
    // Called on the worker threads, so any state it touches must be atomic, as the block counters
    // and the held/release flags of the worker tests are.
    std::function<void(const QByteArray &name, qint64 copied)> blockHook; // on the copy workers

    // Keeps the order in which the sink received the lines, which is what the comparisons of
    // copied and up-to-date lines depend on.
    QStringList linesOfKind(ReportLineKind kind) const
    {
        QStringList out;
        for (const ReportLine &l : sink.lines) {
            if (l.kind == kind)
                out << l.text;
        }
        return out;
    }
    // A substring test, so a check can name the fixed start of a message while the system error
    // text that follows varies.
    bool hasLine(ReportLineKind kind, const QString &part) const
    {
        const QStringList lines = linesOfKind(kind);
        for (const QString &l : lines) {
            if (l.contains(part))
                return true;
        }
        return false;
    }
};

// Wires the sink and the write fault into CopyHooks, builds the engine on this record and UI, and
// applies the worker settings before starting. The record is changed by the run: tests read
// rec.run's counters afterwards, and running the same rec again carries those fields along.
void runCopy(TDuvarelRec &rec, TestUi &ui, Run &run)
{
    CopyHooks hooks;
    hooks.report = &run.sink;
    hooks.writeFault = run.writeFault;
    CopyEngine engine(rec, ui, hooks);
    engine.setWorkerCount(run.workers);
    engine.setWorkerBlockHook(run.blockHook);
    run.code = engine.runCopy();
}

// Lists hidden and system entries too, relative to `folder` and sorted, so a comparison does not
// depend on directory order. For example, a target holding Data/a.txt gives {"Data",
// "Data/a.txt"}. Links are listed but not entered.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Files named by their bytes: Qt's file classes cannot name what is not UTF-8.
void writeRawFile(const QByteArray &path, const QByteArray &data)
{
    std::error_code ec;
    // Creates the parent folders first. An error lands in ec instead of throwing, and the check
    // below fails the test with its message.
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path(), ec);
    QVERIFY2(!ec, ec.message().c_str());
    // O_TRUNC lets the same path be rewritten between runs. O_CLOEXEC keeps the descriptor out of
    // any process the test starts.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    // A single write call; anything less than the full length fails. As with every QVERIFY or
    // QCOMPARE in a helper, a failure returns from the helper only, and the calling test then
    // fails on its own checks.
    QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
    ::close(fd);
}

QByteArray readRawFile(const QByteArray &path)
{
    // Returns "<missing>" rather than an empty array when the file cannot be opened, so a missing
    // file never compares equal to an empty one.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray data;
    char buffer[4096];
    // Reads 4,096 bytes at a time until read returns 0 at the end or -1 on an error; an error ends
    // the data early without being reported.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// A copy run with the restore information as the job run wires it: the listing goes to
// <dst>/Job.RL4.
void runCopyWithListing(TDuvarelRec &rec, TestUi &ui, Run &run, const QString &jobFile)
{
    // Both fields are set before phase.prepare(rec), because prepare works from this record. phase
    // stays in scope until runCopy returns, which keeps what it handed to hooks.restoreInfo alive
    // through the run.
    rec.options.restore.use = true;
    rec.options.internal.jobFilePath = jobFile;
    RestoreInfoRunPhase phase(&ui);
    CopyHooks hooks;
    hooks.report = &run.sink;
    hooks.restoreInfo = phase.prepare(rec);
    CopyEngine engine(rec, ui, hooks);
    engine.setWorkerCount(run.workers);
    engine.setWorkerBlockHook(run.blockHook);
    run.code = engine.runCopy();
}

// The lines of a listing file; fails when the file holds a line break other than its CR LF ends.
QList<QByteArray> listingLines(const QByteArray &bytes)
{
    // Splitting "a\r\nb\r\n" on LF gives "a\r", "b\r" and an empty last piece. The empty piece is
    // dropped, each line is checked to end in CR with no other CR, and the CR is chopped, giving
    // {"a", "b"}.
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        // A name holding LF splits into a piece without a CR, and a name holding CR leaves one
        // inside the line. Either way a single marker entry comes back, and it fails any
        // comparison with real lines.
        if (!line.endsWith('\r') || line.chopped(1).contains('\r'))
            return {"<a line break inside a line>"};
        line.chop(1);
    }
    return lines;
}

bool xattrsSupported(const QString &folder)
{
    // The probe file is written, tagged with a user attribute and removed. Only the result of
    // setxattr decides, so the answer holds for the file system of `folder`.
    const QString probe = folder + QStringLiteral("/.xattr-probe");
    writeFile(probe, "x");
    const bool ok = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return ok;
}

// Runs the code of its scope as a user without rights when the test runs as root (who reads and
// enters every folder whatever its permissions): the effective ids become nobody's, and the tree
// the test works in is handed to nobody first. Without root nothing changes.
class AsUserWithoutRights
{
public:
    // Effective ids only: the real ids stay root, which is what lets the destructor switch back.
    explicit AsUserWithoutRights(const QString &tree)
    {
        // Without root nothing is changed and m_switched stays false, so the destructor does
        // nothing either.
        if (::geteuid() != 0)
            return;
        // The test's temporary folders must be reachable by nobody.
        for (QString folder = QDir::tempPath(); folder.size() > 1; folder = QFileInfo(folder).path()) {
            // Walks from the temporary path up to just below "/", and adds the search bit for
            // group and others (011) to each folder whose others lack it. The & 07777 keeps the
            // special bits. These modes are not restored afterwards.
            struct stat s;
            if (::stat(QFile::encodeName(folder).constData(), &s) == 0 && (s.st_mode & 01) == 0)
                ::chmod(QFile::encodeName(folder).constData(), (s.st_mode & 07777) | 011);
        }
        // lchown changes the owner of a link itself and never the place it points to, so a link
        // inside the tree cannot hand outside files to nobody.
        QDirIterator it(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        ::lchown(QFile::encodeName(tree).constData(), kNobody, kNobody);
        while (it.hasNext())
            ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
        // The group goes first: once the effective user is nobody, the process could no longer
        // change its group. m_switched is true only when both calls succeed.
        m_switched = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    // Goes back in the reverse order, user first, because only root may set the group back.
    ~AsUserWithoutRights()
    {
        if (m_switched) {
            QVERIFY(::seteuid(0) == 0);
            QVERIFY(::setegid(0) == 0);
        }
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_switched = false;
};

// A tree deeper than the system's path length: each level opened from the one above.
QList<QByteArray> deepNames(int levels)
{
    // Each name is 96 'd' characters plus a four-digit number (1000 + i), so every name is 100
    // bytes. With the slash, 52 levels come to about 5,252 bytes, past the 4,096 that a single
    // path may hold.
    QList<QByteArray> names;
    for (int i = 0; i < levels; ++i)
        names << QByteArray(96, 'd') + QByteArray::number(1000 + i);
    return names;
}

// Opens (and with `create` makes) the folder `names` below `base`; -1 when a level is missing.
int openDeep(const QString &base, const QList<QByteArray> &names, bool create)
{
    // Each level is opened with openat from the one above, so no call ever takes the full deep
    // path. O_PATH is enough because the descriptors only anchor the next lookup. The returned
    // descriptor belongs to the caller; with an empty `names` it is `base` itself.
    int fd = ::open(QFile::encodeName(base).constData(), O_PATH | O_DIRECTORY);
    for (const QByteArray &name : names) {
        if (fd < 0)
            return -1;
        // mkdirat's result is ignored: an existing folder fails with EEXIST and is opened just the
        // same.
        if (create)
            ::mkdirat(fd, name.constData(), 0755);
        // O_NOFOLLOW together with O_DIRECTORY makes a link at any level fail the open, so the
        // walk never leaves the tree through a link.
        const int next = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
        ::close(fd);
        fd = next;
    }
    return fd;
}

void writeAt(int dirFd, const char *name, const QByteArray &data)
{
    // Opened relative to the held folder descriptor, so the file's full path length never matters.
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, data.constData(), data.size()), ssize_t(data.size()));
    ::close(fd);
}

QByteArray readAt(int dirFd, const char *name)
{
    // Takes a negative descriptor from a failed openDeep and answers "<missing>", so a missing
    // level fails the comparison instead of reading from a wrong descriptor.
    const int fd = dirFd < 0 ? -1 : ::openat(dirFd, name, O_RDONLY);
    if (fd < 0)
        return "<missing>";
    QByteArray data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// The report of a run as kind and text, line by line; the end line without its duration.
QStringList reportOf(const Run &run)
{
    // Each line becomes its kind number and text. For the End line, everything from "fichiers
    // traités." on is cut. When that text is absent, indexOf gives -1 and QString::left(-1) keeps
    // the whole line.
    QStringList out;
    for (const ReportLine &line : run.sink.lines) {
        QString text = line.text;
        if (line.kind == ReportLineKind::End)
            text = text.left(text.indexOf(QStringLiteral("fichiers traités.")));
        out << QString::number(int(line.kind)) + QLatin1Char(' ') + text;
    }
    return out;
}

// Everything a backup leaves in a folder, entry by entry and by raw name: the kind and permission
// bits, the archive stamp, the content of files, and the last-write time of the files below Data
// (the copies; the listing beside them carries the run's own time).
QStringList treeSnapshot(const QString &folder)
{
    namespace fs = std::filesystem;
    QStringList out;
    const QByteArray root = QFile::encodeName(folder);
    std::error_code ec;
    // recursive_directory_iterator does not follow links to folders, so a link shows up as its own
    // entry. An error ends the walk quietly, leaving a shorter list that fails the comparison.
    for (auto it = fs::recursive_directory_iterator(root.toStdString(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const QByteArray path = QByteArray::fromStdString(it->path().string());
        struct stat s;
        if (::lstat(path.constData(), &s) != 0)
            continue;
        // The path relative to the snapshot root, so the snapshots of two different targets can be
        // compared line by line.
        const QByteArray relative = path.mid(root.size());
        char stamp[256];
        // The archive stamp is read from the entry itself, link or not. A missing attribute gives
        // -1 and is written as "-".
        const ssize_t n = ::lgetxattr(path.constData(), FileAttributes::kArchiveXattr, stamp, sizeof stamp);
        // Percent-encoding, with '/' kept, turns names that are not UTF-8 into ASCII, so
        // fromLatin1 below loses no byte. The mode is written in octal.
        QByteArray line = relative.toPercentEncoding("/") + ' ' + QByteArray::number(s.st_mode, 8) + ' ' +
                          (n > 0 ? QByteArray(stamp, n) : QByteArray("-"));
        if (S_ISREG(s.st_mode)) {
            // An MD5 of the content stands in for the bytes, keeping each line short while still
            // telling any two contents apart for the comparison.
            line += ' ' + QCryptographicHash::hash(readRawFile(path), QCryptographicHash::Md5).toHex();
            // Times are taken only below /Data/: the listing beside the copies carries the run's
            // own time and would differ between any two runs.
            if (relative.startsWith("/Data/"))
                line += ' ' + QByteArray::number(qint64(s.st_mtim.tv_sec)) + '.' +
                        QByteArray::number(qint64(s.st_mtim.tv_nsec));
        }
        out << QString::fromLatin1(line);
    }
    // Sorted, since the iterator's order depends on the directory and may differ between two
    // targets with the same content.
    out.sort();
    return out;
}

// Removes the archive stamps of the files below `folder`.
void clearStamps(const QString &folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Errors of lremovexattr are ignored, since a file without a stamp has nothing to remove. Both
    // backups in workersMatchThePlainPath start from sources without stamps this way.
    for (auto it = fs::recursive_directory_iterator(QFile::encodeName(folder).toStdString(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        ::lremovexattr(it->path().c_str(), FileAttributes::kArchiveXattr);
}

// The entries of a folder with their sizes, hidden ones included.
QStringList entriesWithSizes(const QString &folder)
{
    QStringList out;
    // Files only, sorted by name. QDir::Hidden matters because the engine's partial copy is a
    // dot-prefixed ".big.bin.svtmp", which pauseHoldsTheWorkers looks for.
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : infos)
        out << info.fileName() + QLatin1Char(' ') + QString::number(info.size());
    return out;
}

} // namespace

// Each test slot gets its own temporary folder from init and loses it in cleanup, so no test sees
// another test's files.
class TestCopyEngine : public QObject
{
    Q_OBJECT

private:
    // Owned: created in init and deleted in cleanup.
    QTemporaryDir *m_tmp = nullptr;
    QString m_src;
    QString m_dst;

private slots:
    // Runs once, before any test. The French default locale applies to everything that formats
    // with the default QLocale during the run.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void init()
    {
        m_tmp = new QTemporaryDir;
        QVERIFY(m_tmp->isValid());
        // The source ends in "Data", so a standard copy re-creates it as dst/Data, the path most
        // checks below read.
        m_src = m_tmp->filePath(QStringLiteral("src/Data"));
        m_dst = m_tmp->filePath(QStringLiteral("dst"));
        QDir().mkpath(m_src);
        QDir().mkpath(m_dst);
    }

    // Several tests lock folders or files (modes 0, 0444, 0444 on targets), and deepTree leaves
    // paths too long for by-name removal. Both are undone here before QTemporaryDir removes the
    // rest.
    void cleanup()
    {
        // Leave nothing read-only behind for the temporary folder's removal.
        QDirIterator it(m_tmp->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // 0700 gives the owner read, write and search on every entry, which removal needs for
        // every folder it enters.
        while (it.hasNext())
            ::chmod(QFile::encodeName(it.next()).constData(), 0700);
        // Trees deeper than the path length are removed through descriptors.
        const int top = ::open(QFile::encodeName(m_tmp->path()).constData(), O_RDONLY | O_DIRECTORY);
        QList<QByteArray> names;
        // Each top-level entry is removed by name relative to the open descriptor, so a tree of
        // any depth can go without ever building its full path.
        if (top >= 0 && FileAttributes::listFolder(top, names)) {
            for (const QByteArray &name : std::as_const(names))
                FileAttributes::removeTreeAt(top, name);
        }
        if (top >= 0)
            ::close(top);
        // Deleting the QTemporaryDir removes whatever is left, then the pointer is reset for the
        // next test's init.
        delete m_tmp;
        m_tmp = nullptr;
    }

    // --- layout of the target ----------------------------------------------------------------

    void layout_data()
    {
        // Method numbers follow CopyMethod: 0 is the standard copy and 2 the synchronisation, as
        // the row names say. In every row, present.first() is the copy of top.txt.
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<bool>("emptyDirs");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // The standard method keeps the Data level, and the empty folder stays out because
        // emptyDirs is off.
        QTest::newRow("standard: the source folder is re-created by name")
            << 0 << true << false << QStringList{"Data/top.txt", "Data/a/b.txt"}
            << QStringList{"Data/empty", "top.txt"};
        // Synchronisation puts the content straight into dst, so no Data folder appears there.
        QTest::newRow("synchronisation: content straight into the target")
            << 2 << true << false << QStringList{"top.txt", "a/b.txt"} << QStringList{"Data"};
        QTest::newRow("not recursive: sub-folders not entered")
            << 0 << false << false << QStringList{"Data/top.txt"} << QStringList{"Data/a"};
        QTest::newRow("empty folders re-created")
            << 0 << true << true << QStringList{"Data/top.txt", "Data/a/b.txt", "Data/empty"}
            << QStringList{};
    }

    void layout()
    {
        QFETCH(int, method);
        QFETCH(bool, recursive);
        QFETCH(bool, emptyDirs);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        writeFile(m_src + "/top.txt", "top");
        writeFile(m_src + "/a/b.txt", "b");
        QDir().mkpath(m_src + "/empty");

        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = static_cast<CopyMethod>(method);
        rec.recursive = recursive;
        rec.emptyDirs = emptyDirs;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        for (const QString &p : present)
            QVERIFY2(QFileInfo::exists(m_dst + "/" + p), qPrintable(p));
        for (const QString &p : absent)
            QVERIFY2(!QFileInfo::exists(m_dst + "/" + p), qPrintable(p));
        // The first present path of each row is top.txt's copy, so this shows the content went
        // where the row expects, not just that the name exists.
        QCOMPARE(readFileOrMissing(m_dst + "/" + present.first()), QByteArray("top"));
    }

    // --- selection filters, in their order -----------------------------------------------------

    void selection_data()
    {
        // Each row runs FileSelection::filter once. The rows that pass one filter and fail a later
        // one fix the order: exclusion masks, automatic exclusion, inclusion, date, then size.
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("mtime");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("autoExclude");
        QTest::addColumn<bool>("fullInEx");
        QTest::addColumn<QString>("dateFlags"); // empty: no date criterion
        QTest::addColumn<int>("sizeLimit");
        QTest::addColumn<QString>("sizeFlags"); // empty: no size criterion
        QTest::addColumn<int>("expected");

        // The reference day below is 10 March 2024 at midnight, so noon falls inside that day.
        const QDateTime noon(QDate(2024, 3, 10), QTime(12, 0));
        const int sel = int(SelectionResult::Selected);
        const int exc = int(SelectionResult::ExcludedByMask);
        const int aut = int(SelectionResult::AutoExcluded);
        const int inc = int(SelectionResult::NotIncluded);
        const int dat = int(SelectionResult::Date);
        const int siz = int(SelectionResult::Size);

        // The upper-case mask matches a lower-case name, so mask matching ignores case.
        QTest::newRow("*.TMP excludes x.tmp by name") << "/data/x.tmp" << 1LL << noon << "*.TMP"
                                                      << ""
                                                      << "" << false << "" << 0 << "" << exc;
        QTest::newRow("*.TMP keeps x.txt") << "/data/x.txt" << 1LL << noon << "*.TMP"
                                           << ""
                                           << "" << false << "" << 0 << "" << sel;
        // Without FullInEx, a mask that holds a path is checked against the name alone and cannot
        // match, so the file is selected.
        QTest::newRow("path mask ignored without FullInEx")
            << "/data/temp/x.txt" << 1LL << noon << "/DATA/TEMP/*"
            << ""
            << "" << false << "" << 0 << "" << sel;
        QTest::newRow("path mask with FullInEx") << "/data/temp/x.txt" << 1LL << noon << "/DATA/TEMP/*"
                                                 << ""
                                                 << "" << true << "" << 0 << "" << exc;
        QTest::newRow("path mask with FullInEx, other folder")
            << "/data/keep/x.txt" << 1LL << noon << "/DATA/TEMP/*"
            << ""
            << "" << true << "" << 0 << "" << sel;
        QTest::newRow("automatic exclusion always on the full path")
            << "/data/cache/x.txt" << 1LL << noon << ""
            << ""
            << "*/CACHE/*" << false << "" << 0 << "" << aut;
        // The inclusion text holds two masks separated by ';'. Matching either one selects the
        // file.
        QTest::newRow("inclusion matches one of two masks") << "/data/x.doc" << 1LL << noon << ""
                                                            << "*.XLS;*.doc"
                                                            << "" << false << "" << 0 << "" << sel;
        QTest::newRow("inclusion misses") << "/data/x.txt" << 1LL << noon << ""
                                          << "*.XLS;*.DOC"
                                          << "" << false << "" << 0 << "" << inc;
        // X.* excludes x.doc even though *.DOC would include it: the exclusion is checked first.
        QTest::newRow("exclusion before inclusion") << "/data/x.doc" << 1LL << noon << "X.*"
                                                    << "*.DOC"
                                                    << "" << false << "" << 0 << "" << exc;
        QTest::newRow("automatic exclusion before inclusion") << "/data/cache/x.txt" << 1LL << noon << ""
                                                              << "*.DOC"
                                                              << "*/CACHE/*" << false << "" << 0 << "" << aut;
        // With a date a day after the reference, LE would fail, but the failed inclusion is
        // reported first.
        QTest::newRow("inclusion before date")
            << "/data/x.txt" << 1LL << QDateTime(QDate(2024, 3, 12), QTime(1, 0)) << ""
            << "*.DOC"
            << "" << false << "LE" << 0 << "" << inc;
        // LE compares whole days: 23:59:59 on the reference day still counts as that day and
        // passes.
        QTest::newRow("LE: last second of the reference day passes")
            << "/data/x" << 1LL << QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59)) << ""
            << ""
            << "" << false << "LE" << 0 << "" << sel;
        QTest::newRow("LE: the next day fails")
            << "/data/x" << 1LL << QDateTime(QDate(2024, 3, 11), QTime(0, 0)) << ""
            << ""
            << "" << false << "LE" << 0 << "" << dat;
        QTest::newRow("LE: an earlier day passes")
            << "/data/x" << 1LL << QDateTime(QDate(2024, 3, 9), QTime(12, 0)) << ""
            << ""
            << "" << false << "LE" << 0 << "" << sel;
        // H means a later day: any time on the reference day fails, while one second past midnight
        // of the next day passes.
        QTest::newRow("H: the reference day fails") << "/data/x" << 1LL << noon << ""
                                                    << ""
                                                    << "" << false << "H" << 0 << "" << dat;
        QTest::newRow("H: the next day passes")
            << "/data/x" << 1LL << QDateTime(QDate(2024, 3, 11), QTime(0, 0, 1)) << ""
            << ""
            << "" << false << "H" << 0 << "" << sel;
        // Both the date and the size would fail here (5,000 is not below 1,000); the date is
        // reported because it comes first.
        QTest::newRow("date before size") << "/data/x" << 5000LL << noon << ""
                                          << ""
                                          << "" << false << "H" << 1000 << "L" << dat;
        // L alone is strictly smaller: 1,000 against a limit of 1,000 fails, and 999 passes.
        QTest::newRow("exactly the limit with only Lw is not selected")
            << "/data/x" << 1000LL << noon << ""
            << ""
            << "" << false << "" << 1000 << "L" << siz;
        QTest::newRow("one byte below the limit with Lw") << "/data/x" << 999LL << noon << ""
                                                          << ""
                                                          << "" << false << "" << 1000 << "L" << sel;
        QTest::newRow("exactly the limit with Eq") << "/data/x" << 1000LL << noon << ""
                                                   << ""
                                                   << "" << false << "" << 1000 << "E" << sel;
        // 3,000,000,000 does not fit in 32 bits. The H row passing and the L row failing show the
        // size is compared as a 64-bit value.
        QTest::newRow("3 GB is larger than 1 MB (64-bit sizes)")
            << "/data/x" << 3000000000LL << noon << ""
            << ""
            << "" << false << "" << 1000000 << "H" << sel;
        QTest::newRow("3 GB is not smaller than 1 MB") << "/data/x" << 3000000000LL << noon << ""
                                                       << ""
                                                       << "" << false << "" << 1000000 << "L" << siz;
    }

    void selection()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(QDateTime, mtime);
        QFETCH(QString, exclude);
        QFETCH(QString, include);
        QFETCH(QString, autoExclude);
        QFETCH(bool, fullInEx);
        QFETCH(QString, dateFlags);
        QFETCH(int, sizeLimit);
        QFETCH(QString, sizeFlags);
        QFETCH(int, expected);

        // Each filter is switched on only when its row gives it some text, so an empty column
        // leaves that filter out of play.
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.excludeByMasks = !exclude.isEmpty();
        rec.lists.exclude.setFromText(exclude);
        rec.includeByMasks = !include.isEmpty();
        rec.lists.include.setFromText(include);
        rec.useAutoExcludeList = !autoExclude.isEmpty();
        rec.lists.autoExclude.setFromText(autoExclude);
        rec.fullInEx = fullInEx;
        // An empty flag text means the criterion is ignored. Otherwise each letter L, E or H
        // switches on its comparison against the fixed reference day.
        rec.dateIgnore = dateFlags.isEmpty();
        rec.date = QDateTime(QDate(2024, 3, 10), QTime(0, 0));
        rec.dateL = dateFlags.contains('L');
        rec.dateE = dateFlags.contains('E');
        rec.dateH = dateFlags.contains('H');
        rec.sizeIgnore1 = sizeFlags.isEmpty();
        rec.size1 = sizeLimit;
        rec.sizeLw1 = sizeFlags.contains('L');
        rec.sizeEq1 = sizeFlags.contains('E');
        rec.sizeHg1 = sizeFlags.contains('H');

        // A FileStat built by hand stands in for a real file, so sizes such as 3 GB can be tested
        // without writing them. "/nowhere/x" is a target path that does not exist.
        FileStat st;
        st.exists = st.isFile = true;
        st.size = size;
        st.mtimeSec = mtime.toSecsSinceEpoch();
        const FileSelection selection(rec, nullptr);
        QCOMPARE(int(selection.filter(path, QFileInfo(path).fileName(), st, "/nowhere/x")), expected);
    }

    void destMustExist()
    {
        // old.txt already has a copy in the target, dated two days back so it is out of date;
        // fresh.txt has none.
        writeFile(m_src + "/old.txt", "new content");
        writeFile(m_src + "/fresh.txt", "fresh");
        writeFile(m_dst + "/Data/old.txt", "old");
        setMtime(m_dst + "/Data/old.txt", QDateTime::currentDateTime().addDays(-2));
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.destMustExist = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        // Only the file that already had a target copy is replaced, yet both files count as
        // processed.
        QCOMPARE(readFileOrMissing(m_dst + "/Data/old.txt"), QByteArray("new content"));
        QVERIFY(!QFileInfo::exists(m_dst + "/Data/fresh.txt"));
        QCOMPARE(rec.run.filesProcessed, 2);
    }

    void hiddenFiles_data()
    {
        // On Linux a leading dot makes a name hidden. With hiddenAndSystem off, both the dot file
        // and the dot folder with its content are skipped.
        QTest::addColumn<bool>("hiddenAndSystem");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("hidden names skipped") << false << QStringList{"Data", "Data/v"};
        QTest::newRow("hidden names walked with HiddenAndSystem")
            << true << QStringList{"Data", "Data/.hdir", "Data/.hdir/f", "Data/.hidden", "Data/v"};
    }

    void hiddenFiles()
    {
        QFETCH(bool, hiddenAndSystem);
        QFETCH(QStringList, expected);
        writeFile(m_src + "/.hidden", "h");
        writeFile(m_src + "/.hdir/f", "f");
        writeFile(m_src + "/v", "v");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.hiddenAndSystem = hiddenAndSystem;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(filesUnder(m_dst), expected);
    }

    // Mode 1 takes only files with the stamp, and clearSourceArchiveBit removes it after a copy.
    // Mode 2 takes only files without it. force is on so that the stamp alone decides, whatever
    // the dates.
    void archiveBit()
    {
        const QString f1 = m_src + "/f1";
        const QString f2 = m_src + "/f2";
        writeFile(f1, "one");
        writeFile(f2, "two");
        // Without extended attributes a stamp cannot be stored: every file counts as changed,
        // clearing fails, and the rest of the test cannot run.
        if (!xattrsSupported(m_src)) {
            // Without extended attributes every file has the bit and clearing it fails.
            QVERIFY(FileAttributes::hasArchiveBit(f1));
            QVERIFY(!FileAttributes::clearArchiveBit(f1));
            QVERIFY(FileAttributes::hasArchiveBit(f1));
            QSKIP("no extended attributes on this file system");
        }
        QVERIFY(FileAttributes::hasArchiveBit(f1));

        // First backup: only files with the bit, clearing it afterwards.
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.force = true;
        rec.archAttrSelectiveMode = 1;
        rec.clearSourceArchiveBit = true;
        TestUi ui;
        Run first;
        runCopy(rec, ui, first);
        QCOMPARE(rec.run.filesCopied, 2);
        QVERIFY(!FileAttributes::hasArchiveBit(f1));
        QVERIFY(!FileAttributes::hasArchiveBit(f2));

        // Both stamps were cleared by the first run, so the same record copies nothing.
        Run second;
        runCopy(rec, ui, second);
        QCOMPARE(rec.run.filesCopied, 0);

        // A change brings the bit back by itself.
        writeFile(f1, "one, changed");
        QVERIFY(FileAttributes::hasArchiveBit(f1));
        Run third;
        runCopy(rec, ui, third);
        QCOMPARE(rec.run.filesCopied, 1);
        QCOMPARE(readFileOrMissing(m_dst + "/Data/f1"), QByteArray("one, changed"));

        // Mode 2: only files without the bit.
        writeFile(f2, "two, changed");
        FileAttributes::clearArchiveBit(f1);
        rec.archAttrSelectiveMode = 2;
        rec.clearSourceArchiveBit = false;
        Run fourth;
        runCopy(rec, ui, fourth);
        QCOMPARE(rec.run.filesCopied, 1);
        QVERIFY(fourth.hasLine(ReportLineKind::Copied, "/Data/f1\""));

        // A file that changes while it is being copied keeps the bit: the next backup takes it
        // again instead of trusting a copy made from its older content.
        const QString f3 = m_src + "/f3";
        // 600 KB is more than the 300 KB the worker tests use to span more than one block. The
        // hook therefore gets a call with an offset past 0 and can append to the source in the
        // middle of its copy.
        writeFile(f3, QByteArray(600 * 1024, 'x'));
        bool changed = false;
        Run fifth;
        // The hook never fails a write (it returns 0); it only changes the source once, when the
        // copy of f3 is past its start.
        fifth.writeFault = [&](const QString &target, qint64 offset) {
            if (target.endsWith("/f3") && offset > 0 && !changed) {
                changed = true;
                QFile f(f3);
                if (f.open(QIODevice::Append))
                    f.write("changed during the copy");
            }
            return 0;
        };
        // Back to mode 1 with clearing on. f2 still holds the stamp from its rewrite, so it is
        // copied and cleared in this same run, next to f3, which keeps its stamp.
        rec.archAttrSelectiveMode = 1;
        rec.clearSourceArchiveBit = true;
        runCopy(rec, ui, fifth);
        QVERIFY(changed);
        QVERIFY(FileAttributes::hasArchiveBit(f3));
        QVERIFY(!FileAttributes::hasArchiveBit(f2));
    }

    // --- the up-to-date test ---------------------------------------------------------------------

    void upToDate_data()
    {
        // Times are milliseconds past 10:00 on a fixed day. The rows group them into 2-second
        // steps: 500 and 1,900 both fall in the step that starts at 0 and count as the same time,
        // while 2,100 falls in the next.
        QTest::addColumn<int>("srcMs"); // after 10:00:00 local time
        QTest::addColumn<int>("dstMs");
        QTest::addColumn<int>("srcSize");
        QTest::addColumn<int>("dstSize");
        QTest::addColumn<bool>("recopy");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("copied");

        QTest::newRow("00.5 and 01.9 share a 2-second step")
            << 500 << 1900 << 10 << 10 << false << false << false;
        QTest::newRow("same step with RecopyIfDestModified")
            << 500 << 1900 << 10 << 10 << true << false << false;
        // 2,100 is in a later step than 1,900, so the source is newer and is copied.
        QTest::newRow("02.1 against 01.9: source newer")
            << 2100 << 1900 << 10 << 10 << false << false << true;
        QTest::newRow("target newer, same size: left alone")
            << 1900 << 2100 << 10 << 10 << false << false << false;
        // RecopyIfDestModified copies when the target is newer than the source.
        QTest::newRow("target newer with RecopyIfDestModified")
            << 1900 << 2100 << 10 << 10 << true << false << true;
        // Equal times with different sizes are copied without RecopyIfDestModified. With it, the
        // same pair is left alone, as the next row shows.
        QTest::newRow("same times, different sizes") << 0 << 0 << 10 << 12 << false << false << true;
        QTest::newRow("same times, different sizes, RecopyIfDestModified")
            << 0 << 0 << 10 << 12 << true << false << false;
        // An older source is not copied even when the sizes differ.
        QTest::newRow("older source of another size") << 0 << 10000 << 10 << 12 << false << false << false;
        QTest::newRow("Force copies an up-to-date file") << 500 << 1900 << 10 << 10 << false << true << true;
    }

    void upToDate()
    {
        QFETCH(int, srcMs);
        QFETCH(int, dstMs);
        QFETCH(int, srcSize);
        QFETCH(int, dstSize);
        QFETCH(bool, recopy);
        QFETCH(bool, force);
        QFETCH(bool, copied);

        const QDateTime base(QDate(2024, 3, 10), QTime(10, 0));
        const QString src = m_src + "/f.txt";
        const QString dst = m_dst + "/Data/f.txt";
        writeFile(src, QByteArray(srcSize, 's'));
        writeFile(dst, QByteArray(dstSize, 'd'));
        setMtime(src, base.addMSecs(srcMs));
        setMtime(dst, base.addMSecs(dstMs));

        // The data rows give the only differences from makeRec's record, so each row tests a
        // single decision.
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.recopyIfDestModified = recopy;
        rec.force = force;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        // One file is processed in every row; only whether it was copied changes.
        QCOMPARE(rec.run.filesCopied, copied ? 1 : 0);
        QCOMPARE(rec.run.filesProcessed, 1);
        QCOMPARE(readFileOrMissing(dst), copied ? QByteArray(srcSize, 's') : QByteArray(dstSize, 'd'));
        if (copied) {
            // The copy carries the source's last-write time to the nanosecond.
            const FileStat s = FileAttributes::stat(src, true);
            const FileStat d = FileAttributes::stat(dst, true);
            QCOMPARE(d.mtimeSec, s.mtimeSec);
            QCOMPARE(d.mtimeNsec, s.mtimeNsec);
        } else {
            // A file that was not copied gives exactly one up-to-date line, naming the source and
            // then the target.
            QCOMPARE(run.linesOfKind(ReportLineKind::UpToDate),
                     QStringList{QStringLiteral("La destination est à jour. \"%1\" = \"%2\"").arg(src, dst)});
        }
    }

    void compareContents()
    {
        // Content comparison lets the bytes decide in both directions: a target three days older
        // with the same bytes is not copied, and a target dated a day ahead with different bytes
        // is.
        const QString src = m_src + "/f.txt";
        const QString dst = m_dst + "/Data/f.txt";
        writeFile(src, "same");
        writeFile(dst, "same");
        setMtime(dst, QDateTime::currentDateTime().addDays(-3));
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.compareContents = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(rec.run.filesCopied, 0);

        writeFile(dst, "diff");
        setMtime(dst, QDateTime::currentDateTime().addDays(1));
        Run again;
        runCopy(rec, ui, again);
        QCOMPARE(rec.run.filesCopied, 1);
        QCOMPARE(readFileOrMissing(dst), QByteArray("same"));
    }

    // --- mirror and synchronisation ------------------------------------------------------------

    void mirror()
    {
        // Target entries missing from the source: a file at each level and a folder two levels
        // deep. a.txt's copy is dated a day back so it is replaced.
        writeFile(m_src + "/a.txt", "a");
        writeFile(m_src + "/sub/b.txt", "b");
        writeFile(m_dst + "/Data/a.txt", "old a");
        writeFile(m_dst + "/Data/old.txt", "obsolete");
        writeFile(m_dst + "/Data/sub/b.txt", "b");
        writeFile(m_dst + "/Data/sub/gone.txt", "obsolete");
        writeFile(m_dst + "/Data/olddir/x.txt", "obsolete");
        writeFile(m_dst + "/Data/olddir/y/z.txt", "obsolete");
        setMtime(m_dst + "/Data/a.txt", QDateTime::currentDateTime().addDays(-1));

        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = CopyMethod::Mirror;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/a.txt", "Data/sub", "Data/sub/b.txt"}));
        QCOMPARE(readFileOrMissing(m_dst + "/Data/a.txt"), QByteArray("a"));
        // The whole of olddir is reported as one line for the folder, not one line for each file
        // inside it.
        const QStringList deleted = run.linesOfKind(ReportLineKind::Obsolete);
        QVERIFY(deleted.contains(
            QStringLiteral("\"%1\" a été supprimé car il était obsolète.").arg(m_dst + "/Data/old.txt")));
        QVERIFY(deleted.contains(
            QStringLiteral("\"%1\" a été supprimé car il était obsolète.").arg(m_dst + "/Data/olddir")));
        QVERIFY(deleted.contains(QStringLiteral("\"%1\" a été supprimé car il était obsolète.")
                                     .arg(m_dst + "/Data/sub/gone.txt")));
    }

    void mirrorMissingSourceTouchesNothing()
    {
        // The source folder is removed entirely before the run, so every file of the backup would
        // count as obsolete.
        writeFile(m_dst + "/Data/keep.txt", "keep");
        writeFile(m_dst + "/Data/sub/keep2.txt", "keep");
        QDir(m_src).removeRecursively();
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = CopyMethod::Mirror;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        // The backup stays whole and no obsolete line is written, so a source that cannot be found
        // deletes nothing.
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/keep.txt", "Data/sub", "Data/sub/keep2.txt"}));
        QVERIFY(run.linesOfKind(ReportLineKind::Obsolete).isEmpty());
    }

    // --- folders that cannot be read, deep trees, links in the target, the mirror guard ---------

    // A folder that cannot be read (or listed but not searched) is an error of the run, never an
    // empty folder: the run ends with errors, and a mirror keeps the backup of what it could not
    // see. Run as a user without rights, so it holds for root as well.
    void unreadableFolders_data()
    {
        // Mode 0 removes every right. 0444 lets a folder be listed but not searched, so its files
        // are named but cannot be opened. That case expects two errors, one of them on inner.txt
        // as checked below.
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("errors");
        for (const int method : {0, 1}) {
            const char *m = method == 0 ? "standard" : "mirror";
            QTest::addRow("%s: unreadable sub-folder", m) << method << "sub" << 0 << 1;
            QTest::addRow("%s: unreadable source root", m) << method << "" << 0 << 1;
            QTest::addRow("%s: sub-folder listed but not searchable", m) << method << "sub" << 0444 << 2;
        }
    }
    void unreadableFolders()
    {
        QFETCH(int, method);
        QFETCH(QString, folder);
        QFETCH(int, mode);
        QFETCH(int, errors);

        // The first run, with full rights, makes the six entries counted below: Data, top.txt,
        // sub, inner.txt, deeper and d.txt.
        writeFile(m_src + "/top.txt", "top");
        writeFile(m_src + "/sub/inner.txt", "inner");
        writeFile(m_src + "/sub/deeper/d.txt", "d");
        TDuvarelRec first = makeRec(m_src, m_dst);
        first.method = static_cast<CopyMethod>(method);
        TestUi ui;
        Run firstRun;
        runCopy(first, ui, firstRun);
        QCOMPARE(firstRun.code, CopyRunState::Succeeded);
        const QStringList backup = filesUnder(m_dst);
        QCOMPARE(backup.size(), 6);

        // top.txt is changed and dated ten seconds ahead so the second run has something to copy
        // outside the locked folder.
        writeFile(m_src + "/top.txt", "top, changed");
        setMtime(m_src + "/top.txt", QDateTime::currentDateTime().addSecs(10));
        const QString locked = folder.isEmpty() ? m_src : m_src + "/" + folder;
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), mode), 0);

        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = static_cast<CopyMethod>(method);
        Run run;
        {
            // The user switch is limited to this block, so the checks and cleanup afterwards run
            // with the test's own rights.
            AsUserWithoutRights nobody(m_tmp->path());
            runCopy(rec, ui, run);
        }
        QCOMPARE(rec.run.errors, errors);
        QCOMPARE(run.code, CopyRunState::FatalError);
        QCOMPARE(run.sink.closingText, QStringLiteral("Il y a eu des erreurs."));
        if (mode == 0)
            QVERIFY2(run.hasLine(ReportLineKind::Error,
                                 QStringLiteral("Impossible de lire le dossier \"%1\" : ").arg(locked)),
                     qPrintable(run.linesOfKind(ReportLineKind::Error).join('\n')));
        else
            QVERIFY(run.hasLine(ReportLineKind::Error,
                                QStringLiteral("Impossible de lire \"%1/inner.txt\" : ").arg(locked)));
        // Nothing of the backup was lost; what could be read was backed up.
        QCOMPARE(filesUnder(m_dst), backup);
        QVERIFY(run.linesOfKind(ReportLineKind::Obsolete).isEmpty());
        // With the whole source locked, top.txt cannot be read either, and its old copy stays.
        QCOMPARE(readFileOrMissing(m_dst + "/Data/top.txt"),
                 folder.isEmpty() ? QByteArray("top") : QByteArray("top, changed"));
        // An unreadable source keeps the previous restore information instead of an empty one.
        QCOMPARE(rec.options.internal.cancelNoRestoreInfo, folder.isEmpty());
    }

    // A tree whose paths go far beyond the system's 4,096 bytes is backed up byte for byte, and a
    // mirror cleans it at that depth too.
    void deepTree()
    {
        // The file at level 26 and the one at the bottom give two copies at different depths.
        const QList<QByteArray> names = deepNames(52); // about 5,200 bytes of path
        const QByteArray leaf = QByteArray("au fond de l'arbre\n").repeated(1000);
        {
            const int mid = openDeep(m_src, names.mid(0, 26), true);
            QVERIFY(mid >= 0);
            writeAt(mid, "mid.txt", "milieu");
            ::close(mid);
            const int bottom = openDeep(m_src, names, true);
            QVERIFY(bottom >= 0);
            writeAt(bottom, "leaf.bin", leaf);
            ::close(bottom);
        }
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(rec.run.filesCopied, 2);
        const QList<QByteArray> inTarget = QList<QByteArray>{"Data"} + names;
        // In the target the tree sits below Data, so the middle level is 27 names deep instead of
        // 26.
        int fd = openDeep(m_dst, inTarget.mid(0, 27), false);
        QCOMPARE(readAt(fd, "mid.txt"), QByteArray("milieu"));
        ::close(fd);
        // The descriptor of the deepest target folder stays open for the mirror below and is
        // closed at the end.
        fd = openDeep(m_dst, inTarget, false);
        QCOMPARE(readAt(fd, "leaf.bin"), leaf);

        // A mirror at that depth: the obsolete file goes, the backed-up one stays.
        writeAt(fd, "obsolete.txt", "old");
        TDuvarelRec mirror = makeRec(m_src, m_dst);
        mirror.method = CopyMethod::Mirror;
        Run second;
        runCopy(mirror, ui, second);
        QCOMPARE(second.code, CopyRunState::Succeeded);
        QCOMPARE(readAt(fd, "obsolete.txt"), QByteArray("<missing>"));
        QCOMPARE(readAt(fd, "leaf.bin"), leaf);
        ::close(fd);
    }

    // A folder of the backup replaced by a link between two runs: the place it points to gains
    // nothing and loses nothing, and the files of that folder are errors of the run.
    void linkSwappedIntoTarget_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("swapped");
        for (const int method : {0, 1}) {
            const char *m = method == 0 ? "standard" : "mirror";
            QTest::addRow("%s: a sub-folder", m) << method << "Data/sub";
            QTest::addRow("%s: the source's own folder", m) << method << "Data";
        }
    }
    void linkSwappedIntoTarget()
    {
        QFETCH(int, method);
        QFETCH(QString, swapped);

        writeFile(m_src + "/top.txt", "top");
        writeFile(m_src + "/sub/a.txt", "a");
        TDuvarelRec first = makeRec(m_src, m_dst);
        first.method = static_cast<CopyMethod>(method);
        TestUi ui;
        Run firstRun;
        runCopy(first, ui, firstRun);
        QCOMPARE(firstRun.code, CopyRunState::Succeeded);

        // outside holds names the engine would write, a.txt and sub/a.txt, so any write through
        // the link would change content that the checks compare.
        const QString outside = m_tmp->filePath("outside");
        writeFile(outside + "/victim.txt", "victim");
        writeFile(outside + "/a.txt", "outside a");
        writeFile(outside + "/sub/a.txt", "outside sub a");
        const QStringList outsideBefore = filesUnder(outside);
        // The folder of the first backup is removed and replaced by a link of the same name
        // pointing outside.
        QVERIFY(QDir(m_dst + "/" + swapped).removeRecursively());
        QVERIFY(QFile::link(outside, m_dst + "/" + swapped));

        writeFile(m_src + "/sub/a.txt", "a, changed");
        writeFile(m_src + "/sub/new.txt", "new");
        writeFile(m_src + "/top.txt", "top, changed");
        // The changed sources are dated ten seconds ahead so the run would copy them through the
        // link if it followed it.
        setMtime(m_src + "/sub/a.txt", QDateTime::currentDateTime().addSecs(10));
        setMtime(m_src + "/top.txt", QDateTime::currentDateTime().addSecs(10));

        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = static_cast<CopyMethod>(method);
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(filesUnder(outside), outsideBefore);
        QCOMPARE(readFileOrMissing(outside + "/victim.txt"), QByteArray("victim"));
        QCOMPARE(readFileOrMissing(outside + "/a.txt"), QByteArray("outside a"));
        QCOMPARE(readFileOrMissing(outside + "/sub/a.txt"), QByteArray("outside sub a"));
        // The link itself is still in place, so the run neither removed nor replaced it.
        QVERIFY(QFileInfo(m_dst + "/" + swapped).isSymLink());
        QCOMPARE(run.code, CopyRunState::FatalError);
        // At least two errors, since every source file below the swapped folder is an error of its
        // own.
        QVERIFY(rec.run.errors >= 2);
        QVERIFY2(run.hasLine(ReportLineKind::Error,
                             QStringLiteral("Le dossier de sauvegarde \"%1/%2\" a été remplacé par un "
                                            "lien symbolique")
                                 .arg(m_dst, swapped)),
                 qPrintable(run.linesOfKind(ReportLineKind::Error).join('\n')));
        // When only sub was swapped, top.txt still goes to the real Data folder.
        if (swapped == QLatin1String("Data/sub"))
            QCOMPARE(readFileOrMissing(m_dst + "/Data/top.txt"), QByteArray("top, changed"));
    }

    // A mirror about to delete all the files of a source's backup, or more than the setting's
    // percentage of them, asks first; refused or unanswered, nothing is deleted and the run ends
    // with an error.
    void mirrorDeleteGuard_data()
    {
        QTest::addColumn<int>("setting"); // -1: not set (90)
        QTest::addColumn<int>("kept");    // files still in the source
        // Files in the target's Data. The files the mirror would delete are backedUp - kept.
        QTest::addColumn<int>("backedUp");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("deletes");

        // The rows fix the rule: a question when every backed-up file would go, or when the
        // deleted share is above the setting. 9 of 10 (90) asks with 19 of 20 (95); 6 of 10 (60)
        // asks with 50, but 5 of 10 (50) does not; with 0, one of ten asks.
        QTest::newRow("emptied source, answered no") << -1 << 0 << 10 << false << true << false;
        QTest::newRow("emptied source, answered yes") << -1 << 0 << 10 << true << true << true;
        QTest::newRow("a few of many never asks") << -1 << 9 << 10 << false << false << true;
        QTest::newRow("default 90: 6 of 10 does not ask") << -1 << 4 << 10 << false << false << true;
        QTest::newRow("default 90: 19 of 20 asks") << -1 << 1 << 20 << false << true << false;
        QTest::newRow("setting 50: 6 of 10 asks") << 50 << 4 << 10 << false << true << false;
        QTest::newRow("setting 50: 5 of 10 does not ask") << 50 << 5 << 10 << false << false << true;
        QTest::newRow("setting 100: 9 of 10 does not ask") << 100 << 1 << 10 << false << false << true;
        QTest::newRow("setting 100: every file still asks") << 100 << 0 << 3 << false << true << false;
        QTest::newRow("setting 0: one file asks") << 0 << 9 << 10 << false << true << false;
    }
    void mirrorDeleteGuard()
    {
        QFETCH(int, setting);
        QFETCH(int, kept);
        QFETCH(int, backedUp);
        QFETCH(bool, yes);
        QFETCH(bool, asks);
        QFETCH(bool, deletes);

        // The setting is written, or deleted to get its default, before the run. The scope guard
        // deletes it again so the next tests see the default.
        const QString name = QString::fromLatin1(sv::shared::Setting::MirrorDeleteGuard.name);
        if (setting < 0)
            sv::shared::RegDeleteValue(sv::shared::kConfigKey, name);
        else
            sv::shared::writeSetting(sv::shared::Setting::MirrorDeleteGuard, setting);
        const auto resetSetting =
            qScopeGuard([&] { sv::shared::RegDeleteValue(sv::shared::kConfigKey, name); });

        const QDateTime when = QDateTime::currentDateTime().addDays(-1);
        // The first `kept` files also exist in the source, with the same content and time, so they
        // are up to date and only the rest would be deleted.
        for (int i = 0; i < backedUp; ++i) {
            // Half of them one level down: the count takes the whole tree.
            const QString relative =
                (i % 2 ? QStringLiteral("/sub/f%1.txt") : QStringLiteral("/f%1.txt")).arg(i);
            writeFile(m_dst + "/Data" + relative, "x");
            setMtime(m_dst + "/Data" + relative, when);
            if (i < kept) {
                writeFile(m_src + relative, "x");
                setMtime(m_src + relative, when);
            }
        }
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = CopyMethod::Mirror;
        TestUi ui;
        ui.boxAnswer = yes ? MsgAnswer::Yes : MsgAnswer::No;
        Run run;
        runCopy(rec, ui, run);

        // Filtering on ".txt" counts files and leaves out the Data and sub folders.
        const int files = filesUnder(m_dst).filter(QStringLiteral(".txt")).size();
        QCOMPARE(ui.boxTexts.size(), asks ? 1 : 0);
        // The question gives both counts, with deleted files first, and names the source folder.
        if (asks)
            QCOMPARE(
                ui.boxTexts.first(),
                QStringLiteral("La copie miroir va supprimer %1 des %2 fichiers de la sauvegarde de \"%3\" "
                               "(le dossier source est peut-être vide ou déconnecté). Voulez-vous vraiment "
                               "les supprimer ?")
                    .arg(backedUp - kept)
                    .arg(backedUp)
                    .arg(m_src));
        QCOMPARE(files, deletes ? kept : backedUp);
        // A refused deletion makes the run fail with one error, while no file is lost.
        QCOMPARE(run.code, deletes ? CopyRunState::Succeeded : CopyRunState::FatalError);
        QCOMPARE(rec.run.errors, deletes ? 0 : 1);
        if (!deletes)
            QVERIFY(run.hasLine(ReportLineKind::Error,
                                QStringLiteral("La copie miroir n'a supprimé aucun fichier")));
    }

    // The same guard in a real unattended run: nobody can answer, so nothing is deleted and the
    // run ends with its error text.
    void mirrorDeleteGuardUnattended()
    {
        // Five backed-up files and an empty source: the guard's case of every file going.
        for (int i = 0; i < 5; ++i)
            writeFile(m_dst + QStringLiteral("/Data/f%1.txt").arg(i), "backed up");
        const QString job = m_tmp->filePath("mirror.sv4");
        // Method 1 is the mirror, as in the data rows above, where method 1 is labelled mirror.
        sv::test::writeJob(job, sv::test::with(sv::test::copyJob(m_src, m_dst), {{"Copy/Method", "1"}}));
        const sv::test::SvkernelRun run =
            sv::test::runSvkernel({job, QStringLiteral("-unattended")}, {}, 60000);
        // Only the finished flag and stderr are checked; the process is run with -unattended, so
        // no answer can reach the guard's question.
        QVERIFY(run.finished);
        const QString &err = run.stderrText;
        QVERIFY2(err.contains(QStringLiteral("La copie miroir va supprimer 5 des 5 fichiers")),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("La copie est terminée mais des erreurs se sont produites")),
                 qPrintable(err));
        QCOMPARE(filesUnder(m_dst).filter(QStringLiteral(".txt")).size(), 5);
    }

    void synchronisation()
    {
        // a.txt exists on both sides with the target copy a day newer. The other two files exist
        // on one side only.
        writeFile(m_src + "/a.txt", "source a");
        writeFile(m_src + "/s-only.txt", "s");
        writeFile(m_dst + "/a.txt", "target a, newer");
        writeFile(m_dst + "/t-only.txt", "t");
        setMtime(m_src + "/a.txt", QDateTime::currentDateTime().addDays(-2));
        setMtime(m_dst + "/a.txt", QDateTime::currentDateTime().addDays(-1));

        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.method = CopyMethod::Synchronize;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(readFileOrMissing(m_src + "/a.txt"), QByteArray("target a, newer"));
        QCOMPARE(readFileOrMissing(m_src + "/t-only.txt"), QByteArray("t"));
        QCOMPARE(readFileOrMissing(m_dst + "/s-only.txt"), QByteArray("s"));
        QCOMPARE(readFileOrMissing(m_dst + "/a.txt"), QByteArray("target a, newer"));
        // First pass: s-only copied, a up to date (target newer). Second: a and t-only copied back,
        // s-only up to date.
        QCOMPARE(rec.run.filesCopied, 3);
        QCOMPARE(rec.run.filesProcessed, 5);
    }

    // --- errors, retries and cancellation --------------------------------------------------------

    void retries_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("defaultAction");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("attemptsLeft");

        // With Retry as the default and RetryNumber 3, three attempts give two "Retente la copie"
        // lines and one error; no prompt is shown, so attemptsLeft stays empty.
        QTest::newRow("no message, default retry, RetryNumber 3")
            << int(ErrorMode::NoMessage) << int(DialogRetry) << 0 << 3 << 3 << 1
            << int(CopyRunState::FatalError) << QList<int>{};
        QTest::newRow("no message, default ignore")
            << int(ErrorMode::NoMessage) << int(DialogIgnore) << 0 << 3 << 1 << 1
            << int(CopyRunState::FatalError) << QList<int>{};
        // Asked each time and answered Retry, the prompt appears three times with 2, 1 and 0
        // attempts left, then the file fails.
        QTest::newRow("ask, retry answered each time")
            << int(ErrorMode::Ask) << int(DialogIgnore) << int(DialogRetry) << 3 << 3 << 1
            << int(CopyRunState::FatalError) << QList<int>{2, 1, 0};
        // Abort at the first prompt stops the walk: no error is counted and the result is
        // StoppedInWalk.
        QTest::newRow("ask, cancel the copy")
            << int(ErrorMode::Ask) << int(DialogIgnore) << int(DialogAbort) << 3 << 1 << 0
            << int(CopyRunState::StoppedInWalk) << QList<int>{2};
        // RetryNumber 0 still makes one attempt and adds no retry line.
        QTest::newRow("RetryNumber 0 makes one attempt")
            << int(ErrorMode::NoMessage) << int(DialogRetry) << 0 << 0 << 1 << 1
            << int(CopyRunState::FatalError) << QList<int>{};
    }

    void retries()
    {
        QFETCH(int, mode);
        QFETCH(int, defaultAction);
        QFETCH(int, answer);
        QFETCH(int, retries);
        QFETCH(int, attempts);
        QFETCH(int, errors);
        QFETCH(int, result);
        QFETCH(QList<int>, attemptsLeft);

        writeFile(m_src + "/a.txt", "a");
        // The target folder of the source is a regular file: nothing can be created below it,
        // whoever runs the test (chmod does not stop root).
        writeFile(m_dst + "/Data", "in the way");

        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.errors.mode = static_cast<ErrorMode>(mode);
        rec.options.errors.defaultAction = defaultAction;
        rec.options.errors.retries = retries;
        TestUi ui;
        ui.promptAnswer = answer;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(int(run.code), result);
        QCOMPARE(rec.run.errors, errors);
        // Every attempt after the first writes one retry line, so the count is attempts - 1.
        QCOMPARE(run.linesOfKind(ReportLineKind::Error).filter("Retente la copie").size(), attempts - 1);
        QCOMPARE(ui.attemptsLeft, attemptsLeft);
        QCOMPARE(rec.run.filesCopied, 0);
        if (result == 6) {
            QVERIFY(run.linesOfKind(ReportLineKind::Plain)
                        .contains(QStringLiteral("Sauvegarde annulée par l'utilisateur.")));
            QCOMPARE(ui.cancelWindows, 1);
            QCOMPARE(run.sink.closingText, QStringLiteral("L'utilisateur a annulé la copie."));
        } else {
            QVERIFY(run.hasLine(ReportLineKind::Error,
                                QStringLiteral("Erreur fatale lors de la copie de \"%1/a.txt\"").arg(m_src)));
            QCOMPARE(run.sink.closingText, QStringLiteral("Il y a eu des erreurs."));
        }
    }

    void unreadableSource()
    {
        if (::geteuid() == 0)
            QSKIP("root reads files whatever their permissions");
        // Mode 0 on a file stops an ordinary user from reading it; root is skipped above since it
        // would still read it.
        writeFile(m_src + "/locked.txt", "secret");
        writeFile(m_src + "/ok.txt", "ok");
        ::chmod(QFile::encodeName(m_src + "/locked.txt").constData(), 0);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.options.errors.defaultAction = DialogRetry;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::FatalError);
        QCOMPARE(rec.run.errors, 1);
        // ok.txt is still copied beside the failure, and the failure also reaches the copy window
        // as a warning.
        QCOMPARE(rec.run.filesCopied, 1);
        QCOMPARE(run.linesOfKind(ReportLineKind::Error).filter("Retente la copie").size(), 2);
        QVERIFY(!ui.window.warnings.isEmpty());
    }

    void fatalErrorWithoutContinueStops()
    {
        writeFile(m_src + "/a.txt", "a");
        writeFile(m_src + "/b.txt", "b");
        // The blocked target stops a.txt. Without continueOnError the walk ends there, so b.txt is
        // never tried and counts no error.
        writeFile(m_dst + "/Data", "in the way");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.continueOnError = false;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::FatalError);
        QCOMPARE(rec.run.errors, 1); // the walk stopped after the first file
        QCOMPARE(run.sink.closingText, QStringLiteral("Des erreurs sont survenues devant la copie."));
    }

    void cancelKeepsPreviousCopy()
    {
        // 2 MB and 17 bytes, so the file takes several blocks and the third progress call comes in
        // the middle of it.
        const QByteArray fresh(2 * 1024 * 1024 + 17, 'N');
        writeFile(m_src + "/big.bin", fresh);
        writeFile(m_dst + "/Data/big.bin", "previous backup");
        setMtime(m_dst + "/Data/big.bin", QDateTime::currentDateTime().addDays(-1));

        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        ui.window.shown = true;
        // Attaches the run to the window, which is what lets setFilePercent set cancelRequested on
        // it.
        ui.window.showWindow(&rec.run);
        ui.window.cancelAtPercentCall = 3; // "Annuler" in the middle of the file
        Run run;
        run.workers = 0; // the copy's own blocks call the window (the pool is tested below)
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::StoppedInWalk);
        // The cancellation comes at the third call, and fewer than nine calls show the copy
        // stopped soon after instead of running to the end.
        QVERIFY(ui.window.percentCalls >= 3);
        QVERIFY(ui.window.percentCalls < 9);
        QCOMPARE(readFileOrMissing(m_dst + "/Data/big.bin"), QByteArray("previous backup"));
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/big.bin"})); // no temporary left
        QCOMPARE(rec.run.filesCopied, 0);
        QCOMPARE(rec.run.errors, 0);
        // The window's file count is back to 0, and the target holds the previous backup with no
        // partial file.
        QCOMPARE(ui.window.fileCount(), 0);
        QCOMPARE(ui.cancelWindows, 1);
    }

    // The block copy shared by the backup and the restore: what each way out leaves in the target.
    void fileBlocks_data()
    {
        // In a kernel row no writeFault is set unless a fault is acted out; in the other rows one
        // that returns 0 is set. The column's comment says a hook that needs the bytes gives the
        // read-and-write path.
        QTest::addColumn<bool>("kernel");   // no hook that needs the bytes: the kernel copies
        QTest::addColumn<int>("faultAt");   // offset at which a write fault is acted out, -1: none
        QTest::addColumn<int>("stopAfter"); // block after which the caller stops, -1: never
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("copiedBlocks");

        const int complete = int(FileCopyResult::Outcome::Complete);
        const int stopped = int(FileCopyResult::Outcome::Stopped);
        const int writeFailed = int(FileCopyResult::Outcome::WriteFailed);
        QTest::newRow("kernel copy, whole file") << true << -1 << -1 << complete << 3;
        QTest::newRow("read and write, whole file") << false << -1 << -1 << complete << 3;
        QTest::newRow("stopped after the first block") << true << -1 << 1 << stopped << 1;
        QTest::newRow("write fault on the second block") << false << 4096 << -1 << writeFailed << 1;
        QTest::newRow("write fault at the end of the file") << false << 10240 << -1 << writeFailed << 3;
    }

    void fileBlocks()
    {
        QFETCH(bool, kernel);
        QFETCH(int, faultAt);
        QFETCH(int, stopAfter);
        QFETCH(int, outcome);
        QFETCH(int, copiedBlocks);
        // 2.5 blocks of 4,096 bytes, 10,240 in all. The expected length is min(blocks × 4,096,
        // 10,240): 3 blocks give 10,240 and 1 block gives 4,096.
        constexpr qint64 block = 4096;
        QByteArray data;
        for (int i = 0; i < 2 * block + block / 2; ++i)
            data.append(char(i * 7 % 251));
        writeFile(m_src + "/in.bin", data);
        const int in = ::open(QFile::encodeName(m_src + "/in.bin").constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(QFile::encodeName(m_dst + "/out.bin").constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(in >= 0 && out >= 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(in);
            ::close(out);
        });

        FileCopySteps steps;
        steps.blockSize = block;
        if (!kernel || faultAt >= 0)
            steps.writeFault = [&](qint64 copied) { return copied == faultAt ? EIO : 0; };
        // Returning false stops the copy. With stopAfter = -1 the value compared is -4,096, which
        // `copied` never reaches, so those rows run to the end.
        steps.afterBlock = [&](qint64 copied) { return copied != stopAfter * block; };
        const FileCopyResult result = copyFileBlocks(in, out, steps);

        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.error, outcome == int(FileCopyResult::Outcome::WriteFailed) ? EIO : 0);
        const qint64 copied = std::min<qint64>(copiedBlocks * block, data.size());
        QCOMPARE(result.copied, copied);
        // Whatever the outcome, the target holds exactly the bytes counted as copied, no more.
        QCOMPARE(readFileOrMissing(m_dst + "/out.bin"), data.left(copied));
    }

    // A transform (the restore's decryption) sees whole blocks at their places in the file, even
    // when the source hands its bytes over in small pieces.
    void fileBlocksTransformGetsWholeBlocks()
    {
        constexpr qint64 block = 4096;
        // 8,292 bytes: two whole blocks and 100 more. The writer hands them over in 1,000-byte
        // pieces with short pauses, so reads return less than a block.
        const QByteArray data(2 * block + 100, 'a');
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        std::thread writer([&] {
            // If a write to the pipe fails, the writer stops early and closes its end, and the
            // comparisons below fail on the short data.
            for (qsizetype at = 0; at < data.size(); at += 1000) {
                const qsizetype n = std::min<qsizetype>(1000, data.size() - at);
                if (!FileAttributes::writeAll(pipeFds[1], data.constData() + at, n))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::close(pipeFds[1]);
        });
        const int out = ::open(QFile::encodeName(m_dst + "/out.bin").constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QList<QPair<qint64, qint64>> seen;
        FileCopySteps steps;
        steps.blockSize = block;
        // Records each call's offset and size, then adds 1 to every byte, so all the 'a' bytes
        // must come out as 'b'.
        steps.transform = [&](char *bytes, qint64 size, qint64 offset) {
            seen.append({offset, size});
            for (qint64 i = 0; i < size; ++i)
                bytes[i] = char(bytes[i] + 1);
            return true;
        };
        const FileCopyResult result = copyFileBlocks(pipeFds[0], out, steps);
        // The writer is joined before the read end is closed, since closing it first could make
        // the writer's last writes fail.
        writer.join();
        ::close(pipeFds[0]);
        ::close(out);

        QCOMPARE(int(result.outcome), int(FileCopyResult::Outcome::Complete));
        // The transform is called only with whole blocks at block offsets, plus a last short one
        // of 100 bytes.
        QCOMPARE(seen, (QList<QPair<qint64, qint64>>{{0, block}, {block, block}, {2 * block, 100}}));
        QCOMPARE(readFileOrMissing(m_dst + "/out.bin"), QByteArray(data.size(), 'b'));
    }

    void writeFailureKeepsPreviousCopy()
    {
        writeFile(m_src + "/big.bin", QByteArray(1024 * 1024, 'N'));
        writeFile(m_src + "/small.txt", "small");
        writeFile(m_dst + "/Data/big.bin", "previous backup");
        setMtime(m_dst + "/Data/big.bin", QDateTime::currentDateTime().addDays(-1));
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        // Every write of big.bin from 512 KB on fails, half-way through the 1 MB file, while
        // small.txt is left alone.
        run.writeFault = [](const QString &target, qint64 offset) {
            return target.endsWith("big.bin") && offset >= 512 * 1024 ? EIO : 0;
        };
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::FatalError);
        QCOMPARE(rec.run.errors, 1);
        QCOMPARE(rec.run.filesCopied, 1);
        QCOMPARE(readFileOrMissing(m_dst + "/Data/big.bin"), QByteArray("previous backup"));
        // No temporary file is left: the target shows only the previous big.bin and the new
        // small.txt.
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/big.bin", "Data/small.txt"}));
    }

    // --- the copy workers ------------------------------------------------------------------------

    // Copies made by the workers leave what the plain path leaves: the same target tree (contents,
    // times, permissions, stamps, listing bytes), the same stamps on the sources, the same report
    // lines in the same order and the same counters, with up-to-date files, a link to a folder and
    // a name that is not UTF-8 among the copies.
    void workersMatchThePlainPath_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("two workers") << 2;
    }

    void workersMatchThePlainPath()
    {
        QFETCH(int, workers);
        const QByteArray src = QFile::encodeName(m_src);
        const QDateTime old(QDate(2023, 5, 4), QTime(8, 30));
        // 3 folders of 40 files. i % 5 == 0 gives empty files, i % 5 == 1 gives files over 300 KB,
        // and the rest give small files, so every size class is present in each folder.
        for (int folder = 0; folder < 3; ++folder) {
            for (int i = 0; i < 40; ++i) {
                QByteArray data;
                if (i % 5 == 1)
                    data = QByteArray(300 * 1024 + i, char('a' + i % 26)); // more than one block
                else if (i % 5 != 0)
                    data = QByteArray::number(folder * 1000 + i).repeated(i);
                writeRawFile(src + "/d" + QByteArray::number(folder) + "/f" + QByteArray::number(i) + ".bin",
                             data);
            }
        }
        writeRawFile(src + "/top.txt", "top");
        // 0xE9 on its own is not valid UTF-8, so this name can only be written through
        // writeRawFile.
        writeRawFile(src + "/caf\xe9.txt", "not utf-8");
        QVERIFY(QDir().mkpath(m_src + "/d1/empty/deeper"));
        // A link to a folder inside the source, placed in d2. It is not counted among the
        // processed files below.
        QCOMPARE(
            ::symlink(QFile::encodeName(m_src + "/d0").constData(), (src + "/d2/link-to-d0").constData()), 0);
        for (int i = 0; i < 10; i += 2)
            setMtime(m_src + QStringLiteral("/d1/f%1.bin").arg(i), old);
        const QString job = m_tmp->filePath(QStringLiteral("Job.sv4"));

        struct Result
        {
            QStringList report, target, sources;
            QList<int> counters;
        };
        // Rebuilds the same starting state for each run. The target is removed by raw name, and
        // five of d1's files get up-to-date copies dated `old`. Source stamps are cleared so both
        // runs see the same selection.
        const auto backup = [&](int count, Result &result) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(m_dst).toStdString(), ec); // names as bytes
            QVERIFY(QDir().mkpath(m_dst + "/Data/d1"));
            // Half of d1's first files are up to date: their lines come between the copies.
            for (int i = 0; i < 10; i += 2) {
                const QString name = QStringLiteral("/d1/f%1.bin").arg(i);
                writeFile(m_dst + "/Data" + name, readFileOrMissing(m_src + name));
                setMtime(m_dst + "/Data" + name, old);
            }
            clearStamps(m_src);
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.keepAttr = true;
            rec.clearSourceArchiveBit = true;
            rec.clearCopyArchiveBit = true;
            TestUi ui;
            Run run;
            run.workers = count;
            // Atomic because the hook runs on the worker threads. With count 0 it must never be
            // called, since the plain path makes the copies itself.
            std::atomic<int> blocks{0};
            run.blockHook = [&blocks](const QByteArray &, qint64) { ++blocks; };
            runCopyWithListing(rec, ui, run, job);
            QCOMPARE(blocks.load() > 0, count > 0); // the workers made the copies
            result.report = reportOf(run);
            result.target = treeSnapshot(m_dst);
            result.sources = treeSnapshot(m_src);
            result.counters = {int(run.code), rec.run.filesCopied, rec.run.errors, rec.run.filesProcessed,
                               int(ui.window.warnings.size())};
        };
        Result plain;
        // The plain run comes first and fills `plain`, the reference for the pooled run.
        backup(0, plain);
        Result pooled;
        backup(workers, pooled);
        // 120 + 2 = 122 files processed. Five are up to date, so 117 are copied; there are no
        // errors and no warnings.
        QCOMPARE(plain.counters, (QList<int>{int(CopyRunState::Succeeded), 117, 0, 122, 0}));
        QVERIFY(plain.target.filter(QStringLiteral("Job.RL4")).size() == 1);
        QCOMPARE(pooled.report, plain.report);
        QCOMPARE(pooled.target, plain.target);
        QCOMPARE(pooled.sources, plain.sources);
        QCOMPARE(pooled.counters, plain.counters);
    }

    // A file that fails in the middle of the walk gives the same prompt, warnings, report lines
    // and result as on the plain path, whether the user mends the cause and retries or ignores it.
    void workerErrorsAsOnThePlainPath_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<bool>("folderInPlace"); // else the source cannot be read
        QTest::addColumn<bool>("retry");         // else ignored
        for (int workers : {1, 2}) {
            for (bool folder : {true, false}) {
                for (bool retry : {true, false})
                    QTest::addRow("%d worker(s), %s, %s", workers,
                                  folder ? "folder in place of the target" : "unreadable source",
                                  retry ? "mended and retried" : "ignored")
                        << workers << folder << retry;
            }
        }
    }

    void workerErrorsAsOnThePlainPath()
    {
        QFETCH(int, workers);
        QFETCH(bool, folderInPlace);
        QFETCH(bool, retry);
        // f00 to f29, zero-padded so the names sort in numeric order.
        for (int i = 0; i < 30; ++i)
            writeFile(m_src + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                      QByteArray::number(i).repeated(100));
        const QString bad = m_src + "/f15.txt";
        const QString badTarget = m_dst + "/Data/f15.txt";
        // Root reads every file: the unreadable source needs an ordinary user.
        AsUserWithoutRights asNobody(m_tmp->path());

        struct Result
        {
            QStringList report, prompts, warnings, target;
            QList<int> attemptsLeft, counters;
        };
        const auto backup = [&](int count, Result &result) {
            QVERIFY(QDir(m_dst + "/Data").removeRecursively());
            QVERIFY(QDir().mkpath(m_dst + "/Data"));
            // A folder with content at f15's target place cannot be replaced by a file. The other
            // case takes read rights away from the source instead.
            if (folderInPlace)
                QVERIFY(QDir().mkpath(badTarget + "/inside"));
            else
                QCOMPARE(::chmod(QFile::encodeName(bad).constData(), 0), 0);
            TDuvarelRec rec = makeRec(m_src, m_dst);
            rec.options.errors.mode = ErrorMode::Ask;
            rec.options.errors.retries = 3;
            TestUi ui;
            // Retry first mends the cause, by removing the folder in the way or giving back read
            // rights, so the next attempt succeeds. Ignore leaves the file as an error.
            ui.answerPrompt = [&](const TCopyFileProc &) {
                if (!retry)
                    return int(DialogIgnore);
                if (folderInPlace)
                    QDir(badTarget).removeRecursively();
                else
                    ::chmod(QFile::encodeName(bad).constData(), 0644);
                return int(DialogRetry);
            };
            Run run;
            run.workers = count;
            runCopy(rec, ui, run);
            ::chmod(QFile::encodeName(bad).constData(), 0644);
            result.report = reportOf(run);
            result.prompts = ui.promptTexts;
            result.warnings = ui.window.warnings;
            result.attemptsLeft = ui.attemptsLeft;
            result.target = treeSnapshot(m_dst);
            result.counters = {int(run.code), rec.run.filesCopied, rec.run.errors, rec.run.filesProcessed};
        };
        Result plain;
        backup(0, plain);
        Result pooled;
        backup(workers, pooled);
        QCOMPARE(plain.prompts.size(), 1);
        QVERIFY2(plain.prompts.first().startsWith(bad + QLatin1Char('|')), qPrintable(plain.prompts.first()));
        // Mended and retried, all 30 files are copied. Ignored, the failing file is counted as
        // neither copied nor processed: 29 and 29, with one error.
        const QList<int> expected = retry ? QList<int>{int(CopyRunState::Succeeded), 30, 0, 30}
                                          : QList<int>{int(CopyRunState::FatalError), 29, 1, 29};
        QCOMPARE(plain.counters, expected);
        QCOMPARE(pooled.report, plain.report);
        QCOMPARE(pooled.prompts, plain.prompts);
        QCOMPARE(pooled.warnings, plain.warnings);
        QCOMPARE(pooled.attemptsLeft, plain.attemptsLeft);
        QCOMPARE(pooled.target, plain.target);
        QCOMPARE(pooled.counters, plain.counters);
    }

    // "Annuler" while a worker is in the middle of a large file: every copy in flight stops, no
    // temporary file is left, the old target stays as it was, and the run ends cancelled.
    void cancelStopsTheCopiesInFlight_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("two workers") << 2;
    }

    void cancelStopsTheCopiesInFlight()
    {
        QFETCH(int, workers);
        for (int i = 0; i < 20; ++i)
            writeFile(m_src + QStringLiteral("/s%1.txt").arg(i), "new");
        // Over 4 MB, so the copy of big.bin spans many blocks and can be held in its middle.
        writeFile(m_src + "/big.bin", QByteArray(4 * 1024 * 1024 + 5, 'N'));
        writeFile(m_dst + "/Data/big.bin", "previous backup");
        setMtime(m_dst + "/Data/big.bin", QDateTime::currentDateTime().addDays(-1));

        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        Run run;
        run.workers = workers;
        // Holds the worker copying big.bin once two blocks are written, checking the release flag
        // every 10 ms for up to 10 seconds, so the cancellation lands while that copy is in
        // flight.
        run.blockHook = [&](const QByteArray &name, qint64 copied) {
            if (name != "big.bin" || copied < 2 * kFileCopyBlockSize || release.load())
                return;
            held.store(true);
            for (int i = 0; i < 1000 && !release.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        QTimer watch;
        watch.setInterval(2);
        // A 2 ms timer on the test's thread. It can only fire while runCopy processes this
        // thread's events. Once the copy is held it raises the cancel flag, then releases the
        // worker 50 ms later.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!held.load() || rec.run.cancelRequested)
                return;
            rec.run.cancelRequested = true;
            QTimer::singleShot(50, [&release] { release.store(true); });
        });
        watch.start();
        runCopy(rec, ui, run);
        // Releases any hook still waiting after the run ends, so no worker stays held.
        release.store(true);

        QVERIFY(held.load());
        QCOMPARE(run.code, CopyRunState::StoppedInWalk);
        QCOMPARE(readFileOrMissing(m_dst + "/Data/big.bin"), QByteArray("previous backup"));
        const QStringList left = filesUnder(m_dst);
        QCOMPARE(left.filter(QStringLiteral("svtmp")), QStringList());
        // What was committed before the cancellation is whole and counted.
        int copied = 0;
        for (int i = 0; i < 20; ++i)
            copied += readFileOrMissing(m_dst + QStringLiteral("/Data/s%1.txt").arg(i)) == "new" ? 1 : 0;
        QCOMPARE(rec.run.filesCopied, copied);
        QCOMPARE(run.linesOfKind(ReportLineKind::Copied).size(), copied);
        // Data, the previous big.bin, and one entry for each committed s-file: nothing else is
        // left behind.
        QCOMPARE(left.size(), 1 + 1 + copied); // Data, big.bin and the copies
        QCOMPARE(rec.run.errors, 0);
        // The cancellation writes one "Erreur fatale" line but counts no error.
        QCOMPARE(run.linesOfKind(ReportLineKind::Error).filter(QStringLiteral("Erreur fatale")).size(), 1);
        QVERIFY(run.linesOfKind(ReportLineKind::Plain).contains(CopyEngine::kCancelMessage));
        QCOMPARE(ui.cancelWindows, 1);
    }

    // A pause holds the workers between blocks: while it lasts no copy goes on and none begins.
    void pauseHoldsTheWorkers_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("two workers") << 2;
    }

    void pauseHoldsTheWorkers()
    {
        QFETCH(int, workers);
        const QByteArray big(4 * 1024 * 1024 + 5, 'N');
        writeFile(m_src + "/big.bin", big);
        for (int i = 0; i < 20; ++i)
            writeFile(m_src + QStringLiteral("/s%1.txt").arg(i), "new");

        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        Run run;
        run.workers = workers;
        // Holds the first block of big.bin, whatever its offset, until the release.
        run.blockHook = [&](const QByteArray &name, qint64) {
            if (name != "big.bin" || release.load())
                return;
            held.store(true);
            for (int i = 0; i < 1000 && !release.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        QStringList duringPause[2];
        QTimer watch;
        watch.setInterval(2);
        // Fires once, when the copy is held and no snapshot exists yet. It pauses the run and
        // releases the worker 50 ms later, so the pause must stop it at the next block. It takes a
        // snapshot at 300 ms and another at 600 ms, then resumes.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!held.load() || rec.run.pauseRequested || !duringPause[0].isEmpty())
                return;
            rec.run.pauseRequested = true;
            QTimer::singleShot(50, [&release] { release.store(true); });
            QTimer::singleShot(300, [&] { duringPause[0] = entriesWithSizes(m_dst + "/Data"); });
            QTimer::singleShot(600, [&] {
                duringPause[1] = entriesWithSizes(m_dst + "/Data");
                rec.run.pauseRequested = false;
            });
        });
        watch.start();
        runCopy(rec, ui, run);
        release.store(true);

        QVERIFY(held.load());
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QVERIFY(!duringPause[0].isEmpty());
        // The two snapshots, 300 ms apart during the pause, are equal: no file grew and none
        // appeared.
        QCOMPARE(duringPause[1], duringPause[0]);
        const QStringList partial = duringPause[0].filter(QStringLiteral(".big.bin.svtmp"));
        QCOMPARE(partial.size(), 1);
        // The partial copy is shorter than the full size, so the pause stopped the copy in its
        // middle rather than after it.
        QVERIFY2(!partial.first().endsWith(QLatin1Char(' ') + QString::number(big.size())),
                 qPrintable(partial.first()));
        QCOMPARE(readFileOrMissing(m_dst + "/Data/big.bin"), big);
        // After the resume the run completes: 20 small files plus big.bin, with no temporary file
        // left.
        QCOMPARE(rec.run.filesCopied, 21);
        QCOMPARE(filesUnder(m_dst).filter(QStringLiteral("svtmp")), QStringList());
    }

    // A job run the way a user starts it, the number of workers forced from outside: the workers
    // leave the same backup, listing and restore files as the plain path.
    void svkernelWorkersMatchThePlainPath()
    {
        for (int folder = 0; folder < 3; ++folder) {
            // 3 folders of 30 files; i % 7 == 1 gives 600 KB files spanning several blocks, the
            // rest small ones.
            for (int i = 0; i < 30; ++i)
                writeFile(m_src + QStringLiteral("/d%1/f%2.bin").arg(folder).arg(i),
                          i % 7 == 1 ? QByteArray(600 * 1024 + i, 'x') : QByteArray::number(i).repeated(i));
        }
        const QString job = m_tmp->filePath(QStringLiteral("Job.sv4"));
        sv::test::writeJob(job, sv::test::with(sv::test::copyJob(m_src, m_dst),
                                               {{"RstOpt/Use", "1"}, {"Copy/KeepAttr", "1"}}));
        QStringList trees[2];
        for (int i = 0; i < 2; ++i) {
            std::error_code ec;
            std::filesystem::remove_all(QFile::encodeName(m_dst).toStdString(), ec);
            QVERIFY(QDir().mkpath(m_dst));
            // The environment variable gives 0 workers in the first run and 2 in the second.
            const sv::test::SvkernelRun run = sv::test::runSvkernel(
                {job, QStringLiteral("-unattended")}, {{"SV_COPY_WORKERS", i == 0 ? "0" : "2"}}, 60000);
            // The exit code is not looked at: under ThreadSanitizer, Qt's own D-Bus thread makes
            // svkernel end with the sanitizer's code whatever the copy did.
            QVERIFY(run.finished);
            trees[i] = treeSnapshot(m_dst);
        }
        // Matching ".bin " with its trailing space picks out the lines of files, so the 90 copies
        // are counted.
        QCOMPARE(trees[0].filter(QStringLiteral(".bin ")).size(), 90);
        QVERIFY(!trees[0].filter(QStringLiteral(".RL4")).isEmpty());
        QCOMPARE(trees[1], trees[0]);
    }

    void pauseThenCancel()
    {
        writeFile(m_src + "/a.txt", "a");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        // Set before the run starts, so the run waits from the outset; the single shot below can
        // then only cancel it.
        rec.run.pauseRequested = true;
        // Paused runs wait; the cancel button releases them.
        QTimer::singleShot(100, [&rec] { rec.run.cancelRequested = true; });
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::StoppedInWalk);
        QVERIFY(!QFileInfo::exists(m_dst + "/Data/a.txt"));
    }

    // --- special files and links -----------------------------------------------------------------

    void fifoIsSkipped()
    {
        writeFile(m_src + "/before.txt", "b");
        writeFile(m_src + "/zafter.txt", "z");
        const QString fifo = m_src + "/pipe";
        // A FIFO opened for reading would wait for a writer. The names on either side sort before
        // and after "pipe".
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.force = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run); // would block for ever if the FIFO were opened
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/before.txt", "Data/zafter.txt"}));
        // The FIFO is reported on an Error line but not counted in rec.run.errors.
        QVERIFY(run.hasLine(ReportLineKind::Error, "\"" + fifo + "\" n'est pas un fichier ordinaire"));
        QCOMPARE(rec.run.errors, 0);
    }

    void symbolicLinks()
    {
        writeFile(m_tmp->filePath("outside.txt"), "pointed content");
        QDir().mkpath(m_tmp->filePath("outdir"));
        writeFile(m_tmp->filePath("outdir/inner.txt"), "inner");
        QVERIFY(QFile::link(m_tmp->filePath("outside.txt"), m_src + "/link.txt"));
        QVERIFY(QFile::link(m_tmp->filePath("outdir"), m_src + "/linkdir"));
        QVERIFY(QFile::link(m_tmp->filePath("nothing-here"), m_src + "/dangling"));
        // A link from the source back to itself; the target check below shows it is not followed.
        QVERIFY(QFile::link(m_src, m_src + "/loop")); // a loop back to the source
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        // Only the link to a file is copied, as a regular file with the content it points to. The
        // folder link, the dangling link and the loop leave nothing in the target.
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/link.txt"}));
        QVERIFY(!QFileInfo(m_dst + "/Data/link.txt").isSymLink());
        QCOMPARE(readFileOrMissing(m_dst + "/Data/link.txt"), QByteArray("pointed content"));
        // A link to a folder is reported as an up-to-date line; a dangling link is reported on an
        // Error line that is not counted.
        QVERIFY(run.hasLine(ReportLineKind::UpToDate, "linkdir\" est un lien vers un dossier"));
        QVERIFY(run.hasLine(ReportLineKind::Error, "dangling\" est un lien rompu"));
        QCOMPARE(rec.run.errors, 0);
    }

    // --- moves, attributes, simulation ------------------------------------------------------------

    void deleteSources_data()
    {
        QTest::addColumn<bool>("keepFolders");
        QTest::addColumn<QStringList>("sourceLeft");
        QTest::newRow("emptied folders removed") << false << QStringList{};
        QTest::newRow("KeepSourceFolders") << true << QStringList{"Data", "Data/sub"};
    }

    void deleteSources()
    {
        QFETCH(bool, keepFolders);
        QFETCH(QStringList, sourceLeft);
        writeFile(m_src + "/a.txt", "a");
        writeFile(m_src + "/sub/b.txt", "b");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.deleteSources = true;
        rec.keepSourceFolders = keepFolders;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(filesUnder(m_dst), (QStringList{"Data", "Data/a.txt", "Data/sub", "Data/sub/b.txt"}));
        QCOMPARE(readFileOrMissing(m_dst + "/Data/sub/b.txt"), QByteArray("b"));
        // Without keepSourceFolders even the source's own Data folder goes. With it, Data and sub
        // stay, emptied of their files.
        QCOMPARE(filesUnder(m_tmp->filePath("src")), sourceLeft);
    }

    void deleteSourcesKeepsWhatFailed()
    {
        writeFile(m_src + "/a.txt", "a");
        // The target's Data is a regular file, so a.txt cannot be copied and its source must stay.
        writeFile(m_dst + "/Data", "in the way");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.deleteSources = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(rec.run.errors, 1);
        QCOMPARE(readFileOrMissing(m_src + "/a.txt"), QByteArray("a"));
    }

    void nulTargetNeverDeletesSources()
    {
        writeFile(m_src + "/a.txt", "a");
        // kNulTarget as destination: the file counts as processed but no copy exists, so
        // deleteSources has nothing to rely on and the source stays.
        TDuvarelRec rec = makeRec(m_src, kNulTarget);
        rec.deleteSources = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(readFileOrMissing(m_src + "/a.txt"), QByteArray("a"));
        QCOMPARE(rec.run.filesProcessed, 1);
    }

    void permissions()
    {
        writeFile(m_src + "/private.txt", "p");
        writeFile(m_src + "/tool.sh", "#!/bin/sh\n");
        ::chmod(QFile::encodeName(m_src + "/private.txt").constData(), 0600);
        ::chmod(QFile::encodeName(m_src + "/tool.sh").constData(), 0755);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        // Without KeepAttr a copy is never more open than its source.
        QCOMPARE(FileAttributes::stat(m_dst + "/Data/private.txt").mode & 0777, mode_t(0600));

        rec.keepAttr = true;
        // force makes the second run copy again, now with KeepAttr on, so the 0755 mode is carried
        // over.
        rec.force = true;
        Run again;
        runCopy(rec, ui, again);
        QCOMPARE(FileAttributes::stat(m_dst + "/Data/tool.sh").mode & 0777, mode_t(0755));
    }

    void readOnlyTarget_data()
    {
        QTest::addColumn<bool>("overwriteRO");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("errors");
        QTest::newRow("kept without OverwriteRO") << false << QByteArray("read-only copy") << 1;
        QTest::newRow("replaced with OverwriteRO") << true << QByteArray("new") << 0;
    }

    void readOnlyTarget()
    {
        QFETCH(bool, overwriteRO);
        QFETCH(QByteArray, content);
        QFETCH(int, errors);
        writeFile(m_src + "/f.txt", "new");
        writeFile(m_dst + "/Data/f.txt", "read-only copy");
        // The read-only copy is dated a day back so the run wants to replace it. Only OverwriteRO
        // allows it; without it the file stays and counts one error.
        setMtime(m_dst + "/Data/f.txt", QDateTime::currentDateTime().addDays(-1));
        ::chmod(QFile::encodeName(m_dst + "/Data/f.txt").constData(), 0444);
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.overwriteRO = overwriteRO;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(rec.run.errors, errors);
        QCOMPARE(readFileOrMissing(m_dst + "/Data/f.txt"), content);
    }

    void simulationWritesNothing()
    {
        writeFile(m_src + "/a.txt", "a");
        writeFile(m_src + "/sub/b.txt", "b");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.simulation = true;
        // deleteSources is also on, to show simulation deletes no source.
        rec.deleteSources = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        // Not even the Data folder is created, yet both files count as processed and none as
        // copied.
        QVERIFY(filesUnder(m_dst).isEmpty());
        QCOMPARE(rec.run.filesProcessed, 2);
        QCOMPARE(rec.run.filesCopied, 0);
        QVERIFY(run.linesOfKind(ReportLineKind::Copied).isEmpty());
        QCOMPARE(readFileOrMissing(m_src + "/a.txt"), QByteArray("a"));
    }

    void verifiedCopy()
    {
        // 700 KB, so the verification covers more than one block.
        writeFile(m_src + "/v.bin", QByteArray(700 * 1024, 'v'));
        TDuvarelRec rec = makeRec(m_src, m_dst);
        rec.verify = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);
        QCOMPARE(rec.run.filesCopied, 1);
        QCOMPARE(readFileOrMissing(m_dst + "/Data/v.bin"), QByteArray(700 * 1024, 'v'));
    }

    void encryptionWithoutModuleWritesNoPlainCopy()
    {
        writeFile(m_src + "/secret.txt", "plain text");
        TDuvarelRec rec = makeRec(m_src, m_dst);
        // Encryption is asked for with no module behind it: the file gives one error and no copy
        // is written, plain or otherwise.
        rec.options.encrypt.use = true;
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(rec.run.errors, 1);
        QVERIFY(!QFileInfo::exists(m_dst + "/Data/secret.txt"));
    }

    // --- report lines ------------------------------------------------------------------------

    void reportLines()
    {
        writeFile(m_src + "/a.txt", "a");
        writeFile(m_src + "/b.txt", "b");
        // b.txt's copy has the same content and the same time, a day back, so it is up to date;
        // a.txt has no copy.
        writeFile(m_dst + "/Data/b.txt", "b");
        setMtime(m_src + "/b.txt", QDateTime::currentDateTime().addDays(-1));
        setMtime(m_dst + "/Data/b.txt", QDateTime::currentDateTime().addDays(-1));
        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        runCopy(rec, ui, run);
        QCOMPARE(run.code, CopyRunState::Succeeded);

        QCOMPARE(run.sink.lines.first().kind, ReportLineKind::Begin);
        // The Begin line names the source, the target and the process's current folder.
        QCOMPARE(run.sink.lines.first().text,
                 QStringLiteral("Début de copie : \"%1\" -> \"%2\" (Dossier courant : \"%3\").")
                     .arg(m_src, m_dst, QDir::currentPath()));
        QCOMPARE(run.linesOfKind(ReportLineKind::Copied),
                 QStringList{QStringLiteral("\"%1/a.txt\" -> \"%2/Data/a.txt\".").arg(m_src, m_dst)});
        QCOMPARE(run.linesOfKind(ReportLineKind::UpToDate).size(), 1);
        QCOMPARE(run.sink.lines.last().kind, ReportLineKind::End);
        QVERIFY2(
            run.sink.lines.last().text.startsWith(
                QStringLiteral("Fin de copie : %1 -> %2.  1 fichiers copiés. 0 erreurs. 2 fichiers traités. "
                               "Durée de la sauvegarde")
                    .arg(m_src, m_dst)),
            qPrintable(run.sink.lines.last().text));
        QCOMPARE(run.sink.closingText, QStringLiteral("Aucune erreur n'est survenue durant la copie."));
        QCOMPARE(rec.options.summary.filesCopied, 1);
        QCOMPARE(rec.options.summary.filesProcessed, 2);
        // 1 copied of 2 processed gives a success rate of 50.0.
        QCOMPARE(rec.options.summary.successRate, 50.0);

        // Level minimal keeps the start and end lines only.
        rec.log.level = ReportMinimal;
        // force makes the minimal run copy both files again, yet the minimal level keeps only the
        // start and end lines.
        rec.force = true;
        Run minimal;
        runCopy(rec, ui, minimal);
        QCOMPARE(minimal.sink.lines.size(), 2);
        QCOMPARE(minimal.sink.lines.first().kind, ReportLineKind::Begin);
        QCOMPARE(minimal.sink.lines.last().kind, ReportLineKind::End);
    }

    // --- names as bytes ----------------------------------------------------------------------------

    // Every name a Linux file can have is backed up byte for byte, found up to date on the next
    // run, and listed for its restore with its own bytes; a name with a line break cannot be
    // listed: it is copied, left out of the listing, and reported as an error of each run.
    void namesAsBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("shown"); // the name as the report shows it
        // Bytes that are not UTF-8 and control characters are shown as \x followed by two
        // upper-case hex digits.
        QTest::newRow("not utf-8") << QByteArray("caf\xe9 \xff.txt") << true
                                   << QStringLiteral("caf\\xE9 \\xFF.txt");
        // 251 bytes plus ".txt" make 255, the longest name that Linux file systems such as ext4
        // allow.
        QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".txt" << true
                                   << QString(251, QLatin1Char('n')) + ".txt";
        QTest::newRow("255 bytes, not utf-8")
            << QByteArray(251, '\xe9') + ".txt" << true << QStringLiteral("\\xE9").repeated(251) + ".txt";
        // Names with LF or CR cannot be listed, since the listing's lines end in CR LF.
        QTest::newRow("line feed") << QByteArray("two\nlines.txt") << false
                                   << QStringLiteral("two\\x0Alines.txt");
        QTest::newRow("carriage return") << QByteArray("cr\r.txt") << false << QStringLiteral("cr\\x0D.txt");
    }

    void namesAsBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, listed);
        QFETCH(QString, shown);
        const QByteArray src = QFile::encodeName(m_src);
        const QByteArray dst = QFile::encodeName(m_dst);
        // Each name gets its own content, so the read back below checks that no other file landed
        // under that name.
        const QByteArray content = "the content of " + name;
        writeRawFile(src + '/' + name, content);
        writeFile(m_src + "/plain.txt", "plain");
        const QString job = m_tmp->filePath(QStringLiteral("Job.sv4"));
        const QByteArray listing = dst + "/Job.RL4";

        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        runCopyWithListing(rec, ui, run, job);
        QCOMPARE(readRawFile(dst + "/Data/" + name), content);
        QCOMPARE(rec.run.filesCopied, 2);
        const QString sourceShown = m_src + QLatin1Char('/') + shown;
        QVERIFY2(run.hasLine(ReportLineKind::Copied, QStringLiteral("\"%1\" -> ").arg(sourceShown)),
                 qPrintable(run.linesOfKind(ReportLineKind::Copied).join('\n')));

        // A listing line is "<source>/|<source>/<name>->Data/<name>". Both lists are sorted,
        // because the order of the lines is not part of the check.
        QList<QByteArray> expected{src + "/|" + src + "/plain.txt->Data/plain.txt"};
        if (listed)
            expected << src + "/|" + src + '/' + name + "->Data/" + name;
        QList<QByteArray> lines = listingLines(readRawFile(listing));
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(lines, expected);
        // The restore reads the name back exactly.
        if (listed)
            QVERIFY(RestoreListing::readLines(QFile::decodeName(listing))
                        .contains(
                            sv::platform::decodeFileName(src + "/|" + src + '/' + name + "->Data/" + name)));

        const QString unlisted =
            QStringLiteral("\"%1\" a été sauvegardé mais son nom contient un saut de ligne : il ne figure "
                           "pas dans la liste de restauration et devra être restauré à la main.")
                .arg(sourceShown);
        // An unlisted name gives exactly one error line naming the file as the report shows it; a
        // listed name gives none.
        QCOMPARE(run.linesOfKind(ReportLineKind::Error), listed ? QStringList() : QStringList{unlisted});
        QCOMPARE(rec.run.errors, listed ? 0 : 1);
        QCOMPARE(run.code, listed ? CopyRunState::Succeeded : CopyRunState::FatalError);

        // The next run finds both files up to date; the unlisted one is reported again.
        TDuvarelRec again = makeRec(m_src, m_dst);
        Run second;
        runCopyWithListing(again, ui, second, job);
        QCOMPARE(again.run.filesCopied, 0);
        QCOMPARE(again.run.errors, listed ? 0 : 1);
        QCOMPARE(second.linesOfKind(ReportLineKind::UpToDate).size(), 2);
        lines = listingLines(readRawFile(listing));
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, expected);
    }

    // A name crafted to hold a listing line of its own ("x", a line break, then a Windows root
    // that the restore would map to a drive): the file is backed up, and the listing gains no line.
    void craftedNameAddsNoListingLine()
    {
        const QByteArray src = QFile::encodeName(m_src);
        const QByteArray dst = QFile::encodeName(m_dst);
        // The name holds an LF, so listingLines would see a second line if the name went into the
        // listing.
        const QByteArray crafted = "x\nC:\\Windows\\|/etc/passwd->pwned";
        writeRawFile(src + '/' + crafted, "payload");
        writeFile(m_src + "/plain.txt", "plain");

        TDuvarelRec rec = makeRec(m_src, m_dst);
        TestUi ui;
        Run run;
        runCopyWithListing(rec, ui, run, m_tmp->filePath(QStringLiteral("Job.sv4")));
        // The file is still backed up under its exact bytes.
        QCOMPARE(readRawFile(dst + "/Data/" + crafted), QByteArray("payload"));
        QCOMPARE(listingLines(readRawFile(dst + "/Job.RL4")),
                 QList<QByteArray>{src + "/|" + src + "/plain.txt->Data/plain.txt"});
        // The restore's own reader also finds only the plain file's line.
        QCOMPARE(RestoreListing::readLines(m_dst + "/Job.RL4").size(), 1);
        QCOMPARE(rec.run.errors, 1);
        // The report shows the LF as \x0A, keeping the whole name on one line.
        QVERIFY(run.hasLine(ReportLineKind::Error, QStringLiteral("x\\x0AC:\\Windows\\|/etc/passwd->pwned")));
        // The report shows the name on its own line, never the forged one.
        for (const ReportLine &line : std::as_const(run.sink.lines))
            QVERIFY2(!line.text.contains(QLatin1Char('\n')), qPrintable(line.text));
    }

    // --- source check -----------------------------------------------------------------------------

    void checkSourcesAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("OK goes on") << int(MsgAnswer::Ok) << true;
        QTest::newRow("Annuler stops") << int(MsgAnswer::Cancel) << false;
    }

    void checkSourcesAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        const QString missing = m_tmp->filePath("gone");
        // Two sources separated by " | ", the second with a trailing slash. sourceFolders splits
        // them and drops the slash.
        TDuvarelRec rec = makeRec(m_src + " | " + missing + "/", m_dst);
        QCOMPARE(sourceFolders(rec), (QStringList{m_src, missing}));
        TestUi ui;
        ui.boxAnswer = static_cast<MsgAnswer>(answer);
        // The missing folder gives one question; its text ends with a line break and the missing
        // path. The answer decides whether the run goes on.
        QCOMPARE(checkSources(rec, ui), goesOn);
        QCOMPARE(ui.boxTexts.size(), 1);
        QVERIFY(ui.boxTexts.first().endsWith("\n" + missing));

        // A record whose sources all exist shows no box and goes on.
        TDuvarelRec fine = makeRec(m_src, m_dst);
        TestUi quiet;
        QVERIFY(checkSources(fine, quiet));
        QVERIFY(quiet.boxTexts.isEmpty());
    }

    // --- exclusion list --------------------------------------------------------------------------

    void excludeListRoundTrip()
    {
        const QString file = m_tmp->filePath("ExcludeList.Lst");
        // A missing file loads as an empty list rather than an error.
        QVERIFY(ExcludeList::load(file).isEmpty());
        const QList<ExcludeEntry> rows{{"%SV_WINMYDOCS%/*.tmp", "temporaires"},
                                       {"/home/*/.cache/*", "caches"}};
        QString error;
        QVERIFY2(ExcludeList::save(file, rows, &error), qPrintable(error));
        const QList<ExcludeEntry> back = ExcludeList::load(file);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].path, rows[0].path);
        QCOMPARE(back[1].description, QStringLiteral("caches"));
        QCOMPARE(ExcludeList::loadPaths(file), (QStringList{rows[0].path, rows[1].path}));

        // Saving again replaces the file's rows instead of adding to them.
        QVERIFY(ExcludeList::save(file, {{"/only", "one"}}, &error));
        QCOMPARE(ExcludeList::loadPaths(file), QStringList{"/only"});
    }

    void excludeForm()
    {
        using forms::TExcludeForm;
        const QString file = m_tmp->filePath("ExcludeList.Lst");
        // Starts with two rows, so adding one and deleting the first shows both edits in the saved
        // order.
        QVERIFY(ExcludeList::save(file, {{"/a/*", "first"}, {"/b/*", "second"}}));

        QStringList answers{"/c/*", "third"};
        QStringList prompts;
        {
            TExcludeForm form(file);
            // The add button asks for the path and then the description; each call takes the next
            // prepared answer.
            form.askInput = [&](const QString &prompt, QString *text) {
                prompts << prompt;
                *text = answers.takeFirst();
                return true;
            };
            form.show();
            // `|| true` keeps this from failing where no window can be shown; the checks below do
            // not need the window on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&form) || true);
            QCOMPARE(form.windowTitle(), QStringLiteral("Fichiers système exclus"));
            QCOMPARE(form.list()->topLevelItemCount(), 2);
            QTest::mouseClick(form.addButton(), Qt::LeftButton);
            QCOMPARE(prompts,
                     (QStringList{"Entrez l'adresse du fichier : ", "Entrez la description du fichier : "}));
            QCOMPARE(form.list()->topLevelItemCount(), 3);
            // Makes the first row current and selected and gives the list focus, so the Delete key
            // removes that row.
            form.list()->setCurrentItem(form.list()->topLevelItem(0));
            form.list()->topLevelItem(0)->setSelected(true);
            form.list()->setFocus();
            QTest::keyClick(form.list(), Qt::Key_Delete);
            QCOMPARE(form.list()->topLevelItemCount(), 2);
            QTest::mouseClick(form.okButton(), Qt::LeftButton);
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        // OK saved the edited list: the first row is gone and the new row comes last with its
        // description.
        const QList<ExcludeEntry> saved = ExcludeList::load(file);
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].path, QStringLiteral("/b/*"));
        QCOMPARE(saved[1].path, QStringLiteral("/c/*"));
        QCOMPARE(saved[1].description, QStringLiteral("third"));

        // A cancelled second question adds nothing; closing without OK keeps the file.
        answers = QStringList{"/d/*"};
        {
            TExcludeForm form(file);
            // The answer list holds a single item, so the second question returns false and the
            // add is dropped.
            form.askInput = [&](const QString &, QString *text) {
                if (answers.isEmpty())
                    return false;
                *text = answers.takeFirst();
                return true;
            };
            form.show();
            QTest::mouseClick(form.addButton(), Qt::LeftButton);
            QCOMPARE(form.list()->topLevelItemCount(), 2);
            // The list is cleared and the form rejected; the file keeps its two rows because only
            // OK saves.
            form.list()->clear();
            form.reject();
        }
        QCOMPARE(ExcludeList::load(file).size(), 2);
    }
};

// QTEST_MAIN makes the application object that the form test's widgets and the worker tests'
// timers need.
QTEST_MAIN(TestCopyEngine)
#include "TestCopyEngine.moc"
