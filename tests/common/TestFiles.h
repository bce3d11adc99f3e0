#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

// Small file helpers shared by the tests that write job files and read what a run left.
namespace sv::test {

using Keys = QList<QPair<QString, QString>>; // "Section/Key" -> value

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's bytes, or "<missing>" when it cannot be read, so that a missing file never passes
// for an empty one.
inline QByteArray readFileOrMissing(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A job file written the way the editor writes one: sections of keys.
inline void writeJob(const QString &path, const Keys &keys)
{
    QMap<QString, QStringList> sections;
    QStringList order;
    for (const auto &[name, value] : keys) {
        const QString section = name.section(QLatin1Char('/'), 0, 0);
        if (!sections.contains(section))
            order << section;
        sections[section] << name.section(QLatin1Char('/'), 1) + QLatin1Char('=') + value;
    }
    QString text;
    for (const QString &section : order)
        text += QLatin1Char('[') + section + QStringLiteral("]\n") +
                sections[section].join(QLatin1Char('\n')) + QLatin1Char('\n');
    writeFile(path, text.toUtf8());
}

// The smallest job: a standard copy of `source` and its sub-folders into `target`, without
// restore information.
inline Keys copyJob(const QString &source, const QString &target)
{
    return {{QStringLiteral("Copy/Method"), QStringLiteral("0")},
            {QStringLiteral("Copy/Mode"), QStringLiteral("1")},
            {QStringLiteral("Copy/Source"), source},
            {QStringLiteral("Copy/Destination"), target},
            {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
            {QStringLiteral("RstOpt/Use"), QStringLiteral("0")}};
}

// `keys` with each of `extra` set: a key already there takes the new value in place, a new key
// comes last.
inline Keys with(Keys keys, const Keys &extra)
{
    for (const auto &[name, value] : extra) {
        bool replaced = false;
        for (auto &pair : keys) {
            if (pair.first == name) {
                pair.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            keys << qMakePair(name, value);
    }
    return keys;
}

enum class TreeFolders
{
    Left,
    Listed
};

// Every file under `root` (hidden ones too), by path relative to it, with its bytes; with
// TreeFolders::Listed also every folder (content empty) and the system entries.
inline QMap<QString, QByteArray> treeOf(const QString &root, TreeFolders folders = TreeFolders::Left)
{
    QMap<QString, QByteArray> tree;
    const QDir::Filters filter = folders == TreeFolders::Listed
                                     ? QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System
                                     : QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;
    QDirIterator it(root, filter, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(root).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray() : readFile(path));
    }
    return tree;
}

// Sets the access and modification times of `path` to the same instant.
inline void setMtime(const QString &path, qint64 sec, long nsec = 0)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(sec);
    times[0].tv_nsec = nsec;
    times[1] = times[0];
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

inline void setMtime(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    setMtime(path, ms / 1000, static_cast<long>((ms % 1000) * 1000000));
}

// Copies the stand-in program `name` kept beside the test to `path` and makes it executable there
// (the source tree's copy may not be).
inline bool installScript(const QString &name, const QString &path)
{
    if (!QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/") + name, path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace sv::test
