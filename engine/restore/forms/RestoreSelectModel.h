#pragma once

#include "engine/restore/RestoreListing.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <memory>
#include <unordered_map>
#include <vector>

class QRegularExpression;

namespace sv::engine::forms {

// The lines of a restore listing as the file selection shows them: source path, destination
// (offset) and file type, each line with its tick.
//
// A listing may hold a million lines, so they are never all held: the model keeps the start
// offset of every 64th line and a tick per line, and reads the lines a view asks for from the
// file, a block of 64 at a time (a few blocks stay decoded). Sorting keeps the order of the
// lines (four bytes each); the texts it compares are gathered only while it sorts.
class RestoreSelectModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        SourceColumn,
        DestinationColumn,
        TypeColumn
    };
    // The listing line of a row (UserRole) and its place in the listing (UserRole + 1).
    static constexpr int LineRole = Qt::UserRole;
    static constexpr int ListingIndexRole = Qt::UserRole + 1;

    explicit RestoreSelectModel(QObject *parent = nullptr);
    ~RestoreSelectModel() override;

    // Reads the listing; with a non-empty selection file, the lines it holds (without regard to
    // case) are ticked and the others not, otherwise every line is ticked. False when the
    // listing cannot be read (the model is then empty).
    bool load(const QString &listing, const QString &selectionFile);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts on the column's text without regard to case, equal texts in listing order; -1 goes
    // back to the listing's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setShowDescriptions(bool show);
    void setShowIcons(bool show);
    void setAll(bool ticked);
    // Ticks (or unticks) every line whose lower-cased file name, or full source path, matches.
    void tickMatching(const QRegularExpression &expression, bool fullPaths, bool tick);
    qsizetype tickedCount() const { return m_tickedCount; }
    // Writes the ticked lines, in listing order, into `path` (through a temporary file).
    bool save(const QString &path, QString *error = nullptr) const;

private:
    struct Row
    {
        QString line;
        QString file;
        QString offset;
        QString type;
        QIcon icon;
        bool typeKnown = false;
        bool iconKnown = false;
    };
    using Block = std::vector<Row>;

    qsizetype listingIndex(int row) const;
    Row &rowAt(qsizetype index) const;
    const Block &block(qsizetype number) const;
    QString typeOf(const QString &file) const;
    QIcon iconOf(const QString &file) const;
    // Calls `fn(index, line, file)` for each line of the listing in order; false on a read error.
    template <typename Fn> bool forEachLine(Fn fn) const;
    void tickAt(qsizetype index, bool ticked);

    QString m_listing;
    mutable RestoreListingReader m_reader;
    qsizetype m_count = 0;
    std::vector<qint64> m_blockStarts; // the offset of lines 0, 64, 128...
    std::vector<bool> m_ticked;
    qsizetype m_tickedCount = 0;
    std::vector<quint32> m_order; // view row -> listing index; empty: listing order
    mutable std::unordered_map<qsizetype, Block> m_blocks;
    bool m_showDescriptions = false;
    bool m_showIcons = false;
    mutable QMimeDatabase m_mimes;
    mutable QHash<QString, QString> m_typeBySuffix;
    mutable QHash<QString, QIcon> m_iconByType;
};

} // namespace sv::engine::forms
