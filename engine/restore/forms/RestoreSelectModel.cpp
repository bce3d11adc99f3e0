/*
 * Backs the file selection list with a table model over a restore listing too large to hold whole.
 * load() reads the listing once, recording the offset of every 64th line and one tick per line,
 * ticked from the saved selection's digests or all ticked, then switches the reader to block
 * reads. data() maps a view row through m_order to a listing index and decodes that line's 64-line
 * block on demand, keeping up to 32 blocks. sort(), tickMatching() and save() rescan the whole
 * file through forEachLine(), which shares the reader with block(), so each rewinds before
 * reading; type descriptions and icons are computed lazily and cached per suffix or MIME type.
 */
#include "RestoreSelectModel.h"

#include "engine/restore/RestoreInfo.h"
#include "platform/FileNames.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

namespace sv::engine::forms {

namespace {

// Lines per block: the model keeps the offset of each block's first line and reads a block at
// once when a view shows one of its rows.
constexpr qsizetype kBlockLines = 64;
// Blocks kept decoded: a screenful of rows and a little scrolling.
constexpr size_t kHeldBlocks = 32;

// Two fixed keys: a selection line and a listing line are the same without regard to case when
// both their digests are.
constexpr size_t kKeyA = size_t(0x9e3779b97f4a7c15ULL);
constexpr size_t kKeyB = size_t(0xc2b2ae3d27d4eb4fULL);

using Digest = std::pair<quint64, quint64>;

// Lower-cases the line, then hashes its UTF-16 code units once with each key; the pair is compared
// as a whole, first hash first, by std::sort and std::binary_search in load().
Digest foldedDigest(const QString &line)
{
    const QString lower = line.toLower();
    // qHashBits takes a byte count, two per QChar: a 10-character line hashes 20 bytes.
    const auto size = size_t(lower.size()) * sizeof(QChar);
    return {quint64(qHashBits(lower.constData(), size, kKeyA)),
            quint64(qHashBits(lower.constData(), size, kKeyB))};
}

QString fileNameOf(const QString &path)
{
    // With no slash lastIndexOf gives -1, so mid(0) returns the whole path; "a/b/c.txt" gives
    // "c.txt".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text without regard to case, as bytes whose order is the order of its code points (UTF-8,
// with a lone surrogate, an escaped byte of a name, written as its three bytes).
void appendSortKey(QByteArray &out, const QString &text)
{
    // Case folding, so texts that differ only in case produce the same bytes and compare equal
    // before the listing index breaks the tie in sort().
    const QString folded = text.toCaseFolded();
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char32_t c = folded.at(i).unicode();
        // Only a high surrogate followed by a low one is joined, and i skips past the low one;
        // U+1F600 arrives as two units and leaves as four bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), folded.at(++i).unicode());
        // Standard UTF-8 lengths: below 0x80 one byte, below 0x800 two, below 0x10000 three, else
        // four; é (0xE9) becomes 0xC3 0xA9. Bytewise comparison of such keys in sort() therefore
        // orders by code point.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

} // namespace

RestoreSelectModel::RestoreSelectModel(QObject *parent) : QAbstractTableModel(parent) {}

RestoreSelectModel::~RestoreSelectModel() = default;

// Rewinds the shared reader, then hands each line's raw bytes with its listing index; it stops
// after m_count lines, or earlier at end of file. The result reflects only a read failure, not a
// shorter file.
template <typename Fn> bool RestoreSelectModel::forEachLine(Fn fn) const
{
    if (!m_reader.seekTo(0))
        return false;
    QByteArrayView bytes;
    for (qsizetype index = 0; index < m_count && m_reader.nextBytes(&bytes); ++index)
        fn(index, bytes);
    return !m_reader.failed();
}

bool RestoreSelectModel::load(const QString &listing, const QString &selectionFile)
{
    // Every per-listing structure is reset inside begin/endResetModel so views drop all rows;
    // clearing m_order also brings a reload back to listing order.
    beginResetModel();
    m_listing = listing;
    m_count = 0;
    m_blockStarts.clear();
    m_ticked.clear();
    m_tickedCount = 0;
    m_order.clear();
    m_blocks.clear();

    // The saved selection: only the digests of its lines are kept.
    std::vector<Digest> selected;
    bool hasSelection = false;
    // A missing or empty selection file has size 0 and leaves every line ticked.
    if (QFileInfo(selectionFile).size() > 0) {
        RestoreListingReader saved;
        // If the selection file cannot be opened, selected stays empty and hasSelection false, so
        // every line is ticked as with no file.
        if (saved.open(selectionFile)) {
            QString line;
            while (saved.next(&line))
                selected.push_back(foldedDigest(line));
        }
        // Sorted so each listing line costs one binary search: about 20 comparisons per line
        // against a million selected lines, not a scan.
        std::sort(selected.begin(), selected.end());
        hasSelection = !selected.empty();
    }

    bool ok = m_reader.open(listing);
    if (ok) {
        // One start per 64 lines: 130 lines need blocks 0, 1 and 2, that is 130 / 64 + 1 = 3
        // entries.
        m_blockStarts.reserve(size_t(m_reader.lineCount() / kBlockLines + 1));
        m_ticked.reserve(size_t(m_reader.lineCount()));
        QByteArrayView bytes;
        while (m_reader.nextBytes(&bytes)) {
            if (m_count % kBlockLines == 0)
                m_blockStarts.push_back(m_reader.lineStart());
            // The listing line is decoded with the listing's own encoding before digesting, so it
            // is compared as text with the selection's lines.
            bool ticked = true;
            if (hasSelection)
                ticked = std::binary_search(
                    selected.begin(), selected.end(),
                    foldedDigest(RestoreListing::decodeLine(bytes, m_reader.fileIsUtf8())));
            m_ticked.push_back(ticked);
            m_tickedCount += ticked ? 1 : 0;
            ++m_count;
        }
        // Row counts are int, so a listing beyond INT_MAX lines is refused like a read error and
        // the model stays empty.
        ok = !m_reader.failed() && m_count <= std::numeric_limits<int>::max();
        if (!ok) {
            m_count = 0;
            m_blockStarts.clear();
            m_ticked.clear();
            m_tickedCount = 0;
        }
    }
    // From now on the reader jumps from block to block.
    m_reader.setReadSize(16 * 1024);
    endResetModel();
    return ok;
}

int RestoreSelectModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_count);
}

int RestoreSelectModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

qsizetype RestoreSelectModel::listingIndex(int row) const
{
    // Without a sort, row N is listing line N; after sort(), m_order gives the line.
    return m_order.empty() ? row : qsizetype(m_order[size_t(row)]);
}

// Returns the decoded block, reading it from the file on a miss. When 32 blocks are held the whole
// cache is dropped at once, so a reference from an earlier call does not survive a later miss.
const RestoreSelectModel::Block &RestoreSelectModel::block(qsizetype number) const
{
    auto found = m_blocks.find(number);
    if (found != m_blocks.end())
        return found->second;
    if (m_blocks.size() >= kHeldBlocks)
        m_blocks.clear();
    Block rows;
    const qsizetype first = number * kBlockLines;
    // The last block may be short: with 130 lines, block 2 starts at 128 and holds two rows.
    const qsizetype count = qMin(kBlockLines, m_count - first);
    rows.resize(size_t(count));
    // If the seek fails or reading stops early, the remaining rows keep empty texts and the view
    // still gets a block.
    if (m_reader.seekTo(m_blockStarts[size_t(number)])) {
        // The path map lives for this block only and is passed to ParseListingLine for each of its
        // lines.
        StoredPathMap paths;
        for (qsizetype i = 0; i < count; ++i) {
            Row &row = rows[size_t(i)];
            if (!m_reader.next(&row.line))
                break;
            const ListingLine parsed = ParseListingLine(row.line, &paths);
            row.file = parsed.file;
            row.offset = parsed.offset;
        }
    }
    return m_blocks.emplace(number, std::move(rows)).first->second;
}

RestoreSelectModel::Row &RestoreSelectModel::rowAt(qsizetype index) const
{
    // Index 200 is block 200 / 64 = 3, row 200 % 64 = 8. The const_cast lets the const data() fill
    // the row's lazy type and icon fields.
    const Block &rows = block(index / kBlockLines);
    return const_cast<Row &>(rows[size_t(index % kBlockLines)]);
}

QString RestoreSelectModel::typeOf(const QString &file) const
{
    // A listing may hold a million files but few extensions: one look-up per extension.
    const QString name = fileNameOf(file);
    // Only a dot after the first character starts a suffix: ".bashrc" and "README" share the empty
    // suffix and its "Type inconnu" entry.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 ? name.mid(dot).toLower() : QString();
    auto found = m_typeBySuffix.constFind(suffix);
    if (found == m_typeBySuffix.constEnd()) {
        QString description = QStringLiteral("Type inconnu");
        if (!suffix.isEmpty()) {
            // The MIME database is asked by name with a placeholder stem, so no file is read:
            // "photo.JPG" looks up "x.jpg".
            const QList<QMimeType> types = m_mimes.mimeTypesForFileName(QStringLiteral("x") + suffix);
            if (!types.isEmpty() && !types.first().comment().isEmpty())
                description = types.first().comment();
        }
        found = m_typeBySuffix.insert(suffix, description);
    }
    return *found;
}

QIcon RestoreSelectModel::iconOf(const QString &file) const
{
    // Icons come from the icon theme through the file's type; one icon per type, shared.
    const QFileInfo info(file);
    // A path that is not a file on disk gets a null icon, and nothing is cached for it here;
    // MatchExtension keeps the lookup to the name.
    if (!info.isFile())
        return {};
    const QMimeType type = m_mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    auto found = m_iconByType.constFind(type.name());
    if (found == m_iconByType.constEnd()) {
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        // Falls back to the generic file icon when the theme has neither the type's icon nor its
        // generic one.
        if (icon.isNull())
            icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
        found = m_iconByType.insert(type.name(), icon);
    }
    return *found;
}

QVariant RestoreSelectModel::data(const QModelIndex &index, int role) const
{
    // Check state and listing index come from memory; only the display, decoration and line roles
    // read a block from the file.
    if (!index.isValid() || index.row() >= m_count)
        return {};
    const qsizetype at = listingIndex(index.row());
    if (role == Qt::CheckStateRole)
        return index.column() == SourceColumn ? QVariant(m_ticked[size_t(at)] ? Qt::Checked : Qt::Unchecked)
                                              : QVariant();
    if (role == ListingIndexRole)
        return qlonglong(at);
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != LineRole)
        return {};
    Row &row = rowAt(at);
    if (role == LineRole)
        return row.line;
    if (role == Qt::DecorationRole) {
        if (index.column() != SourceColumn || !m_showIcons)
            return {};
        // Icon and type are resolved once per row and kept in the cached block; a dropped and
        // reread block resolves them again from the per-type caches.
        if (!row.iconKnown) {
            row.icon = iconOf(row.file);
            row.iconKnown = true;
        }
        return row.icon;
    }
    switch (index.column()) {
    case SourceColumn:
        return row.file;
    case DestinationColumn:
        return row.offset;
    default:
        // With descriptions off the column is empty and no type is looked up.
        if (!m_showDescriptions)
            return QString();
        if (!row.typeKnown) {
            row.type = typeOf(row.file);
            row.typeKnown = true;
        }
        return row.type;
    }
}

void RestoreSelectModel::tickAt(qsizetype index, bool ticked)
{
    // A call that changes nothing is ignored, so m_tickedCount stays the number of true entries.
    if (m_ticked[size_t(index)] == ticked)
        return;
    m_ticked[size_t(index)] = ticked;
    m_tickedCount += ticked ? 1 : -1;
}

bool RestoreSelectModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != SourceColumn)
        return false;
    // Any value other than Qt::Checked, PartiallyChecked included, unticks.
    tickAt(listingIndex(index.row()), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RestoreSelectModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QVariant RestoreSelectModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SourceColumn:
        return QStringLiteral("Source de copie :");
    case DestinationColumn:
        return QStringLiteral("Destination de restauration :");
    case TypeColumn:
        return QStringLiteral("Type du fichier :");
    default:
        return {};
    }
}

void RestoreSelectModel::sort(int column, Qt::SortOrder order)
{
    // The listing index behind each persistent row is taken before m_order is replaced, since
    // listingIndex() reads it.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<qsizetype> kept;
    kept.reserve(size_t(persistent.size()));
    for (const QModelIndex &index : persistent)
        kept.push_back(listingIndex(index.row()));

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Swapping with an empty vector frees the old order; a column out of range, such as -1, or an
    // empty listing leaves the model in listing order.
    std::vector<quint32>().swap(m_order);
    if (column >= SourceColumn && column <= TypeColumn && m_count > 0) {
        // The texts compared are gathered only while sorting, one after the other in one buffer.
        QByteArray keys;
        std::vector<qsizetype> starts;
        starts.reserve(size_t(m_count) + 1);
        StoredPathMap paths;
        const bool utf8 = m_reader.fileIsUtf8();
        // One pass over the file: each line's key is appended to one buffer with its start offset,
        // instead of holding a QString per line.
        forEachLine([&](qsizetype, QByteArrayView bytes) {
            starts.push_back(keys.size());
            const ListingLine parsed = ParseListingLine(RestoreListing::decodeLine(bytes, utf8), &paths);
            const QString text = column == SourceColumn        ? parsed.file
                                 : column == DestinationColumn ? parsed.offset
                                                               : typeOf(parsed.file);
            appendSortKey(keys, text);
        });
        // If reading stopped before m_count lines, the missing lines get empty keys so every index
        // has a start; the last push closes the final key for starts[i + 1].
        while (qsizetype(starts.size()) < m_count)
            starts.push_back(keys.size());
        starts.push_back(keys.size());
        m_order.resize(size_t(m_count));
        std::iota(m_order.begin(), m_order.end(), 0u);
        const auto key = [&](quint32 i) {
            return QByteArrayView(keys).sliced(starts[i], starts[i + 1] - starts[i]);
        };
        // Equal keys are ordered by listing index, which makes the result the same on every sort.
        std::sort(m_order.begin(), m_order.end(), [&](quint32 a, quint32 b) {
            const int c = key(a).compare(key(b));
            return c != 0 ? c < 0 : a < b;
        });
        if (order == Qt::DescendingOrder)
            std::reverse(m_order.begin(), m_order.end());
    }

    // Rows the view holds on to (current line, selection) follow their lines.
    if (!persistent.isEmpty()) {
        // rowOf inverts m_order, listing index to view row; after a return to listing order it
        // stays empty and the listing index is the row.
        std::vector<quint32> rowOf;
        if (!m_order.empty()) {
            rowOf.resize(m_order.size());
            for (size_t row = 0; row < m_order.size(); ++row)
                rowOf[m_order[row]] = quint32(row);
        }
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i) {
            const qsizetype at = kept[size_t(i)];
            const int row = rowOf.empty() ? int(at) : int(rowOf[size_t(at)]);
            moved.append(index(row, persistent.at(i).column()));
        }
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RestoreSelectModel::setShowDescriptions(bool show)
{
    if (show == m_showDescriptions)
        return;
    // Only the type column is repainted; descriptions already computed stay in their rows.
    m_showDescriptions = show;
    if (m_count > 0)
        emit dataChanged(index(0, TypeColumn), index(int(m_count) - 1, TypeColumn), {Qt::DisplayRole});
}

void RestoreSelectModel::setShowIcons(bool show)
{
    if (show == m_showIcons)
        return;
    m_showIcons = show;
    if (m_count > 0)
        emit dataChanged(index(0, SourceColumn), index(int(m_count) - 1, SourceColumn), {Qt::DecorationRole});
}

void RestoreSelectModel::setAll(bool ticked)
{
    std::fill(m_ticked.begin(), m_ticked.end(), ticked);
    // Set directly: every line ticked or none.
    m_tickedCount = ticked ? m_count : 0;
    if (m_count > 0)
        emit dataChanged(index(0, SourceColumn), index(int(m_count) - 1, SourceColumn), {Qt::CheckStateRole});
}

void RestoreSelectModel::tickMatching(const QRegularExpression &expression, bool fullPaths, bool tick)
{
    // Reads every line from the file rather than through the block cache; lines that do not match
    // keep their tick.
    StoredPathMap paths;
    const bool utf8 = m_reader.fileIsUtf8();
    forEachLine([&](qsizetype at, QByteArrayView bytes) {
        const QString source = ParseListingLine(RestoreListing::decodeLine(bytes, utf8), &paths).file;
        // The expression is matched against lower-case text.
        const QString subject = (fullPaths ? source : fileNameOf(source)).toLower();
        if (expression.match(subject).hasMatch())
            tickAt(at, tick);
    });
    if (m_count > 0)
        emit dataChanged(index(0, SourceColumn), index(int(m_count) - 1, SourceColumn), {Qt::CheckStateRole});
}

// Two passes when needed: the first only settles the writer's encoding, which RestoreListingWriter
// takes at construction, the second appends the ticked lines. When either pass fails to read,
// nothing is committed and the error names the listing.
bool RestoreSelectModel::save(const QString &path, QString *error) const
{
    const bool utf8 = m_reader.fileIsUtf8();
    // As writeLines() decides it: a Windows line is written in cp1252 when a ticked line holds
    // raw bytes, which only a file that is not wholly UTF-8 can have.
    bool windowsInCp1252 = false;
    bool read = true;
    // A UTF-8 listing, or one holding no raw lines, skips the first pass.
    if (!utf8 && m_reader.holdsRawLinuxLines()) {
        read = forEachLine([&](qsizetype at, QByteArrayView bytes) {
            // Once one ticked line with escaped bytes is found the flag stays set, though the scan
            // runs to the end.
            if (!windowsInCp1252 && m_ticked[size_t(at)] &&
                platform::holdsEscapedBytes(RestoreListing::decodeLine(bytes, utf8)))
                windowsInCp1252 = true;
        });
    }
    RestoreListingWriter out(path, windowsInCp1252);
    read = read && forEachLine([&](qsizetype at, QByteArrayView bytes) {
               if (m_ticked[size_t(at)])
                   out.append(RestoreListing::decodeLine(bytes, utf8));
           });
    if (!read) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".").arg(m_listing);
        return false;
    }
    return out.commit(error);
}

} // namespace sv::engine::forms
