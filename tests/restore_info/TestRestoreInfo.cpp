#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/restore/RestoreInfo.h"
#include "platform/DriveLetters.h"
#include "platform/IniFile.h"
#include "shared/JobFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace sv::engine;

namespace {

class TestUi : public EngineUi
{
public:
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        boxTexts << text;
        return boxAnswer;
    }
    MsgAnswer boxAnswer = MsgAnswer::Ok;
    QStringList boxTexts;
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
    void showWait(int kind) override { waits << kind; }
    QList<int> waits;
};

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList readLines(const QString &path)
{
    return RestoreListing::readLines(path);
}

} // namespace

class TestRestoreInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_src;
    QString m_dst;
    QString m_job;

    TDuvarelRec makeRec(CopyMethod method)
    {
        TDuvarelRec r;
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
        r.options.internal.jobFilePath = m_job;
        r.options.internal.jobFileName = QFileInfo(m_job).fileName();
        r.options.restore.use = true;
        r.options.restore.smartRelink = true;
        return r;
    }

    // One run of the copy engine with the restore information as the job run wires it.
    int run(TDuvarelRec &rec, TestUi &ui)
    {
        RestoreInfoRunPhase phase(&ui);
        CopyHooks hooks;
        hooks.restoreInfo = phase.prepare(rec);
        CopyEngine engine(rec, ui, hooks);
        return engine.runCopy();
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_src = m_dir->filePath(QStringLiteral("data/Docs"));
        m_dst = m_dir->filePath(QStringLiteral("backup"));
        m_job = m_dir->filePath(QStringLiteral("Docs.sv4"));
        writeFile(m_src + QStringLiteral("/Lettres/a été.doc"), "a");
        writeFile(m_src + QStringLiteral("/b.txt"), "bb");
        sv::platform::IniFile ini(m_job);
        ini.writeBool(QStringLiteral("RstOpt"), QStringLiteral("Use"), true);
        QVERIFY(ini.save());
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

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
        QTest::newRow("root given with its separator") << "/home/me/Docs/"
                                                       << "/home/me/Docs/a.doc"
                                                       << "/home/me/Docs/|/home/me/Docs/a.doc->Docs/a.doc"
                                                       << "/home/me/Docs/"
                                                       << "a.doc"
                                                       << "Docs/a.doc";
        QTest::newRow("arrow in a folder name") << "/d/x->y"
                                                << "/d/x->y/a->b.txt"
                                                << "/d/x->y/|/d/x->y/a->b.txt->x->y/a->b.txt"
                                                << "/d/x->y/"
                                                << "a->b.txt"
                                                << "x->y/a->b.txt";
        QTest::newRow("share root") << "//server/share"
                                    << "//server/share/x/a.txt"
                                    << "//server/share/|//server/share/x/a.txt->x/a.txt"
                                    << "//server/share/"
                                    << "x/a.txt"
                                    << "x/a.txt";
    }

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

    void fileOutsideRootGivesNoLine()
    {
        QVERIFY(
            MakeListingLine(QStringLiteral("/home/me/Docs"), QStringLiteral("/home/me/Docs2/a")).isEmpty());
    }

    // Lines written by the Windows version: drive letters go through the drive table.
    void windowsLinesAreMapped()
    {
        sv::platform::DriveLetters drives;
        QVERIFY(drives.setLetter(QLatin1Char('E'), m_dir->filePath(QStringLiteral("e"))));
        const QString e = m_dir->filePath(QStringLiteral("e")) + QLatin1Char('/');
        StoredPathMap map;
        ListingLine l = ParseListingLine(
            QStringLiteral("E:\\Data\\Docs\\|E:\\Data\\Docs\\Letters\\a.doc->Docs\\Letters\\a.doc"), &map);
        QVERIFY(l.valid);
        QCOMPARE(l.root, e + QStringLiteral("Data/Docs/"));
        QCOMPARE(l.file, e + QStringLiteral("Data/Docs/Letters/a.doc"));
        QCOMPARE(l.offset, QStringLiteral("Letters/a.doc"));
        QCOMPARE(l.zipOffset, QStringLiteral("Docs/Letters/a.doc"));

        l = ParseListingLine(QStringLiteral("\\\\srv\\share\\|\\\\srv\\share\\x\\a.txt->x\\a.txt"), &map);
        QVERIFY(l.valid);
        QCOMPARE(l.root, QStringLiteral("//srv/share/"));
        QCOMPARE(l.offset, QStringLiteral("x/a.txt"));

        // An unmapped letter never becomes an absolute path of this system.
        l = ParseListingLine(QStringLiteral("Q:\\Docs\\|Q:\\Docs\\a.txt->Docs\\a.txt"), &map);
        QVERIFY(!l.root.startsWith(QLatin1Char('/')));
    }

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
        QCOMPARE(f.readAll(), QByteArray("b\r\na\r\nA\r\n"));
    }

    void windowsListingReadAsCp1252()
    {
        const QString path = m_dir->filePath(QStringLiteral("w.RL4"));
        writeFile(path, "C:\\D\\|C:\\D\\\xe9t\xe9.txt->D\\\xe9t\xe9.txt\r\n");
        QCOMPARE(readLines(path), QStringList{QStringLiteral("C:\\D\\|C:\\D\\été.txt->D\\été.txt")});
    }

    // Listings are read in chunks: a large listing must be decoded with one encoding for the
    // whole file, however its accented lines fall against the chunk boundaries, and merging it
    // with new lines must keep its order and drop duplicates.
    void largeListingMergedInOrder_data()
    {
        QTest::addColumn<bool>("cp1252");
        QTest::newRow("utf-8") << false;
        QTest::newRow("windows-1252") << true;
    }

    void largeListingMergedInOrder()
    {
        QFETCH(bool, cp1252);
        const QString path = m_dir->filePath(QStringLiteral("big.RL4"));
        QStringList expected;
        QByteArray bytes;
        // About 2.5 MiB: the only accented line sits at the end, past two chunk boundaries.
        for (int i = 0; bytes.size() < (5 << 19); ++i) {
            const QString line = QStringLiteral("/src/|/src/d%1/f%1.txt->src/d%1/f%1.txt").arg(i);
            expected << line;
            bytes += line.toUtf8() + "\r\n";
        }
        const QString accented = QStringLiteral("/src/|/src/été.txt->src/été.txt");
        expected << accented;
        bytes +=
            cp1252 ? QByteArray("/src/|/src/\xe9t\xe9.txt->src/\xe9t\xe9.txt\n") : accented.toUtf8() + "\n";
        writeFile(path, bytes);

        RestoreListing listing;
        QVERIFY(listing.load(path));
        QCOMPARE(listing.size(), expected.size());
        QVERIFY(!listing.add(expected.at(1234)));
        QVERIFY(!listing.add(accented));
        QVERIFY(listing.add(QStringLiteral("/src/|/src/nouveau.txt->src/nouveau.txt")));
        expected << QStringLiteral("/src/|/src/nouveau.txt->src/nouveau.txt");
        QVERIFY(listing.save(path));
        QCOMPARE(readLines(path), expected);

        // A listing that cannot be written says so.
        QString error;
        QVERIFY(!listing.save(m_dir->filePath(QStringLiteral("absent/big.RL4")), &error));
        QVERIFY(error.contains(QStringLiteral("absent")));
    }

    void runWritesSettingsAndListing()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        rec.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
        rec.options.registry.use = true;
        rec.options.internal.display.waitWindow = true;
        QCOMPARE(run(rec, ui), 0);

        const QString rg4 = m_dst + QStringLiteral("/Docs.RG4");
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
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
        QVERIFY(ui.waits.contains(9));

        QStringList lines = readLines(rl4);
        lines.sort();
        const QString root = m_src + QLatin1Char('/');
        QCOMPARE(lines, QStringList({root + "|" + m_src + "/Lettres/a été.doc->Docs/Lettres/a été.doc",
                                     root + "|" + m_src + "/b.txt->Docs/b.txt"}));
        // The engine copy is written only when asked for.
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/sv")));
    }

    void standardListingAccumulates()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        QCOMPARE(run(rec, ui), 0);
        QCOMPARE(readLines(m_dst + QStringLiteral("/Docs.RL4")).size(), 2);

        // The second run copies only the new file (the others are up to date and listed again:
        // no duplicate), and a removed source stays in the accumulated listing.
        writeFile(m_src + QStringLiteral("/c.txt"), "c");
        QVERIFY(QFile::remove(m_src + QStringLiteral("/b.txt")));
        TDuvarelRec again = makeRec(CopyMethod::Standard);
        QCOMPARE(run(again, ui), 0);
        const QStringList lines = readLines(m_dst + QStringLiteral("/Docs.RL4"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QStringLiteral("->Docs/c.txt")));
    }

    void mirrorListingHoldsPresentFiles()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Mirror);
        QCOMPARE(run(rec, ui), 0);
        QVERIFY(QFile::remove(m_src + QStringLiteral("/b.txt")));
        TDuvarelRec again = makeRec(CopyMethod::Mirror);
        QCOMPARE(run(again, ui), 0);
        const QStringList lines = readLines(m_dst + QStringLiteral("/Docs.RL4"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("->Docs/Lettres/a été.doc")));
    }

    void emptyMirrorRunDeletesRestoreFiles()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Mirror);
        QCOMPARE(run(rec, ui), 0);
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.RG4")));
        // Nothing to back up any more.
        QVERIFY(QDir(m_src).removeRecursively());
        QVERIFY(QDir().mkpath(m_src));
        TDuvarelRec again = makeRec(CopyMethod::Mirror);
        // Emptying the whole backup is confirmed first.
        ui.boxAnswer = MsgAnswer::Yes;
        QCOMPARE(run(again, ui), 0);
        QCOMPARE(ui.boxTexts.filter(QStringLiteral("La copie miroir va supprimer")).size(), 1);
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Docs.RG4")));
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Docs.RL4")));
    }

    void cancelledRunKeepsPreviousFiles()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        QCOMPARE(run(rec, ui), 0);
        const QString rl4 = m_dst + QStringLiteral("/Docs.RL4");
        QFile before(rl4);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray old = before.readAll();
        before.close();

        writeFile(m_src + QStringLiteral("/new.txt"), "n");
        TDuvarelRec again = makeRec(CopyMethod::Standard);
        RestoreInfoRecorder recorder(ui);
        recorder.begin(again);
        recorder.enterFile(again, m_src + QStringLiteral("/new.txt"),
                           m_dst + QStringLiteral("/Docs/new.txt"));
        again.run.cancelRequested = true;
        const QString temp = recorder.state().tempSettingsPath;
        QVERIFY(QFileInfo::exists(temp));
        recorder.close(again);
        QFile after(rl4);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), old);
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.RG4")));
        // The settings being built never outlive the run.
        QVERIFY(!QFileInfo::exists(temp));
    }

    void engineCopyWritten()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        rec.options.restore.copyLoader = true;
        RestoreInfoEnv env;
        env.enginePath = m_job; // any file stands for the executable
        RestoreInfoRecorder recorder(ui, env);
        recorder.begin(rec);
        recorder.enterFile(rec, m_src + QStringLiteral("/b.txt"), QString());
        recorder.close(rec);
        const QFileInfo copy(m_dst + QStringLiteral("/sv"));
        QVERIFY(copy.isFile());
        QVERIFY(copy.isExecutable());
    }

    void encryptedRunRecordsDigest()
    {
        TestUi ui;
        TDuvarelRec rec = makeRec(CopyMethod::Standard);
        rec.options.encrypt.use = true;
        rec.options.encrypt.key = QStringLiteral("secret");
        RestoreInfoRecorder recorder(ui);
        recorder.begin(rec);
        recorder.enterFile(rec, m_src + QStringLiteral("/b.txt"), QString());
        recorder.close(rec);
        sv::platform::IniFile ini(m_dst + QStringLiteral("/Docs.RG4"));
        QCOMPARE(ini.readString("SvRestore", "Encrypted"), QStringLiteral("1"));
        QCOMPARE(ini.readString("SvRestore", "PasswordHash"),
                 sv::shared::JobFile::passwordDigest(QStringLiteral("secret")));
    }

    void renamedJobRelinksRestoreFiles()
    {
        const QString renamed = m_dir->filePath(QStringLiteral("Papiers.sv4"));
        {
            sv::platform::IniFile ini(m_job);
            ini.writeString(QStringLiteral("SmartRelink"), QStringLiteral("LastCopyName"),
                            QStringLiteral("Docs.sv4"));
            QVERIFY(ini.save());
        }
        QVERIFY(QFile::rename(m_job, renamed));
        for (const char *ext : {".RG4", ".RL4", ".cache", ".svp"})
            writeFile(m_dst + QStringLiteral("/Docs") + QLatin1String(ext), "x");
        writeFile(m_dst + QStringLiteral("/Autre.RG4"), "x");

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
        rec.run.cancelRequested = true;
        recorder.close(rec);
    }

    void deleteRemovesTheFiveFiles()
    {
        for (const char *name : {"Docs.RG4", "Docs.RL4", "Docs.cache", "Docs.svp", "sv", "Docs.txt"})
            writeFile(m_dst + QLatin1Char('/') + QLatin1String(name), "x");
        QCOMPARE(RestoreInfoDelete(m_dst + QLatin1Char('/'), m_job), 5);
        QVERIFY(QFileInfo::exists(m_dst + QStringLiteral("/Docs.txt")));
        QCOMPARE(RestoreInfoDelete(m_dir->filePath(QStringLiteral("none/")), m_job), 0);
    }

    void versionsOfFixedAndDynamicJobs()
    {
        // Fixed destination: the one version when its RG4 exists.
        {
            sv::platform::IniFile ini(m_job);
            ini.writeString(QStringLiteral("Copy"), QStringLiteral("Source"), m_src);
            ini.writeString(QStringLiteral("Copy"), QStringLiteral("Destination"), m_dst);
            QVERIFY(ini.save());
        }
        QVERIFY(RestoreVersions(m_job).isEmpty());
        writeFile(m_dst + QStringLiteral("/Docs.RG4"), "[SvRestore]\r\n");
        QCOMPARE(RestoreVersions(m_job), QStringList{m_dst + QStringLiteral("/Docs.RG4")});

        // Dynamic destination: one version per recorded folder whose RG4 exists.
        const QString v1 = m_dir->filePath(QStringLiteral("v/1"));
        const QString v2 = m_dir->filePath(QStringLiteral("v/2"));
        const QString v3 = m_dir->filePath(QStringLiteral("v/3"));
        {
            sv::platform::IniFile ini(m_job);
            ini.writeString(QStringLiteral("Copy"), QStringLiteral("Destination"),
                            m_dir->filePath(QStringLiteral("v/%SV_DATE%")));
            QVERIFY(ini.save());
        }
        const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0));
        QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0, v1));
        QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0.addDays(1), v2));
        QVERIFY(sv::shared::JobFile::addCopyListEntry(m_job, t0.addDays(2), v3));
        writeFile(v1 + QStringLiteral("/Docs.RG4"), "[SvRestore]\r\n");
        writeFile(v3 + QStringLiteral("/Docs.RG4"), "[SvRestore]\r\n");
        QCOMPARE(RestoreVersions(m_job),
                 QStringList({v1 + QStringLiteral("/Docs.RG4"), v3 + QStringLiteral("/Docs.RG4")}));
    }
};

QTEST_GUILESS_MAIN(TestRestoreInfo)
#include "TestRestoreInfo.moc"
