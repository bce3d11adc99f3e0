// The stand-alone restorer beside a backup: the bundle copy (kept once per folder tree, replaced
// only when the engine changed, never half written, never over what is not ours), and real
// svkernel backups whose "sv" restores where the suite's libraries and Qt are hidden.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/restore/RestorerCopy.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace sv::test;
using namespace sv::engine;

namespace {

const QString kBuiltBundle = QStringLiteral(SV_BIN_DIR "/../lib/sarvio/sv-restauration");

// Exit codes of the child that could not build its mount namespace.
constexpr int kNamespaceRefused = 97;
constexpr int kNamespaceFailed = 98;

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A small bundle: a few files and their manifest, the first line's digest made of `version`.
void makeBundle(const QString &dir, const QByteArray &version)
{
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("bin/svkernel"), "#!/bin/sh\necho " + version + "\n"},
        {QStringLiteral("lib/libexemple.so.1"), QByteArray(5000, 'l') + version},
        {QStringLiteral("plugins/platforms/libqoffscreen.so"), "plugin " + version},
    };
    QByteArray lines;
    for (const auto &[name, content] : files) {
        writeFile(dir + QLatin1Char('/') + name, content);
        lines += QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ' ' +
                 QByteArray::number(content.size()) + ' ' + name.toUtf8() + '\n';
    }
    QFile::setPermissions(dir + QStringLiteral("/bin/svkernel"),
                          QFile::permissions(dir + QStringLiteral("/bin/svkernel")) | QFile::ExeOwner);
    writeFile(dir + QStringLiteral("/MANIFEST"),
              "sv-restauration " + QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex() +
                  '\n' + lines);
}

// Names in `folder` left by a bundle being written or replaced.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".sv-restauration.*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

qint64 treeSize(const QString &root)
{
    qint64 total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// What a child in its own mount namespace hides before it starts: library files covered by an
// empty file, folders covered by an empty tmpfs; and tmpfs folders of a given size.
struct Hiding
{
    QString emptyFile;
    QStringList files;
    QStringList folders;
    QList<QPair<QString, QString>> sizedFolders; // folder, tmpfs size ("16m")
};

// Runs `program` in a new mount namespace where `hiding` applies. The namespace and its mounts
// are made between fork and exec, so nothing outside the child sees them.
struct HiddenRun
{
    int exitCode = -1;
    QString output;
};

HiddenRun runHidden(const Hiding &hiding, const QString &program, const QStringList &args,
                    const QProcessEnvironment &env)
{
    auto bytes = [](const QString &path) { return std::string(QFile::encodeName(path).constData()); };
    struct Plan
    {
        std::string empty;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::vector<std::pair<std::string, std::string>> sized;
    };
    auto plan = std::make_shared<Plan>();
    plan->empty = bytes(hiding.emptyFile);
    for (const QString &file : hiding.files)
        plan->files.push_back(bytes(file));
    for (const QString &folder : hiding.folders)
        plan->folders.push_back(bytes(folder));
    for (const auto &[folder, size] : hiding.sizedFolders)
        plan->sized.emplace_back(bytes(folder), "size=" + size.toStdString());

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Between fork and exec: system calls only, on strings prepared above.
    process.setChildProcessModifier([plan] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNamespaceRefused);
        for (const auto &[folder, options] : plan->sized) {
            if (::mount("sv-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
                ::_exit(kNamespaceFailed);
        }
        for (const std::string &folder : plan->folders) {
            if (::mount("sv-test", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
                ::_exit(kNamespaceFailed);
        }
        for (const std::string &file : plan->files) {
            if (::mount(plan->empty.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
                ::_exit(kNamespaceFailed);
        }
    });
    process.start(program, args);
    HiddenRun run;
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        run.output = QString::fromUtf8(process.readAll()) + QStringLiteral("\n(timed out)");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// The libraries a machine without the suite lacks: Qt and what only Qt and the suite use
// (libzip, SQLite, libcurl, ICU...), wherever the system keeps them.
QStringList suiteLibraries()
{
    static const char *const prefixes[] = {"libQt6",
                                           "libzip",
                                           "libcurl",
                                           "libsqlite3",
                                           "libicu",
                                           "libdouble-conversion",
                                           "libmd4c",
                                           "libb2.",
                                           "libpcre2-16",
                                           "libxcb-icccm",
                                           "libxcb-image",
                                           "libxcb-keysyms",
                                           "libxcb-render-util",
                                           "libxcb-util",
                                           "libxkbcommon"};
    QStringList files;
    QStringList folders = {QLibraryInfo::path(QLibraryInfo::LibrariesPath)};
    const QString canonical = QFileInfo(folders.first()).canonicalFilePath();
    for (const QString &other :
         {QStringLiteral("/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib64"), QStringLiteral("/lib64")}) {
        if (QFileInfo(other).isDir() && QFileInfo(other).canonicalFilePath() != canonical)
            folders << other;
    }
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
        for (const QFileInfo &entry : entries) {
            for (const char *prefix : prefixes) {
                if (entry.fileName().startsWith(QLatin1String(prefix)))
                    files << entry.absoluteFilePath();
            }
        }
    }
    return files;
}

} // namespace

class TestRestorer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;
    QString m_reports;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A job that backs up the source into `destination` with its restore information and the
    // stand-alone restorer.
    Keys restorerJob(const QString &destination) const
    {
        return with(copyJob(m_source, destination),
                    {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")},
                     {QStringLiteral("RstOpt/CopySVLoader"), QStringLiteral("1")},
                     {QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                     {QStringLiteral("ReportOpt/LogDates"), QStringLiteral("0")},
                     {QStringLiteral("ReportOpt/Percent"), QStringLiteral("100")},
                     {QStringLiteral("ReportOpt/Mode"), QStringLiteral("1")}});
    }

    void backUp(const QString &job, const Keys &keys)
    {
        writeJob(job, keys);
        const SvkernelRun run = runSvkernel({job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
    }

    // The environment of a program started where the suite is not installed: nothing that would
    // lead it to the build's libraries or plugins.
    static QProcessEnvironment bareEnvironment()
    {
        QProcessEnvironment env = headlessEnvironment();
        for (const char *name :
             {"LD_LIBRARY_PATH", "LD_PRELOAD", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "SV_BIN_DIR"})
            env.remove(QLatin1String(name));
        return env;
    }

    static void skipWithoutNamespace(const HiddenRun &run)
    {
        if (run.exitCode == kNamespaceRefused)
            QSKIP("A mount namespace cannot be made here (unshare and mount need root or user "
                  "namespaces): the restore where the suite is hidden is not tried.");
        QVERIFY2(run.exitCode != kNamespaceFailed, "a mount of the hiding namespace failed");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = path(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "notes");
        writeFile(m_source + QStringLiteral("/Lettres/courses été.txt"), "pain, lait");
        QByteArray binary;
        for (int i = 0; i < 200000; ++i)
            binary.append(static_cast<char>((qint64(i) * 7919) % 251));
        writeFile(m_source + QStringLiteral("/Images/photo.raw"), binary);
        writeFile(m_source + QStringLiteral("/vide.txt"), QByteArray());
        m_reports = path(QStringLiteral("rapports"));
        QVERIFY(QDir().mkpath(m_reports));
        QVERIFY2(QFileInfo::exists(kBuiltBundle + QStringLiteral("/MANIFEST")),
                 "the restorer bundle is not built (target sv_restorer_bundle)");
    }

    // --- the copy of the bundle --------------------------------------------------------------

    // The bundle beside a backup is rewritten when it is missing, when the engine changed (another
    // manifest) or when a file of it was damaged; an intact copy of the same engine is left alone.
    void bundleIsRewrittenOnlyWhenNeeded_data()
    {
        QTest::addColumn<QString>("before"); // what the backup's folder holds
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("no bundle yet") << "none" << true;
        QTest::newRow("the same engine") << "same" << false;
        QTest::newRow("another engine") << "other" << true;
        QTest::newRow("a file cut short") << "truncated" << true;
        QTest::newRow("a file missing") << "missing" << true;
    }
    void bundleIsRewrittenOnlyWhenNeeded()
    {
        QFETCH(QString, before);
        QFETCH(bool, rewritten);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("engine"));
        const QString backup = dir.filePath(QStringLiteral("backup"));
        const QString copy = backup + QStringLiteral("/sv-restauration");
        makeBundle(source, "v2");
        QVERIFY(QDir().mkpath(backup));
        if (before == QLatin1String("same") || before == QLatin1String("truncated") ||
            before == QLatin1String("missing"))
            makeBundle(copy, "v2");
        else if (before == QLatin1String("other"))
            makeBundle(copy, "v1");
        if (before == QLatin1String("truncated"))
            writeFile(copy + QStringLiteral("/lib/libexemple.so.1"), "cut");
        if (before == QLatin1String("missing"))
            QVERIFY(QFile::remove(copy + QStringLiteral("/plugins/platforms/libqoffscreen.so")));
        const ino_t inode = inodeOf(copy + QStringLiteral("/lib/libexemple.so.1"));

        const RestorerCopyResult result = CopyRestorer(source, backup, backup);
        QVERIFY2(result.warning.isEmpty(), qPrintable(result.warning));
        QCOMPARE(result.bundleWritten, rewritten);
        QCOMPARE(result.bundlePath, copy);
        QCOMPARE(treeOf(copy), treeOf(source));
        QVERIFY(QFileInfo(copy + QStringLiteral("/bin/svkernel")).isExecutable());
        if (!rewritten)
            QCOMPARE(inodeOf(copy + QStringLiteral("/lib/libexemple.so.1")), inode);
        QCOMPARE(leftovers(backup), QStringList());
        QVERIFY(QFileInfo(backup + QStringLiteral("/sv")).isExecutable());
        QVERIFY(readFile(backup + QStringLiteral("/sv")).contains("bundle_relative='sv-restauration'"));
    }

    // A folder of that name that is not a bundle (a source folder of that name backed up there)
    // or a file is never replaced nor emptied: the copy gives up with a warning and writes no
    // launcher that would point at it.
    void whatIsNotABundleIsNeverReplaced_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a backed-up folder") << true;
        QTest::newRow("a file") << false;
    }
    void whatIsNotABundleIsNeverReplaced()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("engine"));
        const QString backup = dir.filePath(QStringLiteral("backup"));
        makeBundle(source, "v1");
        const QString occupant = backup + QStringLiteral("/sv-restauration");
        if (folder) {
            writeFile(occupant + QStringLiteral("/lettre.txt"), "à garder");
            writeFile(occupant + QStringLiteral("/MANIFEST"), "liste de courses");
        } else {
            writeFile(occupant, "à garder");
        }
        const auto contentOf = [&] {
            return folder ? treeOf(occupant) : QMap<QString, QByteArray>{{QString(), readFile(occupant)}};
        };
        const auto before = contentOf();

        const RestorerCopyResult result = CopyRestorer(source, backup, backup);
        QVERIFY(result.warning.contains(QStringLiteral("n'est pas un programme de restauration")));
        QVERIFY(result.bundlePath.isEmpty());
        QCOMPARE(contentOf(), before);
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral("/sv")));
        QCOMPARE(leftovers(backup), QStringList());
    }

    // A new bundle that cannot be completed (here a file of the engine's bundle has gone) leaves
    // the previous one whole and in service, and no half bundle behind.
    void failedUpdateKeepsThePreviousBundle()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("engine"));
        const QString backup = dir.filePath(QStringLiteral("backup"));
        const QString copy = backup + QStringLiteral("/sv-restauration");
        makeBundle(copy, "v1");
        const auto previous = treeOf(copy);
        makeBundle(source, "v2");
        QVERIFY(QFile::remove(source + QStringLiteral("/lib/libexemple.so.1")));

        const RestorerCopyResult result = CopyRestorer(source, backup, backup);
        QVERIFY(result.warning.contains(QStringLiteral("libexemple.so.1")));
        QVERIFY(!result.bundleWritten);
        QCOMPARE(result.bundlePath, copy);
        QCOMPARE(treeOf(copy), previous);
        QCOMPARE(leftovers(backup), QStringList());
        QVERIFY(QFileInfo(backup + QStringLiteral("/sv")).isExecutable());
    }

    // The folders left by an engine killed while it wrote a bundle go at the next copy; one that
    // another engine may be writing right now (recent) stays.
    void leftoversOfAKilledRunAreRemoved()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("engine"));
        const QString backup = dir.filePath(QStringLiteral("backup"));
        makeBundle(source, "v1");
        const QString old = backup + QStringLiteral("/.sv-restauration.nouveau-ab12cd");
        const QString recent = backup + QStringLiteral("/.sv-restauration.nouveau-ef34gh");
        writeFile(old + QStringLiteral("/lib/libexemple.so.1"), "moitié");
        writeFile(recent + QStringLiteral("/lib/libexemple.so.1"), "en cours");
        setMtime(old, QDateTime::currentDateTime().addDays(-2));

        const RestorerCopyResult result = CopyRestorer(source, backup, backup);
        QVERIFY2(result.warning.isEmpty(), qPrintable(result.warning));
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(recent));
    }

    // The folder the versions of a job share: the target as written, cut before its first dated
    // component; the run's own folder when the target is fixed or the cut would not hold it.
    void sharedFolderOfTheVersions_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shared");
        QTest::newRow("fixed target") << "/media/disque/Sauvegardes"
                                      << "/media/disque/Sauvegardes"
                                      << "/media/disque/Sauvegardes";
        QTest::newRow("dated last folder") << "/media/disque/Sauvegardes/%SV_DATE%"
                                           << "/media/disque/Sauvegardes/13-12-2026"
                                           << "/media/disque/Sauvegardes";
        QTest::newRow("dated folder, then a fixed one") << "/media/disque/Sauvegardes/%sv_date%/Documents"
                                                        << "/media/disque/Sauvegardes/13-12-2026/Documents"
                                                        << "/media/disque/Sauvegardes";
        QTest::newRow("date inside a name") << "/media/disque/Copie du %SV_DATE%"
                                            << "/media/disque/Copie du 13-12-2026"
                                            << "/media/disque";
        QTest::newRow("environment variable before the date") << "%HOME%/Sauvegardes/%SV_DATE%"
                                                              << "/home/moi/Sauvegardes/13-12-2026"
                                                              << "/home/moi/Sauvegardes";
        QTest::newRow("whole target a variable") << "%SV_WINMYDOCS%"
                                                 << "/home/moi/Documents"
                                                 << "/home/moi/Documents";
        QTest::newRow("directly under the root") << "/%SV_DATE%"
                                                 << "/13-12-2026"
                                                 << "/13-12-2026";
        QTest::newRow("run elsewhere than the cut") << "/media/a/%SV_DATE%"
                                                    << "/media/b/13-12-2026"
                                                    << "/media/b/13-12-2026";
        QTest::newRow("climbing out with ..") << "/media/disque/x/../../%SV_DATE%"
                                              << "/media/13-12-2026"
                                              << "/media";
    }
    void sharedFolderOfTheVersions()
    {
        QFETCH(QString, raw);
        QFETCH(QString, folder);
        QFETCH(QString, shared);
        const auto expand = [](const QString &text) {
            QString out = text;
            return out.replace(QStringLiteral("%HOME%"), QStringLiteral("/home/moi"));
        };
        QCOMPARE(SharedRestorerFolder(raw, folder, expand), shared);
    }

    // --- real backups ------------------------------------------------------------------------

    // The backup's "sv" restores on a machine without the suite: moved to another place (another
    // mount point), with Qt, its plugins, libzip, SQLite, libcurl and the build and install
    // folders hidden, it brings the tree back byte for byte.
    void restoresWhereTheSuiteIsHidden()
    {
        const QString base = path(QStringLiteral("cache/Sauvegardes"));
        const QString job = path(QStringLiteral("cache/Documents.sv4"));
        backUp(job, restorerJob(base + QStringLiteral("/%SV_COPYNAME%")));
        // Elsewhere, as a disc mounted on another machine.
        const QString disc = path(QStringLiteral("disque"));
        QVERIFY(QDir().mkpath(disc));
        QVERIFY(QDir().rename(base, disc + QStringLiteral("/Sauvegardes")));
        const QStringList versions =
            QDir(disc + QStringLiteral("/Sauvegardes")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(versions.size(), 2); // the version and the bundle
        QVERIFY(versions.contains(QStringLiteral("sv-restauration")));
        const QString version = disc + QStringLiteral("/Sauvegardes/") +
                                versions.at(versions.indexOf(QStringLiteral("sv-restauration")) ^ 1);
        const QString launcher = version + QStringLiteral("/sv");
        QVERIFY(QFileInfo(launcher).isExecutable());

        Hiding hiding;
        hiding.emptyFile = path(QStringLiteral("vide"));
        writeFile(hiding.emptyFile, QByteArray());
        hiding.files = suiteLibraries();
        QVERIFY(!hiding.files.isEmpty());
        hiding.folders << QLibraryInfo::path(QLibraryInfo::PluginsPath)
                       << QDir::cleanPath(QStringLiteral(SV_BIN_DIR "/..")) << QStringLiteral("/usr/local");
        const QString restored = path(QStringLiteral("restauration"));
        const QString qtCore =
            QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
        // The child first makes sure the suite is really out of reach.
        const QString script =
            QStringLiteral("[ -s \"$1\" ] && { echo 'Qt is still visible'; exit 90; }\n"
                           "[ -e \"$2\" ] && { echo 'the build is still visible'; exit 91; }\n"
                           "exec \"$3\" /restoreto \"$4\" -unattended\n");
        const HiddenRun run = runHidden(hiding, QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"), script, QStringLiteral("sh"), qtCore,
                                         QStringLiteral(SV_BIN_DIR "/svkernel"), launcher, restored},
                                        bareEnvironment());
        skipWithoutNamespace(run);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(
            run.output.contains(QStringLiteral("La restauration est terminée : 4 fichier(s) restauré(s)")),
            qPrintable(run.output));
        QCOMPARE(treeOf(restored + QStringLiteral("/Documents")), treeOf(m_source));
    }

    // Ten dated versions of a job hold one bundle between them, written by the first run only;
    // each version's launcher is a few lines that find it, and restores.
    void tenVersionsHoldOneBundle()
    {
        const QString base = path(QStringLiteral("versions"));
        const QString job = path(QStringLiteral("Quotidien.sv4"));
        ino_t engineInode = 0;
        for (int n = 1; n <= 10; ++n) {
            backUp(job, restorerJob(base + QStringLiteral("/%SV_DATE%/v%1").arg(n)));
            if (n == 1)
                engineInode = inodeOf(base + QStringLiteral("/sv-restauration/bin/svkernel"));
        }
        QVERIFY(engineInode != 0);
        QCOMPARE(inodeOf(base + QStringLiteral("/sv-restauration/bin/svkernel")), engineInode);

        QStringList bundles;
        QStringList launchers;
        qint64 launcherBytes = 0;
        QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (it.fileName() == QLatin1String("sv-restauration"))
                bundles << entry;
            if (it.fileName() == QLatin1String("sv") && it.fileInfo().isFile()) {
                launchers << entry;
                launcherBytes += it.fileInfo().size();
            }
            QVERIFY2(!it.fileName().startsWith(QLatin1String(".sv-restauration.")), qPrintable(entry));
        }
        QCOMPARE(bundles, QStringList{base + QStringLiteral("/sv-restauration")});
        QCOMPARE(launchers.size(), 10);
        const qint64 bundleBytes = treeSize(bundles.first());
        QCOMPARE(bundleBytes, treeSize(kBuiltBundle));
        QVERIFY(launcherBytes < 10 * 4096);
        qInfo("bundle: %lld bytes; ten versions: one bundle and launchers of %lld bytes in all", bundleBytes,
              launcherBytes);

        // Any version restores through the one bundle.
        launchers.sort();
        const QString restored = path(QStringLiteral("restauration-v3"));
        QProcess process;
        process.setProcessEnvironment(bareEnvironment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(launchers.at(3),
                      {QStringLiteral("/restoreto"), restored, QStringLiteral("-unattended")});
        QVERIFY(process.waitForFinished(180000));
        QVERIFY2(process.exitCode() == 0, process.readAll().constData());
        QCOMPARE(treeOf(restored + QStringLiteral("/Documents")), treeOf(m_source));
    }

    // A disc too small for the bundle: the backup is whole and succeeds, the report says the
    // restorer could not be written, and no half bundle nor launcher is left on the disc.
    void bundleThatCannotBeWrittenIsAWarning()
    {
        const QString disc = path(QStringLiteral("petit-disque"));
        const QString copied = path(QStringLiteral("petit-disque-copie"));
        QVERIFY(QDir().mkpath(disc));
        QVERIFY(QDir().mkpath(copied));
        const QString job = path(QStringLiteral("Petit.sv4"));
        const QString report = m_reports + QStringLiteral("/Petit.rp4");
        writeJob(job, with(restorerJob(disc + QStringLiteral("/%SV_COPYNAME%")),
                           {{QStringLiteral("ReportOpt/FileName"), report}}));

        Hiding hiding;
        hiding.emptyFile = path(QStringLiteral("vide"));
        writeFile(hiding.emptyFile, QByteArray());
        hiding.sizedFolders << qMakePair(disc, QStringLiteral("8m"));
        // What the small disc holds is copied out before its namespace ends.
        const QString script = QStringLiteral("\"$1\" \"$2\" -unattended; code=$?\n"
                                              "cp -a \"$3/.\" \"$4/\" || exit 92\n"
                                              "exit $code\n");
        const HiddenRun run = runHidden(hiding, QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                         QStringLiteral(SV_BIN_DIR "/svkernel"), job, disc, copied},
                                        headlessEnvironment());
        skipWithoutNamespace(run);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(treeOf(copied + QStringLiteral("/Petit/Documents")), treeOf(m_source));
        QVERIFY(QFileInfo::exists(copied + QStringLiteral("/Petit/Petit.RG4")));
        QVERIFY(!QFileInfo::exists(copied + QStringLiteral("/Petit/sv")));
        QVERIFY(!QFileInfo::exists(copied + QStringLiteral("/sv-restauration")));
        QCOMPARE(leftovers(copied), QStringList());
        const QString text = QString::fromUtf8(readFile(report));
        QVERIFY2(text.contains(QStringLiteral("Le programme de restauration autonome n'a pu être copié")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("0 erreurs")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestRestorer)
#include "TestRestorer.moc"
