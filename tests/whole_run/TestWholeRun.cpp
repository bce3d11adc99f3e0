// A whole backup and its restore, each by a real svkernel process without a display, over a tree
// holding the names and depths a Linux disc can hold and the rest of the suite must carry: a name
// that is not UTF-8 (a file and a folder), a name of 255 bytes, and a path deeper than the
// system's path length. What comes back must be the source, byte for byte.

#include "EncryptedJob.h"
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/core/FileAttributes.h"
#include "engine/restore/RestoreCli.h"
#include "shared/Scrambler.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace sv::test;
using sv::engine::FileAttributes::listFolder;
using sv::engine::FileAttributes::removeTreeAt;

const QString kGuid = QStringLiteral("{0D4C2F31-5E7A-4B44-9A60-2F1B8C3E7D11}");
const QString kPassword = QStringLiteral("Mot de passe de la sauvegarde");

// Writes `content` at the relative byte path under the folder `root`, each folder made and opened
// from its parent, so that the path may be longer than the system's path length.
bool writeAt(const QString &root, const QByteArray &relative, const QByteArray &content)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        ::mkdirat(fd, parts[i].constData(), 0755);
        const int next = ::openat(fd, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, parts.last().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return false;
    const bool written = ::write(file, content.constData(), size_t(content.size())) == content.size();
    return ::close(file) == 0 && written;
}

// Every file under the folder open as `fd`, by relative byte path, with the digest of its bytes.
void collect(int fd, const QByteArray &prefix, QMap<QByteArray, QByteArray> &files)
{
    QList<QByteArray> names;
    if (!listFolder(fd, names))
        return;
    for (const QByteArray &name : std::as_const(names)) {
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        struct stat st;
        if (::fstat(child, &st) == 0 && S_ISDIR(st.st_mode)) {
            collect(child, prefix + name + '/', files);
        } else if (::fstat(child, &st) == 0 && S_ISREG(st.st_mode)) {
            QCryptographicHash hash(QCryptographicHash::Md5);
            char buffer[65536];
            for (ssize_t n; (n = ::read(child, buffer, sizeof buffer)) > 0;)
                hash.addData(QByteArrayView(buffer, n));
            files.insert(prefix + name, hash.result().toHex());
        }
        ::close(child);
    }
}

QMap<QByteArray, QByteArray> hashedTreeOf(const QString &root)
{
    QMap<QByteArray, QByteArray> files;
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        collect(fd, QByteArray(), files);
        ::close(fd);
    }
    return files;
}

// Removes what the folder holds, at any depth.
void emptyFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    QList<QByteArray> names;
    if (listFolder(fd, names)) {
        for (const QByteArray &name : std::as_const(names))
            removeTreeAt(fd, name);
    }
    ::close(fd);
}

} // namespace

class TestWholeRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;
    QMap<QByteArray, QByteArray> m_sourceTree;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(m_source));
        QByteArray deep;
        for (int level = 0; level < 52; ++level)
            deep += QByteArray(99, char('a' + level % 26)) + '/';
        QVERIFY(deep.size() > 5000);
        const QList<QByteArray> files{
            "notes.txt",
            "caf\xE9 cr\xE8me.txt",                       // Latin-1, not UTF-8
            "Dossier \xFF\xFE/dedans.txt",                // a folder whose name is not UTF-8
            "\xC3\xA9t\xC3\xA9/r\xC3\xA9sum\xC3\xA9.txt", // UTF-8 accents
            QByteArray(251, 'n') + ".txt",                // 255 bytes, the longest name
            QByteArray(250, '\xE9') + ".bin",             // 254 bytes of which none is UTF-8
            deep + "profond.txt",                         // beyond 4,096 bytes of path
        };
        for (const QByteArray &relative : files) {
            QByteArray content = relative + '\n';
            for (int i = 0; i < 20000; ++i)
                content += char((i * 131 + relative.size()) % 256);
            QVERIFY2(writeAt(m_source, relative, content), relative.constData());
        }
        m_sourceTree = hashedTreeOf(m_source);
        QCOMPARE(m_sourceTree.size(), files.size());
    }

    void cleanupTestCase() { emptyFolder(m_dir.path()); }

    void backUpAndRestore_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("plain copy") << false << false;
        QTest::newRow("encrypted copy") << false << true;
        QTest::newRow("ZIP archive") << true << false;
        QTest::newRow("encrypted ZIP archive") << true << true;
    }

    void backUpAndRestore()
    {
        QFETCH(bool, zip);
        QFETCH(bool, encrypted);
        const QString target = m_dir.filePath(QStringLiteral("Sauvegardes"));
        const QString restored = m_dir.filePath(QStringLiteral("Restauration"));
        const QString job = m_dir.filePath(QStringLiteral("Documents.sv4"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(restored));
        emptyFolder(target);
        emptyFolder(restored);

        Keys keys = Keys{{QStringLiteral("Infos/GUID"), kGuid}} +
                    with(copyJob(m_source, target), {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")}});
        if (zip)
            keys << qMakePair(QStringLiteral("ZipOpt/Use"), QStringLiteral("1"));
        if (encrypted)
            keys << encryptionKeys(kPassword, kGuid);
        writeJob(job, keys);

        const SvkernelRun backup = runSvkernel({job, QStringLiteral("-unattended")});
        QVERIFY2(backup.finished, qPrintable(backup.stderrText));
        QVERIFY2(backup.exitCode == 0, qPrintable(backup.stderrText));
        if (!zip && !encrypted)
            QCOMPARE(hashedTreeOf(target + QStringLiteral("/Documents")), m_sourceTree);

        // A second run finds everything up to date and changes nothing.
        const QMap<QByteArray, QByteArray> backedUp = hashedTreeOf(target);
        const SvkernelRun again = runSvkernel({job, QStringLiteral("-unattended")});
        QVERIFY2(again.exitCode == 0, qPrintable(again.stderrText));
        QVERIFY2(again.stderrText.contains(QStringLiteral("0 nouveau(x) fichier(s) copié(s)")),
                 qPrintable(again.stderrText));
        if (!zip)
            QCOMPARE(hashedTreeOf(target), backedUp);

        QMap<QString, QString> env;
        if (encrypted)
            env.insert(QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword);
        const SvkernelRun restore =
            runSvkernel({job, QStringLiteral("/restoreto"), restored, QStringLiteral("-unattended")}, env);
        QVERIFY2(restore.finished, qPrintable(restore.stderrText));
        QVERIFY2(restore.exitCode == 0, qPrintable(restore.stderrText));
        QCOMPARE(hashedTreeOf(restored + QStringLiteral("/Documents")), m_sourceTree);
    }
};

QTEST_GUILESS_MAIN(TestWholeRun)
#include "TestWholeRun.moc"
