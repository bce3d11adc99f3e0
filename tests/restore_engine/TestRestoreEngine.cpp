/*
 * Exercises the restore engine end to end on real folders. Each test builds a small source tree
 * and backs it up through the copy engine in one of eight forms. It then restores the backup
 * through RestoreEngine with a scripted RestoreUi and checks the files, counters, questions,
 * progress lines and report. TestRestoreUi hands out queued passwords and Abort/Retry/Ignore
 * answers and logs every message, and its TestProgress windows can press Cancel at a chosen
 * percentage. init() makes a fresh temporary folder and tree before every test, and cleanup()
 * deletes it with rm so that names that are not UTF-8 and over-long paths go too. Several tests
 * write the listing (RL4) or settings (RG4) by hand to check refused lines, links in the target,
 * damaged entries, failed writes and deep byte names.
 */
#include "TestFiles.h"
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/FileAttributes.h"
#include "engine/restore/ManualDecrypt.h"
#include "engine/restore/RestoreEngine.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/ZipArchive.h"
#include "engine/storage/ZipInflate.h"
#include "engine/storage/ZipOps.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"
#include "platform/Registry.h"
#include "shared/JobFile.h"
#include "shared/PasswordVerifier.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sv::engine;
using sv::test::setMtime;
using sv::test::treeOf;

namespace {

using sv::test::readFileOrMissing;
using sv::test::writeFile;

// Engine-level UI for backups without a user: every message box gets Ok, and both file choosers
// return an empty choice.
class TestEngineUi : public EngineUi
{
public:
    MsgAnswer messageBox(const QString &, const QString &, MsgIcon, MsgButtons) override
    {
        return MsgAnswer::Ok;
    }
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

// A progress window that presses Cancel once a file is half written, and keeps its lines.
class TestProgress : public RestoreProgress
{
public:
    // A cancelAt below zero turns the automatic Cancel off. onCancel runs right after Cancel is
    // requested. shown is the caller's list that receives every line, so it must outlive the
    // window.
    TestProgress(int cancelAt, std::function<void()> onCancel, QStringList *shown)
        : m_cancelAt(cancelAt), m_onCancel(std::move(onCancel)), m_shown(shown)
    {}
    void setFilePercent(int percent) override
    {
        // Cancel is pressed on any report at or above cancelAt but below 100, so a file already
        // complete never triggers it; later reports in that range request it again.
        if (m_cancelAt >= 0 && percent >= m_cancelAt && percent < 100) {
            requestCancel();
            if (m_onCancel)
                m_onCancel();
        }
    }
    // Only the text is kept; the time and the third argument are dropped, so tests compare lines
    // by wording and order alone.
    void addLine(const QDateTime &, const QString &text, int) override { m_shown->append(text); }

private:
    int m_cancelAt;
    std::function<void()> m_onCancel;
    QStringList *m_shown;
};

// Scripted restore UI whose public fields are both the script and the log: answers come from
// queues the test fills, and every box, question, password request and tray text is recorded.
class TestRestoreUi : public RestoreUi
{
public:
    TestRestoreUi(EngineUi *engine, CryptUi *crypt) : RestoreUi(engine, crypt) {}

    MsgAnswer messageBox(const QString &text, MsgIcon, MsgButtons buttons) override
    {
        boxes << text;
        // Only Yes/No boxes take the scripted answer yesNo, which is Yes unless a test sets it;
        // every other box gets Ok.
        return buttons == MsgButtons::YesNo ? yesNo : MsgAnswer::Ok;
    }
    int abortRetryIgnore(const QString &text, bool, int unattended) override
    {
        questions << text;
        // Answers are consumed in order; once the queue is empty, the unattended value the caller
        // passed is returned, so a test that queues nothing sees the engine's own default.
        return answers.isEmpty() ? unattended : answers.takeFirst();
    }
    bool askPassword(QString *password, int wording) override
    {
        // The wording is logged before the answer, so a request that finds no password left is
        // still counted; that case returns false, as a cancelled dialog would.
        wordings << wording;
        if (passwords.isEmpty())
            return false;
        *password = passwords.takeFirst();
        return true;
    }
    std::unique_ptr<RestoreProgress> progressWindow() override
    {
        // Each window takes the current cancelAt and onCancel, so a test must set them before
        // restoreRun creates the window; every window appends to the same lines list.
        return std::make_unique<TestProgress>(cancelAt, onCancel, &lines);
    }
    void showWait(WaitKind) override {}
    void hideWait() override {}
    void trayMessage(const QString &text) override { tray << text; }
    void finalPause() override {}

    MsgAnswer yesNo = MsgAnswer::Yes;
    QStringList boxes;
    QStringList questions;
    // Values returned by abortRetryIgnore, such as DialogRetry or DialogIgnore, one per question
    // asked.
    QList<int> answers;
    // Passwords handed out one per askPassword call.
    QStringList passwords;
    // The wording argument of each password request, for example PasswordForFiles or
    // PasswordForZip.
    QList<int> wordings;
    QStringList tray;
    // Percentage at which the progress window presses Cancel; -1 never does.
    int cancelAt = -1;
    std::function<void()> onCancel;
    QStringList lines; // the progress window's lines
};

// Archive cipher for encrypted zip backups: it encrypts or decrypts the file at path in place with
// the job's settings, and returns the error text CryptFileInPlace gives back.
class TestArchiveCipher : public ArchiveCipher
{
public:
    QString cryptFileInPlace(const QString &path, TDuvarelRec &rec, bool encrypt) override
    {
        QString error;
        CryptFileInPlace(path, rec, encrypt, true, &error);
        return error;
    }
};

// Makes the file at `rel` (system bytes, "/" between names) below `root` with its folders, through
// openat() from folder to folder: names of any bytes, paths beyond the system's length limit.
bool writeAtBytes(const QString &root, const QByteArray &rel, const QByteArray &content)
{
    // The root is created first so the walk has a folder to start from; if opening it still fails,
    // dir stays negative and the first check returns false.
    QDir().mkpath(root);
    int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QList<QByteArray> parts = rel.split('/');
    const QByteArray name = parts.takeLast();
    // Only one folder descriptor is held between steps, since each step opens the child and then
    // closes the parent. Depth is therefore bounded neither by the path length limit nor by how
    // many files a process may keep open.
    for (const QByteArray &part : std::as_const(parts)) {
        if (dir < 0)
            return false;
        ::mkdirat(dir, part.constData(), 0777);
        // O_NOFOLLOW makes a link in the way fail instead of leading somewhere else.
        const int next = ::openat(dir, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return false;
    // An existing file is truncated, so writing the same relative path twice keeps only the last
    // content.
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0)
        return false;
    // A single write() must take the whole content; a short write counts as a failure.
    const bool ok = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    ::close(fd);
    return ok;
}

// The content of the regular file at `rel` below `root`, reached the same way without following
// any link; "<missing>" when there is none.
QByteArray readAtBytes(const QString &root, const QByteArray &rel)
{
    int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QList<QByteArray> parts = rel.split('/');
    const QByteArray name = parts.takeLast();
    for (const QByteArray &part : std::as_const(parts)) {
        if (dir < 0)
            return "<missing>";
        // Links are refused at every folder, as in writeAtBytes, so a tree in which the restore
        // placed a link reads as <missing>.
        const int next = ::openat(dir, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return "<missing>";
    // O_NOFOLLOW holds for the last name too: a link in the file's place does not open.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    struct stat st;
    // A failed open, a failed stat and anything that is not a regular file, such as a folder, all
    // read as missing; the descriptor is closed on each of these paths.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return "<missing>";
    }
    QByteArray data;
    char buffer[65536];
    // Reads in 64 KiB chunks until end of file or a read error; the 70000-byte contents of
    // everyNameAndDepth take two full rounds.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// A name of exactly `bytes` bytes whose head is made of two-byte characters.
QString nameOfBytes(int bytes)
{
    // Each of the 60 leading characters takes two bytes in UTF-8 and ".txt" takes four, so the
    // filler is bytes - 124. For 255 that is 131 filler bytes, giving 120 + 131 + 4 = 255. bytes
    // must be at least 124.
    const int accents = 60;
    return QString(accents, QChar(0xE9)) + QString(bytes - 2 * accents - 4, QLatin1Char('n')) +
           QStringLiteral(".txt");
}

// The eight backup forms the data-driven tests run through; rows store a kind as int and cast it
// back.
enum BackupKind
{
    Plain,
    Zip,
    Encrypted,
    EncryptedZip,
    ProtectedZip, // the archive's own password, traditional cipher
    AesZip,       // the archive's own password, AES-256
    Strong,       // encrypted with the strong method
    StrongZip
};

// Encrypted with the job's own key. ProtectedZip and AesZip are not in this set, since they
// protect entries through the archive's password only.
bool isEncrypted(int kind)
{
    return kind == Encrypted || kind == EncryptedZip || kind == Strong || kind == StrongZip;
}

// Kinds written into Sauvegarde.zip rather than as a folder of copies.
bool isZip(int kind)
{
    return kind == Zip || kind == EncryptedZip || kind == ProtectedZip || kind == AesZip || kind == StrongZip;
}

// Key for the job's file encryption; the two archive-password kinds use kZipPassword instead.
const QString kPassword = QStringLiteral("secret");
// Not ASCII: the two ciphers take its bytes differently.
const QString kZipPassword = QString::fromUtf8("mot de passe é");
// Fixed modification time used so restored times and time differences can be compared exactly.
const qint64 kT0 = 1700000000; // an even number of seconds

} // namespace

class TestRestoreEngine : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test by init() and removed by cleanup(), so tests share no files.
    QTemporaryDir *m_dir = nullptr;
    // Source folder 'data/Mes Docs'; the checks expect its last name as the top folder of the
    // backup and of the listing offsets.
    QString m_src;
    QString m_dst;
    // Job file path, also given to every record; init() writes it with a [RstOpt] section whose
    // Use is 1.
    QString m_job;
    TestEngineUi m_engineUi;
    // Also installed as the global CryptUi instance in initTestCase().
    CryptUi m_cryptUi;

    // Makes four files: a short one, an empty one, one whose name has accents and spaces in a
    // subfolder, and 3 MiB + 123 random bytes one folder deeper. Half of that big file lies just
    // above 1536 KiB, the offset where cancelMidFileKeepsFormerFile's write hook starts waiting.
    void makeTree()
    {
        writeFile(m_src + QStringLiteral("/a.txt"), "hello");
        writeFile(m_src + QStringLiteral("/vide.txt"), QByteArray());
        writeFile(m_src + QStringLiteral("/Sous dossier/été à noël.txt"), "accents et espaces");
        QByteArray big(3 * 1024 * 1024 + 123, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(QRandomGenerator::global()->generate());
        writeFile(m_src + QStringLiteral("/Sous dossier/Profond/gros fichier.bin"), big);
    }

    // Builds the job record for one backup kind: a recursive copy that goes on past errors,
    // answers errors with Ignore, shows nothing and has restore information on. Zip kinds archive
    // into Sauvegarde.zip. The two archive-password kinds set the zip's own password and pick AES
    // for AesZip. The encrypted kinds set the key plus either its digest or, for the strong
    // method, a verifier.
    TDuvarelRec makeRec(BackupKind kind)
    {
        TDuvarelRec r;
        initialiseForRun(r, QDateTime::currentDateTime());
        r.source = m_src;
        r.destination = m_dst;
        r.recursive = true;
        r.continueOnError = true;
        r.dateIgnore = true;
        r.sizeIgnore1 = true;
        r.sizeIgnore2 = true;
        r.keepAttr = true;
        r.options.errors.defaultAction = DialogIgnore;
        r.options.internal.display = TDisplayFlags{false, false, false};
        r.options.internal.jobFilePath = m_job;
        r.options.internal.jobFileName = QFileInfo(m_job).fileName();
        r.options.restore.use = true;
        if (isZip(kind)) {
            r.options.zip.use = true;
            r.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
            r.options.zip.inPlace = true;
        }
        if (kind == ProtectedZip || kind == AesZip) {
            r.options.zip.protect = true;
            r.options.zip.password = kZipPassword;
            r.options.zip.aes = kind == AesZip;
        }
        if (kind == Encrypted || kind == EncryptedZip) {
            r.options.encrypt.use = true;
            r.options.encrypt.key = kPassword;
            r.options.encrypt.hash = sv::shared::JobFile::passwordDigest(kPassword);
        }
        if (kind == Strong || kind == StrongZip) {
            r.options.encrypt.use = true;
            r.options.encrypt.method = kCryptMethodStrong;
            r.options.encrypt.key = kPassword;
            r.options.encrypt.verifier = sv::shared::MakePasswordVerifier(kPassword);
        }
        return r;
    }

    // A backup made the way a run makes it: the copy engine, the archive, the encryption and the
    // restore information.
    void backup(BackupKind kind)
    {
        TDuvarelRec rec = makeRec(kind);
        RestoreInfoRunPhase phase(&m_engineUi);
        CopyHooks hooks;
        // The restore information phase is prepared before the copy engine exists, so the engine
        // gets it as one of its hooks.
        hooks.restoreInfo = phase.prepare(rec);
        TestArchiveCipher cipher;
        std::unique_ptr<ZipOps> zip;
        if (rec.isZip()) {
            // The cipher is passed only for encrypted zip kinds, whose finished archive no longer
            // starts with PK, as roundTrip checks. The archive-password kinds protect entries
            // through the zip itself.
            zip = std::make_unique<ZipOps>(rec, m_engineUi, nullptr,
                                           rec.options.encrypt.use ? &cipher : nullptr);
            hooks.archive = zip.get();
        }
        std::unique_ptr<CryptHooks> crypt;
        // File-by-file encryption is used only without a zip, so an encrypted zip backup goes
        // through the archive cipher alone.
        if (rec.options.encrypt.use && !rec.isZip()) {
            crypt = std::make_unique<CryptHooks>(rec, &m_cryptUi);
            hooks.encryption = crypt.get();
        }
        CopyEngine engine(rec, m_engineUi, hooks);
        QCOMPARE(engine.runCopy(), CopyRunState::Succeeded);
        // A successful run must leave the restore settings file that token() reads.
        QVERIFY(QFileInfo::exists(rg4()));
    }

    QString rg4() const { return m_dst + QStringLiteral("/Docs.RG4"); }

    // Reads the restore settings the backup wrote. The four fields set first keep these values
    // wherever ReadRestoreToken sets nothing. A failed read only prints a warning, and the test
    // then fails on its own checks.
    TRestoreToken token()
    {
        TRestoreToken t;
        t.restoreMode = 0;
        t.constraint = 0;
        t.messageIfCantRestore = false;
        t.messageIfMissing = false;
        if (!ReadRestoreToken(rg4(), t))
            qWarning("no restore settings");
        return t;
    }

private slots:
    void initTestCase()
    {
        // The engine's messages are checked as French text, so every test runs with the French
        // locale.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        CryptUi::setInstance(&m_cryptUi);
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_src = m_dir->filePath(QStringLiteral("data/Mes Docs"));
        m_dst = m_dir->filePath(QStringLiteral("backup"));
        m_job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        // A minimal job file with restore use switched on.
        writeFile(m_job, "[RstOpt]\r\nUse=1\r\n");
        makeTree();
    }

    void cleanup()
    {
        // Names that are not UTF-8 and paths beyond the system's limit are out of QDir's reach.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir->path()});
        delete m_dir;
        m_dir = nullptr;
    }

    // Every backup kind twice: once restored over its deleted source, once into another folder
    // through a folder map.
    void roundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("elsewhere");
        for (const auto &[name, kind] :
             {std::pair{"plain", Plain}, std::pair{"zip", Zip}, std::pair{"encrypted", Encrypted},
              std::pair{"encrypted zip", EncryptedZip}, std::pair{"protected zip", ProtectedZip},
              std::pair{"AES-256 zip", AesZip}, std::pair{"strong", Strong},
              std::pair{"strong zip", StrongZip}}) {
            QTest::newRow((QByteArray(name) + " to its place").constData()) << int(kind) << false;
            QTest::newRow((QByteArray(name) + " elsewhere").constData()) << int(kind) << true;
        }
    }

    void roundTrip()
    {
        QFETCH(int, kind);
        QFETCH(bool, elsewhere);
        const QMap<QString, QByteArray> original = treeOf(m_src);
        // makeTree's four files; the restored counter below must equal this number.
        QCOMPARE(original.size(), 4);
        backup(static_cast<BackupKind>(kind));
        const QString archive = m_dst + QStringLiteral("/Sauvegarde.zip");
        const QByteArray archiveBytes = readFileOrMissing(archive);
        // Encrypted plain copies must not hold the clear text, and strong ones start with the
        // SVENC marker.
        if (kind == Encrypted || kind == Strong)
            QVERIFY(readFileOrMissing(m_dst + QStringLiteral("/Mes Docs/a.txt")) != QByteArray("hello"));
        if (kind == Strong)
            QVERIFY(readFileOrMissing(m_dst + QStringLiteral("/Mes Docs/a.txt")).startsWith("SVENC"));
        // A zip backup leaves no folder of copies, only a non-trivial archive.
        if (isZip(kind))
            QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Mes Docs")) && archiveBytes.size() > 1000);
        // Encrypted zip archives are encrypted as a whole, so the zip signature is gone.
        if (kind == EncryptedZip || kind == StrongZip)
            QVERIFY(!archiveBytes.startsWith("PK"));

        TRestoreToken t = token();
        // The settings must record how the backup was made, since the restore reads these flags to
        // choose its path.
        QCOMPARE(t.compressed, isZip(kind));
        QCOMPARE(t.zipProtected, kind == ProtectedZip || kind == AesZip);
        QCOMPARE(t.encrypted, isEncrypted(kind));
        QCOMPARE(t.encryptionMethod, quint8(kind == Strong || kind == StrongZip ? kCryptMethodStrong : 0));
        TRestoreFolderMap folders;
        QString restoredRoot = m_src;
        if (elsewhere) {
            restoredRoot = m_dir->filePath(QStringLiteral("ailleurs"));
            // Both sides of the mapping end in a slash, so whole folder prefixes are replaced.
            folders.add(m_src + QLatin1Char('/'), restoredRoot + QLatin1Char('/'));
        } else {
            // Restoring to the original place is tested on an empty place, so every file is really
            // written.
            QVERIFY(QDir(m_src).removeRecursively());
        }

        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        // Only one password is queued, and a second request would fail. The wordings checks below
        // therefore also show it is asked exactly once; plain and zip kinds never use it.
        ui.passwords << (t.zipProtected ? kZipPassword : kPassword);
        RestoreEngine engine(ui);
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, folders, result));
        QCOMPARE(result.restored, 4);
        QCOMPARE(result.failed, 0);
        QCOMPARE(treeOf(restoredRoot), original);
        if (isEncrypted(kind))
            QCOMPARE(ui.wordings, QList<int>{PasswordForFiles});
        if (t.zipProtected)
            QCOMPARE(ui.wordings, QList<int>{PasswordForZip});
        // The tray shows the start message first and, last, the end message with the count of
        // restored files.
        QCOMPARE(ui.tray.first(), QStringLiteral("Début de la restauration..."));
        QCOMPARE(ui.tray.last(), QStringLiteral("L'opération est terminée. 4 fichiers ont été restaurés."));
        if (kind == EncryptedZip || kind == StrongZip) {
            // The backup is only read; its decrypted copy is gone.
            QCOMPARE(readFileOrMissing(archive), archiveBytes);
            QCOMPARE(t.archiveName, archive);
        }
        // No temporary file is left beside the restored files.
        QDirIterator it(restoredRoot, QStringList{QStringLiteral("*.svtmp*")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    // A wrong archive password is told once, before anything is written, whatever the cipher:
    // no file is restored, none is left half written, and the files already there stay.
    void wrongZipPasswordRestoresNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("traditional") << int(ProtectedZip);
        QTest::newRow("AES-256") << int(AesZip);
    }
    void wrongZipPasswordRestoresNothing()
    {
        QFETCH(int, kind);
        backup(static_cast<BackupKind>(kind));
        const QString restoredRoot = m_dir->filePath(QStringLiteral("ailleurs"));
        writeFile(restoredRoot + QStringLiteral("/a.txt"), "déjà là");
        TRestoreFolderMap folders;
        folders.add(m_src + QLatin1Char('/'), restoredRoot + QLatin1Char('/'));
        // The same letters in another form: cp1252 for the traditional cipher, UTF-8 for AES-256.
        for (const QString &wrong : {QStringLiteral("autre"), QString::fromUtf8("mot de passe e")}) {
            // A fresh token, UI and engine for each wrong password, so the second try shares no
            // state with the first.
            TRestoreToken t = token();
            TestRestoreUi ui(&m_engineUi, &m_cryptUi);
            ui.passwords << wrong;
            RestoreEngine engine(ui);
            TRestoreResult result;
            // Each try must fail with nothing restored, show the wrong-password box, and leave the
            // file already in the target untouched.
            QVERIFY(!engine.restoreRun(t, folders, result));
            QCOMPARE(result.restored, 0);
            QVERIFY2(ui.boxes.contains(kZipWrongPassword), qPrintable(ui.boxes.join(QLatin1Char('\n'))));
            QCOMPARE(treeOf(restoredRoot),
                     (QMap<QString, QByteArray>{{QStringLiteral("a.txt"), QByteArray("déjà là")}}));
        }
    }

    // The restore's comparison by content reads the entry back through either cipher.
    void contentComparisonReadsEitherCipher_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("same");
        QTest::newRow("traditional, same") << int(ProtectedZip) << true;
        QTest::newRow("traditional, changed") << int(ProtectedZip) << false;
        QTest::newRow("AES-256, same") << int(AesZip) << true;
        QTest::newRow("AES-256, changed") << int(AesZip) << false;
    }
    void contentComparisonReadsEitherCipher()
    {
        QFETCH(int, kind);
        QFETCH(bool, same);
        backup(static_cast<BackupKind>(kind));
        const QString target = m_src + QStringLiteral("/a.txt");
        if (!same)
            writeFile(target, "HELLO"); // the same size
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        // The archive is opened directly with its password, without restoreRun, so restoreDecide
        // can read the entry.
        QVERIFY(engine.openArchive(m_dst + QStringLiteral("/Sauvegarde.zip"), kZipPassword));
        TRestoreToken t = token();
        // Constraint 1 restores only when the content differs. 'HELLO' has the size of 'hello', so
        // only reading the entry through its cipher can tell them apart.
        t.constraint = 1;
        QCOMPARE(engine.restoreDecide(QStringLiteral("Mes Docs/a.txt"), QString(), target, t),
                 same ? int(RestoreSkip) : int(RestoreDoIt));
    }

    void restoredFileKeepsTimesAndMode()
    {
        // The time and permissions are set before the backup so keepAttr copies them and the
        // restore must carry them back.
        setMtime(m_src + QStringLiteral("/a.txt"), kT0);
        QVERIFY(QFile::setPermissions(m_src + QStringLiteral("/a.txt"), QFileDevice::ReadOwner |
                                                                            QFileDevice::WriteOwner |
                                                                            QFileDevice::ExeOwner));
        backup(Plain);
        QVERIFY(QFile::remove(m_src + QStringLiteral("/a.txt")));
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        // An empty folder map restores each file to its original path.
        QVERIFY(engine.restoreRun(t, {}, result));
        const FileStat st = FileAttributes::stat(m_src + QStringLiteral("/a.txt"));
        QCOMPARE(st.mtimeSec, kT0);
        // Only the permission bits are compared; the file-type bits of mode are masked off.
        QCOMPARE(st.mode & 0777, mode_t(0700));
    }

    // Each row names a situation and the int restoreDecide must return. Modes 0, 1 and 2 read as
    // all files, only where the original exists, and only where it does not; constraint 1 compares
    // content, while 2 and 3 compare times. With constraint 2 a target 100 s newer is restored and
    // an equal or older one is not, and constraint 3 is the reverse. 3 is expected only where a
    // question was asked and answered No, and its quiet twin expects 0.
    void decide_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("constraint");
        QTest::addColumn<QString>("targetState"); // missing, same, different
        QTest::addColumn<int>("targetAge");       // target time minus backed-up time, seconds
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("overwriteRO");
        QTest::addColumn<bool>("backupMissing");
        QTest::addColumn<bool>("messages");
        QTest::addColumn<int>("expected");

        for (bool zip : {false, true}) {
            const QByteArray p = zip ? "zip: " : "plain: ";
            // Prefixes each row name so the plain and zip halves stay distinct.
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow((p + name).constData()); };
            row("all files, no target")
                << zip << 0 << 0 << "missing" << 0 << false << true << false << false << 2;
            row("all files, target") << zip << 0 << 0 << "different" << 0 << false << true << false << false
                                     << 2;
            row("if original exists, none")
                << zip << 1 << 0 << "missing" << 0 << false << true << false << false << 1;
            row("if original exists, present")
                << zip << 1 << 0 << "different" << 0 << false << true << false << false << 2;
            row("if no original, present")
                << zip << 2 << 0 << "same" << 0 << false << true << false << false << 1;
            row("if no original, none")
                << zip << 2 << 0 << "missing" << 0 << false << true << false << false << 2;
            row("different: same content")
                << zip << 0 << 1 << "same" << 0 << false << true << false << false << 1;
            row("different: other content")
                << zip << 0 << 1 << "different" << 0 << false << true << false << false << 2;
            row("different: no target")
                << zip << 0 << 1 << "missing" << 0 << false << true << false << false << 2;
            row("original newer: it is")
                << zip << 0 << 2 << "different" << 100 << false << true << false << false << 2;
            row("original newer: it is older")
                << zip << 0 << 2 << "different" << -100 << false << true << false << false << 1;
            row("original newer: same time")
                << zip << 0 << 2 << "different" << 0 << false << true << false << false << 1;
            row("backup newer: it is")
                << zip << 0 << 3 << "different" << -100 << false << true << false << false << 2;
            row("backup newer: it is older")
                << zip << 0 << 3 << "different" << 100 << false << true << false << false << 1;
            row("backup newer: same time")
                << zip << 0 << 3 << "different" << 0 << false << true << false << false << 1;
            row("read-only kept, quiet")
                << zip << 0 << 0 << "different" << 0 << true << false << false << false << 0;
            row("read-only kept, answered no")
                << zip << 0 << 0 << "different" << 0 << true << false << false << true << 3;
            row("read-only overwritten")
                << zip << 0 << 0 << "different" << 0 << true << true << false << false << 2;
            row("read-only but skipped by constraint")
                << zip << 0 << 1 << "same" << 0 << true << false << false << false << 1;
            row("backed-up file missing, quiet")
                << zip << 0 << 0 << "different" << 0 << false << true << true << false << 0;
            row("backed-up file missing, answered no")
                << zip << 0 << 0 << "different" << 0 << false << true << true << true << 3;
        }
    }

    void decide()
    {
        QFETCH(bool, zip);
        QFETCH(int, mode);
        QFETCH(int, constraint);
        QFETCH(QString, targetState);
        QFETCH(int, targetAge);
        QFETCH(bool, readOnly);
        QFETCH(bool, overwriteRO);
        QFETCH(bool, backupMissing);
        QFETCH(bool, messages);
        QFETCH(int, expected);

        // The backed-up copy sits in the backup folder and the target elsewhere, so the decision
        // sees two separate files.
        const QString backedUp = m_dst + QStringLiteral("/Docs/f.txt");
        const QString target = m_dir->filePath(QStringLiteral("orig/Docs/f.txt"));
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        // Every Yes/No question is answered No, which the rows expect as result 3.
        ui.yesNo = MsgAnswer::No;
        RestoreEngine engine(ui);
        TRestoreToken t;
        t.compressed = zip;
        t.restoreMode = static_cast<quint8>(mode);
        t.constraint = static_cast<quint8>(constraint);
        t.overwriteReadOnly = overwriteRO;
        t.messageIfCantRestore = messages;
        t.messageIfMissing = messages;

        if (!backupMissing) {
            writeFile(backedUp, "backup content");
            // The backed-up copy gets kT0 so that targetAge is the exact time difference from the
            // target.
            setMtime(backedUp, kT0);
        }
        if (zip) {
            const QString archive = m_dst + QStringLiteral("/Sauvegarde.zip");
            // A second entry keeps the archive non-empty when f.txt is left out for the
            // missing-backup rows.
            const QString other = m_dst + QStringLiteral("/Docs/other.txt");
            writeFile(other, "x");
            ZipArchive za;
            QVERIFY(za.open(archive, ZipArchive::OpenMode::Truncate).isEmpty());
            QString error;
            if (!backupMissing)
                QVERIFY(za.addFile(QStringLiteral("Docs/f.txt"), backedUp, false, {}, &error) >= 0);
            QVERIFY(za.addFile(QStringLiteral("Docs/other.txt"), other, false, {}, &error) >= 0);
            QVERIFY(za.save().ok);
            // With zip on, the engine must have the archive open before deciding; the archive has
            // no password, so an empty one is passed.
            QVERIFY(engine.openArchive(archive, QString()));
        }
        if (targetState != QStringLiteral("missing")) {
            // 'same' holds the backed-up bytes exactly, while 'different' differs in both content
            // and size.
            writeFile(target, targetState == QStringLiteral("same") ? "backup content" : "original content");
            setMtime(target, kT0 + targetAge);
            if (readOnly)
                QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
        }

        QCOMPARE(engine.restoreDecide(QStringLiteral("Docs/f.txt"), backedUp, target, t), expected);
        // A decision never changes the target.
        if (targetState != QStringLiteral("missing"))
            QCOMPARE(FileAttributes::isReadOnly(FileAttributes::stat(target).mode), readOnly);
        // A message box appears for exactly the rows that expect 3.
        QCOMPARE(ui.boxes.size(), expected == 3 ? 1 : 0);
    }

    // Offsets that leave the target folder are refused and reported, never written.
    void maliciousListingLinesRefused()
    {
        backup(Plain);
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        // A listing line reads 'root|source path->offset in the backup'; three crafted lines are
        // appended to the real ones.
        QStringList lines = RestoreListing::readLines(rl4);
        const QString root = m_src + QLatin1Char('/');
        // The backup folder holds a file the traversal would reach.
        writeFile(m_dir->filePath(QStringLiteral("evil.txt")), "evil");
        // From the backup's Mes Docs folder, '../..' reaches m_dir/evil.txt. The second line names
        // an absolute system file, and the third climbs three levels after one folder.
        lines << root + QStringLiteral("|") + m_src + QStringLiteral("/x->Mes Docs/../../evil.txt")
              << root + QStringLiteral("|/etc/passwd->/etc/passwd")
              << root + QStringLiteral("|") + m_src + QStringLiteral("/y->Mes Docs/sub/../../../evil.txt");
        QVERIFY(RestoreListing::writeLines(rl4, lines));

        const QString target = m_dir->filePath(QStringLiteral("cible/zone"));
        TRestoreFolderMap folders;
        // The target is two levels deep, so a climbing offset could land in 'cible' beside it.
        folders.add(root, target);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        // The run fails overall, yet the four real files are still restored; each crafted line
        // counts as one failure.
        QVERIFY(!engine.restoreRun(t, folders, result));
        QCOMPARE(result.restored, 4);
        QCOMPARE(result.failed, 3);
        QVERIFY(result.failedFiles.contains(QStringLiteral("../../evil.txt")));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("cible/evil.txt"))));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("evil.txt.restored"))));
        // 'cible' holds exactly the four restored files, so nothing climbed out of 'zone'.
        QCOMPARE(treeOf(m_dir->filePath(QStringLiteral("cible"))).size(), 4);
    }

    // A listing line is restored only below the folder one of the backup's sources goes to.
    // Whatever root or offset a crafted line names, nothing is written outside the target: the
    // line fails, with its reason in the report.
    void refusedListingLines_data()
    {
        QTest::addColumn<QString>("line");     // %CANARY%, %SRC%, %DATA% and %UNC% are replaced
        QTest::addColumn<QString>("backedUp"); // a file of the backup the line would restore
        QTest::addColumn<QString>("reason");
        const QString foreign = QStringLiteral("n'appartient à aucune source de la sauvegarde");
        QTest::newRow("Linux root") << QStringLiteral("%CANARY%/|%CANARY%/evil.txt->canary/evil.txt")
                                    << QStringLiteral("canary/evil.txt") << foreign;
        QTest::newRow("drive letter root")
            << QStringLiteral("Q:\\canary\\|Q:\\canary\\evil.txt->canary\\evil.txt")
            << QStringLiteral("canary/evil.txt") << foreign;
        QTest::newRow("network share root")
            << QStringLiteral("\\\\%UNC%\\share\\|\\\\%UNC%\\share\\evil.txt->evil.txt")
            << QStringLiteral("share/evil.txt") << foreign;
        QTest::newRow("a source's neighbour through the offset")
            << QStringLiteral("%SRC%/|%DATA%/Voisin/evil.txt->Voisin/evil.txt")
            << QStringLiteral("Voisin/evil.txt") << foreign;
        QTest::newRow("file part climbing out")
            << QStringLiteral("%SRC%/|%SRC%/x->Mes Docs/../../canary/evil.txt")
            << QStringLiteral("canary/evil.txt") << QStringLiteral("sort du dossier de sa source");
        QTest::newRow("file part with an empty name")
            << QStringLiteral("%SRC%/|%SRC%/x->Mes Docs//evil.txt") << QStringLiteral("Mes Docs/evil.txt")
            << QStringLiteral("sort du dossier de sa source");
    }

    void refusedListingLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, backedUp);
        QFETCH(QString, reason);
        backup(Plain);
        const QString canary = m_dir->filePath(QStringLiteral("q/canary"));
        QVERIFY(QDir().mkpath(canary));
        sv::platform::DriveLetters drives;
        // Drive letter Q: is mapped to the folder holding the canary, so the drive-letter row
        // names a real folder.
        QVERIFY(drives.setLetter(QLatin1Char('Q'), m_dir->filePath(QStringLiteral("q"))));
        // The share gets a random base-36 name, so no existing folder at the system root is
        // involved.
        const QString unc = QStringLiteral("svtest-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        line.replace(QStringLiteral("%CANARY%"), canary)
            .replace(QStringLiteral("%SRC%"), m_src)
            .replace(QStringLiteral("%DATA%"), m_dir->filePath(QStringLiteral("data")))
            .replace(QStringLiteral("%UNC%"), unc);
        // The backed-up file the crafted line names exists, so a refusal cannot come from a
        // missing source.
        writeFile(m_dst + QLatin1Char('/') + backedUp, "evil");

        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        QVERIFY(RestoreListing::writeLines(rl4,
                                           {MakeListingLine(m_src, m_src + QStringLiteral("/a.txt")), line}));
        const QString target = m_dir->filePath(QStringLiteral("cible"));
        // Snapshot of the whole temporary folder after every setup write, compared at the end.
        const QMap<QString, QByteArray> before = treeOf(m_dir->path());

        TRestoreFolderMap folders;
        folders.add(m_src, target);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        const bool success = engine.restoreRun(t, folders, result);
        // The share folder is removed before any check can stop the test, so a failing row leaves
        // nothing at the system root.
        if (QFileInfo::exists(QLatin1Char('/') + unc))
            QDir(QLatin1Char('/') + unc).removeRecursively();

        QVERIFY(!success);
        QCOMPARE(result.restored, 1);
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.failedFiles.size(), 1);
        QCOMPARE(result.notes.size(), 1);
        QVERIFY2(result.notes.first().contains(reason), qPrintable(result.notes.first()));
        // The note is the last thing in the report text.
        QVERIFY(RestoreReportText(result).endsWith(result.notes.first()));
        // Only the target gained a file; nothing else changed anywhere.
        QMap<QString, QByteArray> after = treeOf(m_dir->path());
        // take() removes the one expected new file, so the rest must equal the snapshot.
        QCOMPARE(after.take(QStringLiteral("cible/a.txt")), QByteArray("hello"));
        QCOMPARE(after, before);
        QVERIFY(!QFileInfo::exists(QLatin1Char('/') + unc));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("data/Voisin"))));
    }

    // A folder of the target swapped for a link is never followed: the files below it fail, the
    // place the link points to gains nothing. A link in a file's own place is replaced.
    void linkInTargetNotFollowed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("plain") << int(Plain);
        QTest::newRow("zip") << int(Zip);
    }

    void linkInTargetNotFollowed()
    {
        QFETCH(int, kind);
        backup(static_cast<BackupKind>(kind));
        const QString outside = m_dir->filePath(QStringLiteral("dehors"));
        writeFile(outside + QStringLiteral("/victime.txt"), "intact");
        const QString target = m_dir->filePath(QStringLiteral("cible"));
        QVERIFY(QDir().mkpath(target));
        // 'Sous dossier' becomes a link to the outside folder, and a.txt becomes a link to the
        // file there.
        QVERIFY(QFile::link(outside, target + QStringLiteral("/Sous dossier")));
        QVERIFY(QFile::link(outside + QStringLiteral("/victime.txt"), target + QStringLiteral("/a.txt")));

        TRestoreFolderMap folders;
        folders.add(m_src, target);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, folders, result));
        // a.txt and vide.txt are restored; the two files below the linked folder fail, one note
        // each.
        QCOMPARE(result.restored, 2);
        QCOMPARE(result.failed, 2);
        QCOMPARE(result.notes.size(), 2);
        for (const QString &note : std::as_const(result.notes))
            QVERIFY2(note.contains(QStringLiteral("est un lien symbolique dans la cible")), qPrintable(note));
        QCOMPARE(treeOf(outside), (QMap<QString, QByteArray>{{QStringLiteral("victime.txt"), "intact"}}));
        // The link at a.txt was replaced by a regular file, while the file it pointed to stays
        // intact.
        QVERIFY(!QFileInfo(target + QStringLiteral("/a.txt")).isSymLink());
        QCOMPARE(readFileOrMissing(target + QStringLiteral("/a.txt")), QByteArray("hello"));

        // The target folder itself is the user's choice: a link there is followed.
        const QString real = m_dir->filePath(QStringLiteral("vraie cible"));
        QVERIFY(QDir().mkpath(real));
        const QString viaLink = m_dir->filePath(QStringLiteral("lien cible"));
        QVERIFY(QFile::link(real, viaLink));
        TRestoreFolderMap linked;
        linked.add(m_src, viaLink);
        // A new engine on the same scripted UI for the second run.
        RestoreEngine second(ui);
        t = token();
        QVERIFY(second.restoreRun(t, linked, result));
        QCOMPARE(treeOf(real), treeOf(m_src));
    }

    // Names up to the longest a folder entry may hold restore: the temporary name beside them
    // stays short.
    void longNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bytes");
        for (int bytes : {250, 255}) {
            QTest::newRow(qPrintable(QStringLiteral("plain, %1 bytes").arg(bytes))) << int(Plain) << bytes;
            QTest::newRow(qPrintable(QStringLiteral("zip, %1 bytes").arg(bytes))) << int(Zip) << bytes;
        }
    }

    void longNames()
    {
        QFETCH(int, kind);
        QFETCH(int, bytes);
        const QString name = nameOfBytes(bytes);
        // Guards nameOfBytes' arithmetic: the name must take exactly the planned bytes.
        QCOMPARE(name.toUtf8().size(), bytes);
        writeFile(m_src + QStringLiteral("/Sous dossier/") + name, "un nom très long");
        const QMap<QString, QByteArray> original = treeOf(m_src);
        backup(static_cast<BackupKind>(kind));
        QVERIFY(QDir(m_src).removeRecursively());

        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, {}, result));
        // makeTree's four files plus the long name.
        QCOMPARE(result.restored, 5);
        QCOMPARE(treeOf(m_src), original);
    }

    // Names are the system's bytes and paths may be deeper than the system's limit: a plain copy
    // restores them byte for byte, and a second restore compares them where they are.
    void everyNameAndDepth_data()
    {
        QTest::addColumn<QList<QByteArray>>("relatives"); // below the source folder, in bytes
        // The row's name bytes must stay as written; they are not valid UTF-8.
        QTest::newRow("name that is not UTF-8") << QList<QByteArray>{"Sous dossier/caf\xe9 \xff\x80.txt"};
        QTest::newRow("255-byte name") << QList<QByteArray>{"Sous dossier/" + nameOfBytes(255).toUtf8()};
        QByteArray deep;
        // Each level adds a three-digit number, 96 'd' and a slash, 100 bytes in all; the loop
        // stops after level 049, at 5000 bytes.
        for (int level = 0; deep.size() < 5000; ++level)
            deep += QByteArray::number(level).rightJustified(3, '0') + QByteArray(96, 'd') + '/';
        QTest::newRow("5 KB deep path") << QList<QByteArray>{deep + "fond.txt"};
        // Thousands of levels, then back up near the top and down again: far more folders than a
        // process may hold open at once.
        QByteArray levels;
        // 2100 levels of 'a/' make a 4200-byte prefix for f1. f2 lies two levels down, f3 100
        // levels down in the first 200 bytes, and f4 at the top, so the restore climbs back after
        // the deepest file.
        for (int level = 0; level < 2100; ++level)
            levels += "a/";
        QTest::newRow("thousands of levels, climbing back")
            << QList<QByteArray>{levels + "f1", "a/a/f2", levels.left(200) + "f3", "f4"};
    }

    void everyNameAndDepth()
    {
        QFETCH(QList<QByteArray>, relatives);
        QList<QByteArray> contents;
        // The source path's system bytes, so the listing is built as bytes rather than text.
        const QByteArray root = sv::platform::encodeFileName(m_src);
        QByteArray listing;
        for (const QByteArray &relative : std::as_const(relatives)) {
            QByteArray content;
            // 70000 random bytes per file, more than one 64 KiB chunk of readAtBytes.
            for (int i = 0; i < 70000; ++i)
                content += static_cast<char>(QRandomGenerator::global()->bounded(256));
            // The backed-up copies are written straight into the backup folder byte by byte,
            // without a backup run, because these paths go beyond the system's limit.
            QVERIFY(writeAtBytes(m_dst + QStringLiteral("/Mes Docs"), relative, content));
            contents << content;
            // The restore information as a run writes it: the listing holds the name's own bytes.
            listing += root + "/|" + root + '/' + relative + "->Mes Docs/" + relative + "\r\n";
        }
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        {
            QFile f(rl4);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(listing), listing.size());
        }
        // Minimal restore settings pointing at this backup folder, its source and the hand-written
        // listing.
        writeFile(rg4(), QStringLiteral("[SvRestore]\r\nDestination=%1\r\nSources=%2\r\nListFile=%3\r\n")
                             .arg(m_dst, m_src, rl4)
                             .toUtf8());
        const QStringList read = RestoreListing::readLines(rl4);
        QCOMPARE(read.size(), relatives.size());
        // The listing reader gives back the exact bytes of every name.
        QCOMPARE(sv::platform::encodeFileName(read.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                 listing);

        const QString target = m_dir->filePath(QStringLiteral("cible"));
        TRestoreFolderMap folders;
        folders.add(m_src, target);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        {
            RestoreEngine engine(ui);
            TRestoreToken t = token();
            TRestoreResult result;
            // The report text is printed if the restore fails.
            QVERIFY2(engine.restoreRun(t, folders, result), qPrintable(RestoreReportText(result)));
            QCOMPARE(result.restored, relatives.size());
            for (qsizetype i = 0; i < relatives.size(); ++i)
                QCOMPARE(readAtBytes(target, relatives.at(i)), contents.at(i));
        }
        {
            // The target and the backed-up file are both reached for the comparison.
            RestoreEngine engine(ui);
            TRestoreToken t = token();
            // Second run with constraint 1: every target now equals its backed-up copy, so all are
            // skipped.
            t.constraint = 1;
            TRestoreResult result;
            QVERIFY(engine.restoreRun(t, folders, result));
            QCOMPARE(result.skipped, relatives.size());
            QCOMPARE(result.restored, 0);
        }
    }

    // An encrypted plain backup is compared by its decrypted content, block by block.
    void encryptedCopiesComparedByContent_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("original cipher") << int(Encrypted);
        QTest::newRow("strong cipher") << int(Strong);
    }
    void encryptedCopiesComparedByContent()
    {
        QFETCH(int, kind);
        backup(static_cast<BackupKind>(kind));
        // Only a.txt changes; under constraint 1 the other three compare equal after decryption
        // and are skipped.
        writeFile(m_src + QStringLiteral("/a.txt"), "changed");
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.passwords << kPassword;
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        t.constraint = 1;
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, {}, result));
        QCOMPARE(result.skipped, 3);
        QCOMPARE(result.restored, 1);
        QCOMPARE(readFileOrMissing(m_src + QStringLiteral("/a.txt")), QByteArray("hello"));
    }

    // The manual decryption's walk names every file by its own bytes.
    void manualDecryptWalkKeepsNames()
    {
        const QString folder = m_dir->filePath(QStringLiteral("chiffres"));
        const QByteArray name("caf\xe9 \xff.bin");
        QVERIFY(writeAtBytes(folder, "sous/" + name, "x"));
        // The walk starts at the folder and must find the one file two levels below it.
        const QStringList files = ManualDecryptFiles(false, QString(), {folder}, true);
        QCOMPARE(files.size(), 1);
        // nativePath turns the found name back into bytes, which must be exactly the ones written.
        QCOMPARE(FileAttributes::nativePath(files.first()), QFile::encodeName(folder) + "/sous/" + name);
    }

    // Whatever thread writes them, the files come back byte for byte (names of any bytes, empty
    // files, entries inflated in memory and one streamed because it is larger than that), and
    // the window's lines and the report follow the listing's order.
    void restoresByteForByteInListingOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("workers");
        for (int workers : {0, 1, 2}) {
            QTest::newRow(qPrintable(QStringLiteral("plain, %1 workers").arg(workers)))
                << int(Plain) << workers;
            QTest::newRow(qPrintable(QStringLiteral("zip, %1 workers").arg(workers))) << int(Zip) << workers;
            QTest::newRow(qPrintable(QStringLiteral("encrypted zip, %1 workers").arg(workers)))
                << int(EncryptedZip) << workers;
        }
    }

    void restoresByteForByteInListingOrder()
    {
        QFETCH(int, kind);
        QFETCH(int, workers);
        // More files than the workers are given at once, in several folders.
        for (int i = 0; i < 150; ++i)
            writeFile(m_src +
                          QStringLiteral("/lot %1/petit %2.txt").arg(i % 3).arg(i, 3, 10, QLatin1Char('0')),
                      QByteArray::number(i).repeated(i));
        // A file whose name is raw bytes that are not valid UTF-8, written below the source.
        QVERIFY(writeAtBytes(m_src, "Sous dossier/caf\xe9 \xff\x80.bin", "octets"));
        // Above the size inflated in memory: streamed by libzip.
        QByteArray large;
        large.reserve(kZipInflateLimit + 300000);
        // Random decimal numbers with spaces, appended until the text passes kZipInflateLimit by
        // 300000 bytes.
        while (large.size() < kZipInflateLimit + 300000)
            large += QByteArray::number(QRandomGenerator::global()->generate()) + ' ';
        writeFile(m_src + QStringLiteral("/grand.txt"), large);
        backup(static_cast<BackupKind>(kind));
        const QString restoredRoot = m_dir->filePath(QStringLiteral("ailleurs"));
        TRestoreFolderMap folders;
        folders.add(m_src + QLatin1Char('/'), restoredRoot + QLatin1Char('/'));

        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.passwords << kPassword;
        RestoreEngine engine(ui);
        // 0, 1 or 2 workers; each row must give the same files and the same lines.
        engine.workerCount = workers;
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY2(engine.restoreRun(t, folders, result), qPrintable(RestoreReportText(result)));
        // makeTree's 4 files, 150 small ones, the raw-byte name and the large file make 156.
        QCOMPARE(result.restored, 156);
        // diff -r exits with 0 only when both trees match in names and content.
        QCOMPARE(QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-r"), m_src, restoredRoot}), 0);
        QCOMPARE(readAtBytes(restoredRoot, "Sous dossier/caf\xe9 \xff\x80.bin"), QByteArray("octets"));
        // find lists any leftover temporary file, so its output must be empty.
        QProcess find;
        find.start(QStringLiteral("find"),
                   {restoredRoot, QStringLiteral("-name"), QStringLiteral("*.svtmp*")});
        QVERIFY(find.waitForFinished());
        QCOMPARE(find.readAllStandardOutput(), QByteArray());

        // One line per listing line, in its order.
        QStringList expected;
        // The expected line for each listing line uses the text after its last slash, which is the
        // file's own name.
        for (const QString &line : RestoreListing::readLines(t.listingPath))
            expected << QStringLiteral("Le fichier \"%1\" a été correctement restauré.")
                            .arg(line.mid(line.lastIndexOf(QLatin1Char('/')) + 1));
        QCOMPARE(ui.lines, expected);
    }

    // An entry whose compressed bytes were changed in the archive is refused as damaged,
    // whichever thread inflates it: the same question, no file, no temporary file; the other
    // files are restored.
    void damagedEntryRefused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("workers");
        for (int workers : {0, 1, 2}) {
            QTest::newRow(qPrintable(QStringLiteral("stored, %1 workers").arg(workers)))
                << QStringLiteral("a.txt") << workers;
            QTest::newRow(qPrintable(QStringLiteral("deflated, %1 workers").arg(workers)))
                << QStringLiteral("texte.txt") << workers;
        }
    }

    void damagedEntryRefused()
    {
        QFETCH(QString, entry);
        QFETCH(int, workers);
        // 2000 lines of repeated text, which the check below expects stored deflated, unlike
        // a.txt, which it expects stored as is.
        writeFile(m_src + QStringLiteral("/texte.txt"), QByteArray("une ligne de texte\n").repeated(2000));
        backup(Zip);
        const QString archive = m_dst + QStringLiteral("/Sauvegarde.zip");
        QByteArray bytes = readFileOrMissing(archive);
        // The entry's data, found by its local header.
        const QByteArray name = QByteArray("Mes Docs/") + entry.toUtf8();
        // Reads a little-endian 16-bit field, the form ZIP headers use.
        const auto u16 = [&bytes](qsizetype at) {
            return qsizetype(quint8(bytes.at(at))) | qsizetype(quint8(bytes.at(at + 1))) << 8;
        };
        qsizetype header = -1;
        // Scans each local header signature. The name follows the 30-byte fixed header, and its
        // length is the field at offset 26.
        for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
            if (bytes.mid(at + 30, u16(at + 26)) == name) {
                header = at;
                break;
            }
        }
        QVERIFY(header >= 0);
        // Data starts after the fixed header, the name, and the extra field whose length is at
        // offset 28.
        const qsizetype data = header + 30 + u16(header + 26) + u16(header + 28);
        // The 32-bit compressed size at offset 18, read as two 16-bit halves.
        const qsizetype compressed = u16(header + 18) | u16(header + 20) << 16;
        QCOMPARE(u16(header + 8), entry == QStringLiteral("a.txt") ? 0 : 8); // stored, deflated
        QVERIFY(compressed > 0);
        // One bit in the middle of the compressed data is flipped; for the 5-byte stored a.txt,
        // that is byte 2 of its data.
        bytes[data + compressed / 2] = static_cast<char>(bytes.at(data + compressed / 2) ^ 0x10);
        writeFile(archive, bytes);

        const QString restoredRoot = m_dir->filePath(QStringLiteral("ailleurs"));
        TRestoreFolderMap folders;
        folders.add(m_src + QLatin1Char('/'), restoredRoot + QLatin1Char('/'));
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        engine.workerCount = workers;
        TRestoreToken t = token();
        // Messages are on, so the damaged entry raises one question; no answers are queued, so the
        // unattended default is taken.
        t.messageIfCantRestore = true;
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, folders, result));
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.failedFiles, QStringList{entry});
        QCOMPARE(result.restored, 4);
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(
            ui.questions.first(),
            QStringLiteral("Impossible de copier \"%1\" vers \"%2\".\r\nRetenter ?")
                .arg(m_dst + QStringLiteral("/Mes Docs/") + entry, restoredRoot + QLatin1Char('/') + entry));
        QVERIFY(ui.lines.contains(QStringLiteral("Impossible de restaurer \"%1\".").arg(entry)));
        QVERIFY(!QFileInfo::exists(restoredRoot + QLatin1Char('/') + entry));
        // Only the other top-level file and vide.txt are in the folder, hidden files included, so
        // no temporary file was left; the list is in name order.
        QCOMPARE(QDir(restoredRoot).entryList(QDir::Files | QDir::Hidden),
                 QStringList{entry == QStringLiteral("a.txt") ? QStringLiteral("texte.txt")
                                                              : QStringLiteral("a.txt")}
                     << QStringLiteral("vide.txt"));
    }

    void cancelMidFileKeepsFormerFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("workers");
        for (int workers : {0, 1, 2}) {
            QTest::newRow(qPrintable(QStringLiteral("plain, %1 workers").arg(workers)))
                << int(Plain) << workers;
            QTest::newRow(qPrintable(QStringLiteral("zip, %1 workers").arg(workers))) << int(Zip) << workers;
        }
    }

    void cancelMidFileKeepsFormerFile()
    {
        QFETCH(int, kind);
        QFETCH(int, workers);
        backup(static_cast<BackupKind>(kind));
        const QString big = m_src + QStringLiteral("/Sous dossier/Profond/gros fichier.bin");
        // The big file's current content in its original place; after Cancel the restore must
        // leave it as it is.
        writeFile(big, "OLD");
        // Only the big file is listed.
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        QStringList lines = RestoreListing::readLines(rl4);
        QStringList kept;
        // Keeps only the big file's listing line, so the run restores exactly one file.
        for (const QString &l : std::as_const(lines)) {
            if (l.endsWith(QStringLiteral("gros fichier.bin")))
                kept << l;
        }
        QCOMPARE(kept.size(), 1);
        QVERIFY(RestoreListing::writeLines(rl4, kept));

        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.cancelAt = 50;
        RestoreEngine engine(ui);
        engine.workerCount = workers;
        // The second half of the file waits until Cancel was pressed, wherever the file is written
        // (the window then sees the first half done); a few seconds at most.
        std::atomic<bool> halfway{false};
        ui.onCancel = [&halfway] { halfway = true; };
        // Any write at or past 1536 KiB, just under half of the 3 MiB + 123-byte file, waits in 10
        // ms steps until Cancel is pressed. It waits at most 500 steps, 5 s, and then returns
        // true, so the write itself goes on.
        engine.writeFault = [&halfway](const QString &, qint64 offset) {
            for (int i = 0; offset >= 1536 * 1024 && !halfway && i < 500; ++i)
                QThread::msleep(10);
            return true;
        };
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        // Cancel was really pressed mid-file, not after the file was done.
        QVERIFY(halfway);
        QVERIFY(result.cancelled);
        QCOMPARE(result.restored, 0);
        QCOMPARE(readFileOrMissing(big), QByteArray("OLD"));
        // Only the former file remains in its folder, hidden files included, so the partial copy
        // is gone.
        QCOMPARE(QDir(QFileInfo(big).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("gros fichier.bin")});
        QVERIFY(ui.tray.contains(QStringLiteral("La restauration a été annulée.")));
    }

    // A file that cannot be written comes back to this thread's question, retried or given up
    // as the answers say, wherever it was written.
    void failedWriteAsksAndKeepsFormerFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("workers");
        for (int workers : {0, 1, 2}) {
            QTest::newRow(qPrintable(QStringLiteral("plain, %1 workers").arg(workers)))
                << int(Plain) << workers;
            QTest::newRow(qPrintable(QStringLiteral("zip, %1 workers").arg(workers))) << int(Zip) << workers;
        }
    }

    void failedWriteAsksAndKeepsFormerFile()
    {
        QFETCH(int, kind);
        QFETCH(int, workers);
        backup(static_cast<BackupKind>(kind));
        writeFile(m_src + QStringLiteral("/a.txt"), "former");
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        // The first question is answered Retry and the second Ignore, so a.txt is tried twice and
        // then given up.
        ui.answers << DialogRetry << DialogIgnore;
        RestoreEngine engine(ui);
        engine.workerCount = workers;
        // The hook refuses every write to a.txt and lets all other writes through.
        engine.writeFault = [](const QString &target, qint64) { return !target.endsWith("a.txt"); };
        TRestoreToken t = token();
        t.messageIfCantRestore = true;
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        QCOMPARE(ui.questions.size(), 2);
        QVERIFY(ui.questions.first().startsWith(QStringLiteral("Impossible de copier \"")));
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.failedFiles, QStringList{QStringLiteral("a.txt")});
        // The other three files are restored despite a.txt's failure.
        QCOMPARE(result.restored, 3);
        QCOMPARE(readFileOrMissing(m_src + QStringLiteral("/a.txt")), QByteArray("former"));
    }

    void wrongPasswordAsks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("plain") << int(Encrypted);
        QTest::newRow("zip") << int(EncryptedZip);
    }

    void wrongPasswordAsks()
    {
        QFETCH(int, kind);
        backup(static_cast<BackupKind>(kind));
        QVERIFY(QDir(m_src).removeRecursively());
        const QString question = QStringLiteral(
            "Le mot de passe entré ne peut être vérifié par Sarvio.\r\nIl semble être erroné.");
        {
            // Abort: nothing restored.
            TestRestoreUi ui(&m_engineUi, &m_cryptUi);
            // Wrong key, then Abort: the run ends as cancelled, and the deleted source stays
            // absent.
            ui.passwords << QStringLiteral("faux");
            ui.answers << DialogAbort;
            RestoreEngine engine(ui);
            TRestoreToken t = token();
            TRestoreResult result;
            QVERIFY(!engine.restoreRun(t, {}, result));
            QVERIFY(result.cancelled);
            QCOMPARE(ui.questions, QStringList{question});
            QVERIFY(!QFileInfo::exists(m_src));
        }
        {
            // Retry with the right one.
            TestRestoreUi ui(&m_engineUi, &m_cryptUi);
            // Wrong key, Retry, then the right key: the password is asked twice.
            ui.passwords << QStringLiteral("faux") << kPassword;
            ui.answers << DialogRetry;
            RestoreEngine engine(ui);
            TRestoreToken t = token();
            TRestoreResult result;
            QVERIFY(engine.restoreRun(t, {}, result));
            QCOMPARE(result.restored, 4);
        }
    }

    void missingArchiveReported()
    {
        backup(Zip);
        // Only the archive is removed, so the restore still looks for it and must report it in one
        // box.
        QVERIFY(QFile::remove(m_dst + QStringLiteral("/Sauvegarde.zip")));
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        QCOMPARE(ui.boxes.size(), 1);
        QVERIFY(ui.boxes.first().startsWith(QStringLiteral("L'archive source : \"")));
    }

    // The listing is read as the files are restored: one that cannot be read (gone, or a folder
    // in its place) leaves every file unrestored, which must never pass for a successful restore.
    void unreadableListingIsNoSuccess_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("missing") << false;
        QTest::newRow("folder") << true;
    }

    void unreadableListingIsNoSuccess()
    {
        QFETCH(bool, folderInItsPlace);
        backup(Plain);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        // The token was read first, so the listing path is known even though the file is now gone.
        QVERIFY(QFile::remove(t.listingPath));
        if (folderInItsPlace)
            QVERIFY(QDir().mkdir(t.listingPath));
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        QVERIFY(!result.success);
        QCOMPARE(result.restored, 0);
        QCOMPARE(result.notes.size(), 1);
        // The single note names the listing path.
        QVERIFY(result.notes.first().contains(t.listingPath));
    }

    void modeTwoSkipsEverything()
    {
        backup(Plain);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        // Mode 2 restores only where no original exists; the source still holds all four files, so
        // each is skipped.
        t.restoreMode = 2;
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, {}, result));
        QCOMPARE(result.skipped, 4);
        QCOMPARE(result.restored, 0);
        // Skipped files do not lower the success rate.
        QCOMPARE(RestoreSuccessRate(result), 100);
    }

    void registryImported()
    {
        backup(Plain);
        // A registry export beside the backup, in REGEDIT4 form with one string value.
        writeFile(
            m_dst + QStringLiteral("/Registry.reg"),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\RestoreTest]\r\n\"Valeur\"=\"restaurée\"\r\n");
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        // Both flags are set so the run imports the registry file.
        t.restoreRegistry = true;
        t.registryChosen = true;
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, {}, result));
        sv::platform::Registry registry;
        const auto value =
            registry.readValue(sv::platform::RegRoot::CurrentUser, QStringLiteral("Software\\RestoreTest"),
                               QStringLiteral("Valeur"));
        QVERIFY(value.has_value());
        QCOMPARE(value->text, QStringLiteral("restaurée"));
    }

    void missingRegistryFileMayStopTheRestore()
    {
        backup(Plain);
        // The source is deleted, so any restored file would show.
        QVERIFY(QDir(m_src).removeRecursively());
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        // The question whether to restore the files without the registry is answered No.
        ui.yesNo = MsgAnswer::No;
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        t.restoreRegistry = true;
        t.registryChosen = true;
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        // Two boxes, the last being that question; the answer No ends the run before any file is
        // written.
        QCOMPARE(ui.boxes.size(), 2);
        QCOMPARE(ui.boxes.last(),
                 QStringLiteral("Impossible de restaurer le registre.\r\nRestaurer les fichiers ?"));
        QVERIFY(!QFileInfo::exists(m_src));
    }

    void reportText()
    {
        TRestoreResult r;
        r.restored = 7;
        r.skipped = 2;
        r.failed = 1;
        r.failedFiles << QStringLiteral("Docs/a.txt");
        // 90 matches 7 restored plus 2 skipped out of 10 files.
        QCOMPARE(RestoreSuccessRate(r), 90);
        QVERIFY(RestoreReportText(r).startsWith(QStringLiteral(
            "Fichiers restaurés : 7\nFichiers ne correspondant pas aux critères de restauration : 2\n"
            "Fichiers n'ayant pu être restaurés : 1\nTaux de succès : 90%\n")));
        // Failed file names come after a '---' line at the end of the report.
        QVERIFY(RestoreReportText(r).endsWith(QStringLiteral("---\nDocs/a.txt")));
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestRestoreEngine)
#include "TestRestoreEngine.moc"
