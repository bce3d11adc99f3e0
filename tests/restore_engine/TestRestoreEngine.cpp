#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/FileAttributes.h"
#include "engine/restore/RestoreEngine.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/ZipArchive.h"
#include "engine/storage/ZipOps.h"
#include "platform/Registry.h"
#include "shared/JobFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

using namespace sv::engine;

namespace {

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

// A progress window that presses Cancel once a file is half written.
class TestProgress : public RestoreProgress
{
public:
    explicit TestProgress(int cancelAt) : m_cancelAt(cancelAt) {}
    void setFilePercent(int percent) override
    {
        if (m_cancelAt >= 0 && percent >= m_cancelAt && percent < 100)
            requestCancel();
    }
    void addLine(const QDateTime &, const QString &text, int) override { lines << text; }
    QStringList lines;

private:
    int m_cancelAt;
};

class TestRestoreUi : public RestoreUi
{
public:
    TestRestoreUi(EngineUi *engine, CryptUi *crypt) : RestoreUi(engine, crypt) {}

    MsgAnswer messageBox(const QString &text, MsgIcon, MsgButtons buttons) override
    {
        boxes << text;
        return buttons == MsgButtons::YesNo ? yesNo : MsgAnswer::Ok;
    }
    int abortRetryIgnore(const QString &text, bool, int unattended) override
    {
        questions << text;
        return answers.isEmpty() ? unattended : answers.takeFirst();
    }
    bool askPassword(QString *password, int wording) override
    {
        wordings << wording;
        if (passwords.isEmpty())
            return false;
        *password = passwords.takeFirst();
        return true;
    }
    std::unique_ptr<RestoreProgress> progressWindow() override
    {
        return std::make_unique<TestProgress>(cancelAt);
    }
    void showWait(int) override {}
    void hideWait() override {}
    void trayMessage(const QString &text) override { tray << text; }
    void finalPause() override {}

    MsgAnswer yesNo = MsgAnswer::Yes;
    QStringList boxes;
    QStringList questions;
    QList<int> answers;
    QStringList passwords;
    QList<int> wordings;
    QStringList tray;
    int cancelAt = -1;
};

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

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void setMtime(const QString &path, qint64 sec)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(sec);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Every file under a folder, relative path -> content.
QMap<QString, QByteArray> treeOf(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return tree;
}

enum BackupKind
{
    Plain,
    Zip,
    Encrypted,
    EncryptedZip
};

const QString kPassword = QStringLiteral("secret");
const qint64 kT0 = 1700000000; // an even number of seconds

} // namespace

class TestRestoreEngine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_src;
    QString m_dst;
    QString m_job;
    TestEngineUi m_engineUi;
    CryptUi m_cryptUi;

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
        if (kind == Zip || kind == EncryptedZip) {
            r.options.zip.use = true;
            r.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
            r.options.zip.inPlace = true;
        }
        if (kind == Encrypted || kind == EncryptedZip) {
            r.options.encrypt.use = true;
            r.options.encrypt.key = kPassword;
            r.options.encrypt.hash = sv::shared::JobFile::passwordDigest(kPassword);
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
        hooks.restoreInfo = phase.prepare(rec);
        TestArchiveCipher cipher;
        std::unique_ptr<ZipOps> zip;
        if (rec.isZip()) {
            zip = std::make_unique<ZipOps>(rec, m_engineUi, nullptr,
                                           rec.options.encrypt.use ? &cipher : nullptr);
            hooks.archive = zip.get();
        }
        std::unique_ptr<CryptHooks> crypt;
        if (rec.options.encrypt.use && !rec.isZip()) {
            crypt = std::make_unique<CryptHooks>(rec, &m_cryptUi);
            hooks.encryption = crypt.get();
        }
        CopyEngine engine(rec, m_engineUi, hooks);
        QCOMPARE(engine.runCopy(), 0);
        QVERIFY(QFileInfo::exists(rg4()));
    }

    QString rg4() const { return m_dst + QStringLiteral("/Docs.RG4"); }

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
        writeFile(m_job, "[RstOpt]\r\nUse=1\r\n");
        makeTree();
    }

    void cleanup()
    {
        RestoreEngine::setWriteSeam({});
        delete m_dir;
        m_dir = nullptr;
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("elsewhere");
        for (const auto &[name, kind] :
             {std::pair{"plain", Plain}, std::pair{"zip", Zip}, std::pair{"encrypted", Encrypted},
              std::pair{"encrypted zip", EncryptedZip}}) {
            QTest::newRow((QByteArray(name) + " to its place").constData()) << int(kind) << false;
            QTest::newRow((QByteArray(name) + " elsewhere").constData()) << int(kind) << true;
        }
    }

    void roundTrip()
    {
        QFETCH(int, kind);
        QFETCH(bool, elsewhere);
        const QMap<QString, QByteArray> original = treeOf(m_src);
        QCOMPARE(original.size(), 4);
        backup(static_cast<BackupKind>(kind));
        const QString archive = m_dst + QStringLiteral("/Sauvegarde.zip");
        const QByteArray archiveBytes = readFile(archive);
        if (kind == Encrypted)
            QVERIFY(readFile(m_dst + QStringLiteral("/Mes Docs/a.txt")) != QByteArray("hello"));
        if (kind == Zip || kind == EncryptedZip)
            QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Mes Docs")) && archiveBytes.size() > 1000);
        if (kind == EncryptedZip)
            QVERIFY(!archiveBytes.startsWith("PK"));

        TRestoreToken t = token();
        QCOMPARE(t.compressed, kind == Zip || kind == EncryptedZip);
        QCOMPARE(t.encrypted, kind == Encrypted || kind == EncryptedZip);
        TRestoreFolderMap folders;
        QString restoredRoot = m_src;
        if (elsewhere) {
            restoredRoot = m_dir->filePath(QStringLiteral("ailleurs"));
            folders.add(m_src + QLatin1Char('/'), restoredRoot + QLatin1Char('/'));
        } else {
            QVERIFY(QDir(m_src).removeRecursively());
        }

        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.passwords << kPassword;
        RestoreEngine engine(ui);
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, folders, result));
        QCOMPARE(result.restored, 4);
        QCOMPARE(result.failed, 0);
        QCOMPARE(treeOf(restoredRoot), original);
        if (kind == Encrypted || kind == EncryptedZip)
            QCOMPARE(ui.wordings, QList<int>{PasswordForFiles});
        QCOMPARE(ui.tray.first(), QStringLiteral("Début de la restauration..."));
        QCOMPARE(ui.tray.last(), QStringLiteral("L'opération est terminée. 4 fichiers ont été restaurés."));
        if (kind == EncryptedZip) {
            // The backup is only read; its decrypted copy is gone.
            QCOMPARE(readFile(archive), archiveBytes);
            QCOMPARE(t.archiveName, archive);
        }
        // No temporary file is left beside the restored files.
        QDirIterator it(restoredRoot, QStringList{QStringLiteral("*.svtmp*")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    void restoredFileKeepsTimesAndMode()
    {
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
        QVERIFY(engine.restoreRun(t, {}, result));
        const FileStat st = FileAttributes::stat(m_src + QStringLiteral("/a.txt"));
        QCOMPARE(st.mtimeSec, kT0);
        QCOMPARE(st.mode & 0777, mode_t(0700));
    }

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

        const QString backedUp = m_dst + QStringLiteral("/Docs/f.txt");
        const QString target = m_dir->filePath(QStringLiteral("orig/Docs/f.txt"));
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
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
            setMtime(backedUp, kT0);
        }
        if (zip) {
            const QString archive = m_dst + QStringLiteral("/Sauvegarde.zip");
            const QString other = m_dst + QStringLiteral("/Docs/other.txt");
            writeFile(other, "x");
            ZipArchive za;
            QVERIFY(za.open(archive, ZipArchive::OpenMode::Truncate).isEmpty());
            QString error;
            if (!backupMissing)
                QVERIFY(za.addFile(QStringLiteral("Docs/f.txt"), backedUp, false, {}, &error) >= 0);
            QVERIFY(za.addFile(QStringLiteral("Docs/other.txt"), other, false, {}, &error) >= 0);
            QVERIFY(za.save().ok);
            QVERIFY(engine.openArchive(archive, QString()));
        }
        if (targetState != QStringLiteral("missing")) {
            writeFile(target, targetState == QStringLiteral("same") ? "backup content" : "original content");
            setMtime(target, kT0 + targetAge);
            if (readOnly)
                QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
        }

        QCOMPARE(engine.restoreDecide(QStringLiteral("Docs/f.txt"), backedUp, target, t), expected);
        // A decision never changes the target.
        if (targetState != QStringLiteral("missing"))
            QCOMPARE(FileAttributes::isReadOnly(FileAttributes::stat(target).mode), readOnly);
        QCOMPARE(ui.boxes.size(), expected == 3 ? 1 : 0);
    }

    // Offsets that leave the target folder are refused and reported, never written.
    void maliciousListingLinesRefused()
    {
        backup(Plain);
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        QStringList lines = RestoreListing::readLines(rl4);
        const QString root = m_src + QLatin1Char('/');
        // The backup folder holds a file the traversal would reach.
        writeFile(m_dir->filePath(QStringLiteral("evil.txt")), "evil");
        lines << root + QStringLiteral("|") + m_src + QStringLiteral("/x->Mes Docs/../../evil.txt")
              << root + QStringLiteral("|/etc/passwd->/etc/passwd")
              << root + QStringLiteral("|") + m_src + QStringLiteral("/y->Mes Docs/sub/../../../evil.txt");
        QVERIFY(RestoreListing::writeLines(rl4, lines));

        const QString target = m_dir->filePath(QStringLiteral("cible/zone"));
        TRestoreFolderMap folders;
        folders.add(root, target);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, folders, result));
        QCOMPARE(result.restored, 4);
        QCOMPARE(result.failed, 3);
        QVERIFY(result.failedFiles.contains(QStringLiteral("../../evil.txt")));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("cible/evil.txt"))));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("evil.txt.restored"))));
        QCOMPARE(treeOf(m_dir->filePath(QStringLiteral("cible"))).size(), 4);
    }

    void cancelMidFileKeepsFormerFile()
    {
        backup(Plain);
        const QString big = m_src + QStringLiteral("/Sous dossier/Profond/gros fichier.bin");
        writeFile(big, "OLD");
        // Only the big file is listed.
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        QStringList lines = RestoreListing::readLines(rl4);
        QStringList kept;
        for (const QString &l : std::as_const(lines)) {
            if (l.endsWith(QStringLiteral("gros fichier.bin")))
                kept << l;
        }
        QCOMPARE(kept.size(), 1);
        QVERIFY(RestoreListing::writeLines(rl4, kept));

        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.cancelAt = 50;
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        QVERIFY(result.cancelled);
        QCOMPARE(result.restored, 0);
        QCOMPARE(readFile(big), QByteArray("OLD"));
        QCOMPARE(QDir(QFileInfo(big).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("gros fichier.bin")});
        QVERIFY(ui.tray.contains(QStringLiteral("La restauration a été annulée.")));
    }

    void failedWriteAsksAndKeepsFormerFile()
    {
        backup(Plain);
        writeFile(m_src + QStringLiteral("/a.txt"), "former");
        RestoreEngine::setWriteSeam([](const QString &target, qint64) { return !target.endsWith("a.txt"); });
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.answers << DialogRetry << DialogIgnore;
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        t.messageIfCantRestore = true;
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        QCOMPARE(ui.questions.size(), 2);
        QVERIFY(ui.questions.first().startsWith(QStringLiteral("Impossible de copier \"")));
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.failedFiles, QStringList{QStringLiteral("a.txt")});
        QCOMPARE(result.restored, 3);
        QCOMPARE(readFile(m_src + QStringLiteral("/a.txt")), QByteArray("former"));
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
        QVERIFY(QFile::remove(m_dst + QStringLiteral("/Sauvegarde.zip")));
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
        QCOMPARE(ui.boxes.size(), 1);
        QVERIFY(ui.boxes.first().startsWith(QStringLiteral("L'archive source : \"")));
    }

    void modeTwoSkipsEverything()
    {
        backup(Plain);
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        t.restoreMode = 2;
        TRestoreResult result;
        QVERIFY(engine.restoreRun(t, {}, result));
        QCOMPARE(result.skipped, 4);
        QCOMPARE(result.restored, 0);
        QCOMPARE(RestoreSuccessRate(result), 100);
    }

    void registryImported()
    {
        backup(Plain);
        writeFile(
            m_dst + QStringLiteral("/Registry.reg"),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\RestoreTest]\r\n\"Valeur\"=\"restaurée\"\r\n");
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        RestoreEngine engine(ui);
        TRestoreToken t = token();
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
        QVERIFY(QDir(m_src).removeRecursively());
        TestRestoreUi ui(&m_engineUi, &m_cryptUi);
        ui.yesNo = MsgAnswer::No;
        RestoreEngine engine(ui);
        TRestoreToken t = token();
        t.restoreRegistry = true;
        t.registryChosen = true;
        TRestoreResult result;
        QVERIFY(!engine.restoreRun(t, {}, result));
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
        QCOMPARE(RestoreSuccessRate(r), 90);
        QVERIFY(RestoreReportText(r).startsWith(QStringLiteral(
            "Fichiers restaurés : 7\nFichiers ne correspondant pas aux critères de restauration : 2\n"
            "Fichiers n'ayant pu être restaurés : 1\nTaux de succès : 90%\n")));
        QVERIFY(RestoreReportText(r).endsWith(QStringLiteral("---\nDocs/a.txt")));
    }
};

QTEST_GUILESS_MAIN(TestRestoreEngine)
#include "TestRestoreEngine.moc"
