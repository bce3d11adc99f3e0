#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTest>

// Small file helpers shared by the tests that write job files and read what a run left.
namespace sv::test {

using Keys = QList<QPair<QString, QString>>; // "Section/Key" -> value

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

} // namespace sv::test
