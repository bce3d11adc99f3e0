#pragma once

// The launch log: the message rows of past firings, kept across restarts in a small binary file
// (little-endian): "LVF", a uint16 row count, then per row a uint16 text count (2), an int32
// image index, a uint16-length caption (the date text) and the column texts (time, message),
// each with its uint16 byte length. Texts are written as UTF-8; texts that are not valid UTF-8
// come from older files and are read as cp1252.

#include <QDateTime>
#include <QList>
#include <QString>

namespace sv::tray {

struct MessageRow
{
    QString date;    // " 14 mars 2025" (leading blank kept)
    QString time;    // "A 14 : 05 : 00"
    QString message; // "Planification <Nuit> : a.sv4,b.sv4."
    int image = 0;   // 0 for a firing

    bool operator==(const MessageRow &other) const = default;
};

// The rows the scheduler window shows, oldest first; no Qt Widgets.
class LaunchLog
{
public:
    // The row count is 16 bits wide: past this many rows the oldest are dropped.
    static constexpr int kMaxRows = 65535;

    // $XDG_STATE_HOME/Sarvio/launchh.cache.
    static QString defaultPath();

    // The texts of a firing row for the moment `when`: date " dd MMMM yyyy" and time
    // "A hh : mm : ss" in the locale (French month names on a French desktop).
    static MessageRow firingRow(const QDateTime &when, const QString &message);

    const QList<MessageRow> &rows() const { return m_rows; }
    int count() const { return m_rows.size(); }
    void add(const MessageRow &row);
    void removeAt(int index);
    // Removes the rows at these indexes (any order, duplicates allowed).
    void removeRows(QList<int> indexes);
    void clear() { m_rows.clear(); }

    // Reads the file in place of the rows. An absent file or one that does not begin with "LVF"
    // gives an empty list; a truncated or damaged file gives the rows that are whole. Returns
    // false when the file existed but was damaged or not a launch log.
    bool load(const QString &path);
    // Writes through a temporary file renamed over the old one. False with a French text.
    bool save(const QString &path, QString *error = nullptr) const;

    // The bytes of the file for these rows (the newest kMaxRows).
    static QByteArray encode(const QList<MessageRow> &rows);
    // The whole rows of the bytes; `damaged` tells whether something was left over or missing.
    static QList<MessageRow> decode(const QByteArray &bytes, bool *damaged = nullptr);

private:
    QList<MessageRow> m_rows;
};

} // namespace sv::tray
