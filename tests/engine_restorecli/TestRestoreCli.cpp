// The restore for scripts: a real svkernel backup, then `svkernel FILE /restoreto FOLDER` with no
// display, checked byte for byte, with its exit codes and its password rules.

#include "EncryptedJob.h"
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/restore/RestoreCli.h"
#include "platform/IniFile.h"
#include "shared/Scrambler.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace sv::test;

const QString kGuid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
const QString kPassword = QStringLiteral("Phrase secrète");

// Copies a folder tree as it is.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace

class TestRestoreCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;
    QString m_target;
    QString m_restored;
    QString m_job;

    enum Kind
    {
        Plain,
        Zip,
        Encrypted,
        EncryptedZip,
        ProtectedZip, // the archive's own password, traditional cipher
        AesZip,       // the archive's own password, AES-256
        Strong,
        StrongZip
    };
    static bool needsPassword(int kind) { return kind != Plain && kind != Zip; }

    // A job of the kind, backed up by a real svkernel run.
    void backUp(int kind, const Keys &extra = {})
    {
        Keys keys = Keys{{QStringLiteral("Infos/GUID"), kGuid}} +
                    with(copyJob(m_source, m_target), {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")}});
        if (kind != Plain && kind != Encrypted && kind != Strong)
            keys << qMakePair(QStringLiteral("ZipOpt/Use"), QStringLiteral("1"));
        if (kind == Encrypted || kind == EncryptedZip)
            keys << encryptionKeys(kPassword, kGuid);
        if (kind == ProtectedZip || kind == AesZip)
            keys << qMakePair(QStringLiteral("ZipOpt/ZProtect"), QStringLiteral("1"))
                 << qMakePair(QStringLiteral("ZipOpt/ZPwd"),
                              sv::shared::encodeStoredPassword(kPassword, kGuid));
        if (kind == AesZip)
            keys << qMakePair(QStringLiteral("ZipOpt/ZEncryption"), QStringLiteral("1"));
        if (kind == Strong || kind == StrongZip)
            keys << strongEncryptionKeys(kPassword, kGuid);
        writeJob(m_job, with(keys, extra));
        const SvkernelRun backup = runSvkernel({m_job, QStringLiteral("-unattended")});
        QVERIFY2(backup.finished && backup.exitCode == 0, qPrintable(backup.stderrText));
    }

    QString restoredSource() const { return m_restored + QStringLiteral("/Documents"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "notes");
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait");
        QByteArray binary;
        for (int i = 0; i < 300000; ++i)
            binary.append(static_cast<char>((qint64(i) * 7919) % 251));
        writeFile(m_source + QStringLiteral("/Images/photo.raw"), binary);
        writeFile(m_source + QStringLiteral("/vide.txt"), QByteArray());
    }

    void init()
    {
        m_target = m_dir.filePath(QStringLiteral("Sauvegardes"));
        m_restored = m_dir.filePath(QStringLiteral("Restauration"));
        m_job = m_dir.filePath(QStringLiteral("job.sv4"));
        QDir(m_target).removeRecursively();
        QDir(m_restored).removeRecursively();
        QFile::remove(m_job);
    }

    // Each form of backup comes back byte for byte, from the job file (its last version) or from
    // the version's restore settings file.
    void restoresByteForByte_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fromSettingsFile");
        QTest::newRow("plain copy") << int(Plain) << false;
        QTest::newRow("plain copy, settings file") << int(Plain) << true;
        QTest::newRow("ZIP archive") << int(Zip) << false;
        QTest::newRow("encrypted copy") << int(Encrypted) << false;
        QTest::newRow("encrypted ZIP archive") << int(EncryptedZip) << true;
        QTest::newRow("protected ZIP archive, traditional") << int(ProtectedZip) << false;
        QTest::newRow("protected ZIP archive, AES-256") << int(AesZip) << true;
        QTest::newRow("strong encryption") << int(Strong) << false;
        QTest::newRow("strong encryption, ZIP archive") << int(StrongZip) << true;
    }
    void restoresByteForByte()
    {
        QFETCH(int, kind);
        QFETCH(bool, fromSettingsFile);
        backUp(kind);
        QString file = m_job;
        if (fromSettingsFile) {
            const QStringList settings =
                QDir(m_target).entryList({QStringLiteral("*.RG4"), QStringLiteral("*.rg4")});
            QCOMPARE(settings.size(), 1);
            file = m_target + QLatin1Char('/') + settings.first();
        }
        if (kind >= Strong) {
            // What lies on the backup medium: the strong format, and no MD5 digest of the password.
            const QString settings =
                QDir(m_target).entryInfoList({QStringLiteral("*.RG4")}).value(0).filePath();
            sv::platform::IniFile ini(settings);
            QCOMPARE(ini.readString(QStringLiteral("SvRestore"), QStringLiteral("EncryptionMethod")),
                     QStringLiteral("3"));
            QCOMPARE(ini.readString(QStringLiteral("SvRestore"), QStringLiteral("PasswordHash")), QString());
            QVERIFY(ini.readString(QStringLiteral("SvRestore"), QStringLiteral("PasswordVerifier"))
                        .startsWith(QStringLiteral("$argon2id$")));
            const QString sample = kind == Strong ? m_target + QStringLiteral("/Documents/notes.txt")
                                                  : m_target + QStringLiteral("/Sauvegarde.zip");
            QVERIFY(readFile(sample).startsWith(QByteArray("SVENC\x1a", 6)));
        }
        QMap<QString, QString> env;
        if (needsPassword(kind))
            env.insert(QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword);
        const SvkernelRun result =
            runSvkernel({file, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")}, env);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QVERIFY2(result.exitCode == 0, qPrintable(result.stderrText));
        QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
        QVERIFY2(result.stderrText.contains(
                     QStringLiteral("La restauration est terminée : 4 fichier(s) restauré(s)")),
                 qPrintable(result.stderrText));
    }

    // An encrypted backup needs its password: absent or wrong, nothing is restored and the code
    // says the restore could not start.
    void passwordOfEncryptedBackup_data()
    {
        QTest::addColumn<QString>("environment");    // empty: not set
        QTest::addColumn<QByteArray>("fileContent"); // null: no /passwordfile
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << QString() << QByteArray() << 2
                              << QStringLiteral("Cette sauvegarde est protégée par un mot de passe");
        QTest::newRow("wrong, environment")
            << QStringLiteral("faux") << QByteArray() << 2 << QStringLiteral("Il semble être erroné.");
        QTest::newRow("wrong, file") << QString() << QByteArray("faux\n") << 2
                                     << QStringLiteral("Il semble être erroné.");
        QTest::newRow("right, file with its line break") << QString() << (kPassword.toUtf8() + '\n') << 0
                                                         << QStringLiteral("La restauration est terminée");
        QTest::newRow("the file wins over the environment")
            << QStringLiteral("faux") << kPassword.toUtf8() << 0
            << QStringLiteral("La restauration est terminée");
    }
    void passwordOfEncryptedBackup()
    {
        QFETCH(QString, environment);
        QFETCH(QByteArray, fileContent);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        backUp(EncryptedZip);
        QStringList args{m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")};
        if (!fileContent.isNull()) {
            const QString passwordFile = m_dir.filePath(QStringLiteral("mot-de-passe"));
            writeFile(passwordFile, fileContent);
            args << QStringLiteral("/passwordfile") << passwordFile;
        }
        QMap<QString, QString> env;
        if (!environment.isEmpty())
            env.insert(QString::fromLatin1(sv::engine::kRestorePasswordVariable), environment);
        const SvkernelRun result = runSvkernel(args, env);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(line), qPrintable(result.stderrText));
        if (exitCode == 0)
            QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
        else
            QVERIFY(treeOf(m_restored).isEmpty());
    }

    // A wrong archive password stops the restore before any file is written, with its own
    // French message, whatever the archive's cipher.
    void wrongArchivePassword_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("traditional") << int(ProtectedZip);
        QTest::newRow("AES-256") << int(AesZip);
    }
    void wrongArchivePassword()
    {
        QFETCH(int, kind);
        backUp(kind);
        const SvkernelRun result = runSvkernel(
            {m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")},
            {{QString::fromLatin1(sv::engine::kRestorePasswordVariable), QStringLiteral("faux")}});
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QVERIFY2(result.exitCode == 2, qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(QStringLiteral("Le mot de passe de l'archive ZIP est erroné")),
                 qPrintable(result.stderrText));
        QVERIFY(treeOf(m_restored).isEmpty());
    }

    // An AES-256 archive as svkernel keeps it from run to run: 7-Zip opens it with the password
    // only; a run comparing by content leaves it alone while nothing changed, then replaces the
    // one changed entry, and every entry still restores.
    void aesArchiveFromRunToRun()
    {
        backUp(AesZip, {{QStringLiteral("Copy/Mode"), QStringLiteral("2")}});
        const QString archive = m_target + QStringLiteral("/Sauvegarde.zip");
        const QByteArray first = readFile(archive);

        const QString extracted = m_dir.filePath(QStringLiteral("7z"));
        QDir(extracted).removeRecursively();
        const auto sevenZip = [&](const QStringList &args, QString *output) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("7z"), QStringList{QStringLiteral("x"), QStringLiteral("-y")} + args +
                                              QStringList{QStringLiteral("-o") + extracted, archive});
            // Asked for a password, it finds none here instead of waiting for one.
            p.closeWriteChannel();
            p.waitForFinished(60000);
            *output = QString::fromUtf8(p.readAll());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString out;
        if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) {
            qWarning("7z is missing (Debian package p7zip-full): the archive is not checked with 7-Zip");
        } else {
            for (const QStringList &refused : {QStringList{}, QStringList{QStringLiteral("-pfaux")}}) {
                QVERIFY2(sevenZip(refused, &out) != 0, qPrintable(out));
                for (const QByteArray &data : treeOf(extracted))
                    QVERIFY(data.isEmpty() || !data.contains("pain, lait"));
                QDir(extracted).removeRecursively();
            }
            QVERIFY2(sevenZip({QStringLiteral("-p") + kPassword}, &out) == 0, qPrintable(out));
            QCOMPARE(treeOf(extracted + QStringLiteral("/Documents")), treeOf(m_source));
        }

        SvkernelRun run = runSvkernel({m_job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
        QCOMPARE(readFile(archive), first);

        // Same size, another content: only the comparison by content sees it.
        const QString notes = m_source + QStringLiteral("/notes.txt");
        const QByteArray before = readFile(notes);
        const QDateTime time = QFileInfo(notes).lastModified();
        writeFile(notes, "NOTES");
        QFile file(notes);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
        file.close();
        run = runSvkernel({m_job, QStringLiteral("-unattended")});
        writeFile(notes, before);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
        QVERIFY(readFile(archive) != first);

        const SvkernelRun restore =
            runSvkernel({m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")},
                        {{QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword}});
        QVERIFY2(restore.finished && restore.exitCode == 0, qPrintable(restore.stderrText));
        QMap<QString, QByteArray> expected = treeOf(m_source);
        expected[QStringLiteral("notes.txt")] = "NOTES";
        QCOMPARE(treeOf(restoredSource()), expected);
    }

    // An archive made with the traditional cipher before AES-256 existed (a password outside
    // ASCII, whose cp1252 bytes are the key) still restores byte for byte from wherever its
    // folder was moved.
    void traditionalArchiveOfEarlierVersion()
    {
        const QString folder = m_dir.filePath(QStringLiteral("Ancienne sauvegarde"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString &name : {QStringLiteral("Documents.RG4"), QStringLiteral("Documents.RL4"),
                                    QStringLiteral("Sauvegarde.zip")})
            QVERIFY(QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/traditional-zip/") + name,
                                folder + QLatin1Char('/') + name));
        const SvkernelRun result =
            runSvkernel({folder + QStringLiteral("/Documents.RG4"), QStringLiteral("/restoreto"), m_restored,
                         QStringLiteral("-unattended")},
                        {{QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword}});
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(result.stderrText));
        QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
    }

    // A strongly encrypted backup that was changed, cut, or is given the wrong password restores
    // nothing wrong: the file in question is refused with its French text, never written as garbage,
    // and the others come back.
    void strongBackupRefusesDamage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("damage"); // "flip", "cut", "cut-end", "plain" or "password"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        const QString damaged = QStringLiteral("Le fichier crypté \"photo.raw\" est endommagé ou incomplet");
        QTest::newRow("a byte flipped") << int(Strong) << QStringLiteral("flip") << 1 << damaged;
        QTest::newRow("cut in the middle") << int(Strong) << QStringLiteral("cut") << 1 << damaged;
        QTest::newRow("final chunk missing") << int(Strong) << QStringLiteral("cut-end") << 1 << damaged;
        QTest::newRow("original cipher put in its place")
            << int(Strong) << QStringLiteral("plain") << 1 << damaged;
        QTest::newRow("wrong password")
            << int(Strong) << QStringLiteral("password") << 2 << QStringLiteral("Il semble être erroné.");
        QTest::newRow("archive with a byte flipped")
            << int(StrongZip) << QStringLiteral("flip") << 2
            << QStringLiteral("Le fichier crypté \"Sauvegarde.zip\" est endommagé ou incomplet");
        QTest::newRow("archive, wrong password")
            << int(StrongZip) << QStringLiteral("password") << 2 << QStringLiteral("Il semble être erroné.");
    }
    void strongBackupRefusesDamage()
    {
        QFETCH(int, kind);
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        backUp(kind);
        const QString victim = kind == Strong ? m_target + QStringLiteral("/Documents/Images/photo.raw")
                                              : m_target + QStringLiteral("/Sauvegarde.zip");
        QByteArray bytes = readFile(victim);
        QVERIFY(bytes.size() > (kind == Strong ? 100000 : 1000));
        if (damage == QLatin1String("flip"))
            bytes[bytes.size() / 2] = static_cast<char>(bytes.at(bytes.size() / 2) ^ 0x01);
        else if (damage == QLatin1String("cut"))
            bytes.truncate(bytes.size() / 2);
        else if (damage == QLatin1String("cut-end"))
            bytes.truncate(72 + 65536 + 17); // whole chunks only: the final one is gone
        else if (damage == QLatin1String("plain"))
            bytes = readFile(m_source + QStringLiteral("/Images/photo.raw"));
        writeFile(victim, bytes);

        QMap<QString, QString> env{
            {QString::fromLatin1(sv::engine::kRestorePasswordVariable),
             damage == QLatin1String("password") ? QStringLiteral("Phrase secrete") : kPassword}};
        const SvkernelRun result = runSvkernel(
            {m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")}, env);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(line), qPrintable(result.stderrText));
        // Nothing half-made or wrong: the damaged file is absent, no temporary file stays.
        const QMap<QString, QByteArray> restored = treeOf(m_restored);
        QVERIFY(!restored.contains(QStringLiteral("Documents/Images/photo.raw")));
        for (auto it = restored.cbegin(); it != restored.cend(); ++it)
            QCOMPARE(it.value(), readFile(m_source + it.key().mid(QStringLiteral("Documents").size())));
        if (exitCode == 1)
            QCOMPARE(restored.size(), 3);
        else
            QVERIFY(restored.isEmpty());
    }

    // A strong backup compared by content with its sources: an unchanged file is not copied again
    // (its encrypted copy decrypts to the same bytes), a changed one is; a damaged copy counts as
    // different and is replaced by a good one.
    void strongBackupComparedByContent()
    {
        backUp(Strong);
        Keys keys = Keys{{QStringLiteral("Infos/GUID"), kGuid}} +
                    with(copyJob(m_source, m_target), {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")},
                                                       {QStringLiteral("Copy/Mode"), QStringLiteral("2")}});
        keys << strongEncryptionKeys(kPassword, kGuid);
        writeJob(m_job, keys);
        const QString notes = m_target + QStringLiteral("/Documents/notes.txt");
        const QString photo = m_target + QStringLiteral("/Documents/Images/photo.raw");
        const QByteArray notesBefore = readFile(notes);
        QByteArray damaged = readFile(photo);
        damaged[damaged.size() - 1] = static_cast<char>(damaged.at(damaged.size() - 1) ^ 1);
        writeFile(photo, damaged);
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait, oeufs");

        const SvkernelRun run = runSvkernel({m_job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
        QCOMPARE(readFile(notes), notesBefore); // same content: left as it was, same nonce
        QVERIFY(readFile(photo) != damaged);

        const SvkernelRun restore =
            runSvkernel({m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")},
                        {{QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword}});
        QVERIFY2(restore.finished && restore.exitCode == 0, qPrintable(restore.stderrText));
        QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait");
    }

    // A job moved from the original cipher to the strong one: its next run (by date and size)
    // encrypts every file again with the strong method, and the backup restores whole.
    void switchToStrongReencryptsTheBackup()
    {
        backUp(Encrypted);
        const QString notes = m_target + QStringLiteral("/Documents/notes.txt");
        QVERIFY(!readFile(notes).startsWith("SVENC"));
        Keys keys = Keys{{QStringLiteral("Infos/GUID"), kGuid}} +
                    with(copyJob(m_source, m_target), {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")}});
        keys << strongEncryptionKeys(kPassword, kGuid);
        writeJob(m_job, keys);
        const SvkernelRun run = runSvkernel({m_job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
        for (const QString &name : treeOf(m_source).keys())
            QVERIFY2(readFile(m_target + QStringLiteral("/Documents/") + name).startsWith("SVENC"),
                     qPrintable(name));
        const SvkernelRun restore =
            runSvkernel({m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")},
                        {{QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword}});
        QVERIFY2(restore.finished && restore.exitCode == 0, qPrintable(restore.stderrText));
        QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
    }

    // A backup made by the original cipher (files kept under the test's folder, as that version
    // wrote them) still restores byte for byte with its password.
    void originalCipherBackupRestores()
    {
        const QString backup = m_dir.filePath(QStringLiteral("Ancienne"));
        QVERIFY(copyTree(QStringLiteral(SV_TEST_DATA_DIR "/original-backup"), backup));
        const SvkernelRun result =
            runSvkernel({backup + QStringLiteral("/job.RG4"), QStringLiteral("/restoreto"), m_restored,
                         QStringLiteral("-unattended")},
                        {{QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword}});
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(result.stderrText));
        QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
    }

    // Files already in the folder are kept unless /overwrite is given; the missing ones come back.
    void existingFilesKeptUnlessOverwrite()
    {
        backUp(Plain);
        writeFile(restoredSource() + QStringLiteral("/notes.txt"), "changed since");
        SvkernelRun result =
            runSvkernel({m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")});
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(result.stderrText));
        QCOMPARE(readFile(restoredSource() + QStringLiteral("/notes.txt")), QByteArray("changed since"));
        QCOMPARE(readFile(restoredSource() + QStringLiteral("/Lettres/courses.txt")),
                 QByteArray("pain, lait"));
        QVERIFY2(
            result.stderrText.contains(QStringLiteral("3 fichier(s) restauré(s), 1 fichier(s) passé(s)")),
            qPrintable(result.stderrText));

        result = runSvkernel({m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("/overwrite"),
                              QStringLiteral("-unattended")});
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(result.stderrText));
        QCOMPARE(treeOf(restoredSource()), treeOf(m_source));
    }

    // What a script must tell apart: some files lost from the backup (1), nothing to restore (2).
    void failuresHaveTheirCodes()
    {
        backUp(Plain);
        QVERIFY(QFile::remove(m_target + QStringLiteral("/Documents/notes.txt")));
        SvkernelRun result =
            runSvkernel({m_job, QStringLiteral("/restoreto"), m_restored, QStringLiteral("-unattended")});
        QVERIFY2(result.finished && result.exitCode == 1, qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(QStringLiteral("Non restauré : notes.txt")),
                 qPrintable(result.stderrText));
        QCOMPARE(readFile(restoredSource() + QStringLiteral("/Lettres/courses.txt")),
                 QByteArray("pain, lait"));

        // A job that never ran has no version.
        writeJob(m_dir.filePath(QStringLiteral("jamais.sv4")),
                 {{QStringLiteral("Copy/Source"), m_source},
                  {QStringLiteral("Copy/Destination"), m_dir.filePath(QStringLiteral("Nulle part"))}});
        result = runSvkernel({m_dir.filePath(QStringLiteral("jamais.sv4")), QStringLiteral("/restoreto"),
                              m_dir.filePath(QStringLiteral("Autre")), QStringLiteral("-unattended")});
        QVERIFY2(result.finished && result.exitCode == 2, qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(QStringLiteral("aucune version restaurable")),
                 qPrintable(result.stderrText));
    }

    // Each source gets its own folder: two sources with the same last name never mix, and a
    // recorded source cannot name a folder above the one asked for.
    void targetsOfSources()
    {
        using sv::engine::RestoreCliTargets;
        QCOMPARE(RestoreCliTargets({QStringLiteral("/home/a/Docs"), QStringLiteral("/srv/Docs/"),
                                    QStringLiteral("/home/a/Photos")},
                                   QStringLiteral("/r")),
                 (QStringList{QStringLiteral("/r/Docs"), QStringLiteral("/r/Docs (2)"),
                              QStringLiteral("/r/Photos")}));
        QCOMPARE(RestoreCliTargets({QStringLiteral("/"), QStringLiteral("/a/.."), QStringLiteral("C:")},
                                   QStringLiteral("/r/")),
                 (QStringList{QStringLiteral("/r/racine"), QStringLiteral("/r/racine (2)"),
                              QStringLiteral("/r/racine (3)")}));
    }
};

QTEST_GUILESS_MAIN(TestRestoreCli)
#include "TestRestoreCli.moc"
