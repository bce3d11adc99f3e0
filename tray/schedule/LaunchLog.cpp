/*
 * Reads and writes the launch log file and keeps its rows in memory. encode writes the header and
 * each row; decodeFrom reads the same layout through Reader, which stops at the first short read.
 * load and save wrap these around a file. add and encode both cap the list at kMaxRows by dropping
 * the oldest rows.
 */
#include "LaunchLog.h"

#include "ScheduleFiles.h"
#include "platform/Cp1252.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>

namespace sv::tray {

namespace {

const QByteArray kMagic("LVF");

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putText(QByteArray &out, const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // A length is 16 bits wide; a longer text is cut on a character boundary.
    if (bytes.size() > 0xFFFF) {
        qsizetype cut = 0xFFFF;
        // If the byte at the cut is a UTF-8 continuation byte (10xxxxxx), step back to the lead
        // byte. Example: a 3-byte character at 65534..65536 gives cut 65534, and that whole
        // character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    putU16(out, static_cast<quint16>(bytes.size()));
    out.append(bytes);
}

// Reads the file as it goes: a file, however large or damaged, costs the memory of the rows
// kept, and a length that points past the end stops the reading.
class Reader
{
public:
    explicit Reader(QIODevice &device) : m_device(device) {}

    bool u16(quint16 *v)
    {
        char b[2];
        // On a short read *v is left untouched and false ends the decoding.
        if (m_device.read(b, 2) != 2)
            return false;
        *v = qFromLittleEndian<quint16>(b);
        return true;
    }
    bool i32(qint32 *v)
    {
        char b[4];
        if (m_device.read(b, 4) != 4)
            return false;
        *v = qFromLittleEndian<qint32>(b);
        return true;
    }
    // `keep` false: the text is passed over.
    bool text(QString *t, bool keep = true)
    {
        quint16 length;
        if (!u16(&length))
            return false;
        const QByteArray raw = m_device.read(length);
        // A length that points past the end gives fewer bytes than asked, which stops the reading
        // here.
        if (raw.size() != length)
            return false;
        // Older files hold ANSI texts: what is not UTF-8 is read as cp1252.
        if (keep)
            *t = platform::isValidUtf8(raw) ? QString::fromUtf8(raw) : platform::fromCp1252(raw);
        return true;
    }
    bool atEnd() const { return m_device.atEnd(); }

private:
    QIODevice &m_device;
};

QList<MessageRow> decodeFrom(QIODevice &device, bool *damaged)
{
    QList<MessageRow> rows;
    if (damaged)
        *damaged = false;
    const QByteArray magic = device.read(kMagic.size());
    if (magic != kMagic) {
        // An empty read (a 0-byte file) is not damage; any other wrong start is. Example: "ABC"
        // gives an empty list with damaged true.
        if (damaged)
            *damaged = !magic.isEmpty();
        return rows;
    }
    Reader in(device);
    quint16 count = 0;
    bool whole = in.u16(&count);
    for (int r = 0; whole && r < count; ++r) {
        quint16 texts;
        qint32 image;
        MessageRow row;
        if (!in.u16(&texts) || !in.i32(&image) || !in.text(&row.date)) {
            whole = false;
            break;
        }
        row.image = image;
        for (int t = 0; t < texts && whole; ++t) {
            QString text;
            // Only the first two texts, time and message, are kept; extra texts are skipped. A row
            // with fewer than two texts leaves them empty.
            whole = in.text(&text, t < 2);
            if (t == 0)
                row.time = text;
            else if (t == 1)
                row.message = text;
        }
        // A row cut short is not appended; the rows before it are kept.
        if (!whole)
            break;
        rows.append(row);
    }
    // Bytes left after the counted rows also mark the file damaged.
    if (damaged)
        *damaged = !whole || !in.atEnd();
    return rows;
}

} // namespace

QString LaunchLog::defaultPath()
{
    return trayStateDir() + QStringLiteral("launchh.cache");
}

MessageRow LaunchLog::firingRow(const QDateTime &when, const QString &message)
{
    const QLocale locale;
    MessageRow row;
    row.date = locale.toString(when.date(), QStringLiteral(" dd MMMM yyyy"));
    row.time = locale.toString(when.time(), QStringLiteral("'A' hh : mm : ss"));
    row.message = message;
    row.image = 0;
    return row;
}

void LaunchLog::add(const MessageRow &row)
{
    m_rows.append(row);
    // Drops from the front. Example: a 65536th row removes the oldest one.
    if (m_rows.size() > kMaxRows)
        m_rows.remove(0, m_rows.size() - kMaxRows);
}

void LaunchLog::removeAt(int index)
{
    if (index >= 0 && index < m_rows.size())
        m_rows.removeAt(index);
}

void LaunchLog::removeRows(QList<int> indexes)
{
    // Sorted high to low and deduplicated, e.g. [1,3,1] becomes [3,1]. Removing the higher index
    // first keeps the lower indexes pointing at the same rows.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int i : indexes)
        removeAt(i);
}

bool LaunchLog::load(const QString &path)
{
    // Cleared first, so a file that cannot be opened leaves an empty list.
    m_rows.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool damaged = false;
    m_rows = decodeFrom(file, &damaged);
    // A damaged file still keeps its whole rows, yet load returns false.
    return !damaged;
}

bool LaunchLog::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // Without commit() QSaveFile discards the temporary file, so a failed write leaves the old log
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(encode(m_rows)) < 0 || !file.commit()) {
        if (error)
            *error = QString::fromUtf8("Impossible d'écrire le journal des lancements %1 : %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

QByteArray LaunchLog::encode(const QList<MessageRow> &rows)
{
    // Skips the oldest rows over the cap. Example: 65537 rows gives first = 2 and a count of
    // 65535.
    const qsizetype first = qMax<qsizetype>(0, rows.size() - kMaxRows);
    QByteArray out = kMagic;
    putU16(out, static_cast<quint16>(rows.size() - first));
    for (qsizetype i = first; i < rows.size(); ++i) {
        const MessageRow &row = rows.at(i);
        // The text count is 2 because the date is written separately before the time and message,
        // matching how decodeFrom reads it.
        putU16(out, 2);
        char b[4];
        qToLittleEndian<qint32>(row.image, b);
        out.append(b, 4);
        putText(out, row.date);
        putText(out, row.time);
        putText(out, row.message);
    }
    return out;
}

QList<MessageRow> LaunchLog::decode(const QByteArray &bytes, bool *damaged)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeFrom(buffer, damaged);
}

} // namespace sv::tray
