/*
 * Finds the runs of a report file and reads the block of one run by streaming through the file,
 * never loading it whole. LineStream hands out lines from large blocks and copies a line's bytes
 * only when a filter accepts its first byte. readRuns uses it with startsWithAt, parses each "@"
 * line as a summary with its byte offset, and passes it to the caller. RunBlockReader later
 * reopens the file at that offset, checks the summary line is still there and otherwise searches
 * from the start. Its open() must come before readSome(), and both routes open the file through
 * openForReading.
 */
#include "console/ReportIndex.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"

#include <QCollator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::console {

namespace {

// Size of each read, and of the LineStream buffer, which is allocated once and never resized.
constexpr qint64 kReadBlock = 256 * 1024;
// How often (in bytes read) readRuns() reports its progress.
constexpr qint64 kProgressStep = 1024 * 1024;

// Case-insensitive, so ".RP4" and ".Sl4" match as well.
bool hasSuffix(const QString &name, QLatin1String suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive);
}

// The French error text for a file, with its name in displayable form.
QString unreadable(const QString &path, const QString &why)
{
    return QStringLiteral("Impossible de lire le rapport \"%1\" : %2")
        .arg(platform::displayFileName(path), why);
}

// The lines of a file from a given offset, read in large blocks. A line's bytes are only copied
// when the caller wants that line (decided on its first byte), so skipping the millions of lines
// of a long report costs a scan for line feeds and nothing more.
class LineStream
{
public:
    // fill() reads straight into this buffer, so it must hold a whole kReadBlock.
    explicit LineStream(QFile &file) : m_file(file) { m_buffer.resize(kReadBlock); }

    // Empties the buffer so the next fill() reads from `offset`. m_len is zeroed so fill() adds
    // nothing to m_bufferStart. The state is reset even when the seek fails.
    [[nodiscard]] bool seek(qint64 offset)
    {
        m_pos = m_len = 0;
        m_bufferStart = offset;
        m_eof = false;
        return m_file.seek(offset);
    }

    // The next line without its line feed (nor a "\r" before it), cut at kMaxReportLineBytes.
    // `keep` sees the first byte of a non-empty line; a line it refuses comes back empty with
    // `kept` false. False at the end of the file.
    bool next(QByteArray *line, qint64 *offset, bool *kept, bool (*keep)(char first) = nullptr)
    {
        // The recorded offset is the absolute position of the line's first byte, which readRuns
        // keeps as the run's offset.
        line->clear();
        *offset = m_bufferStart + m_pos;
        *kept = true;
        // With no filter every line is kept. Otherwise the filter is asked once, on the first byte
        // of a non-empty line, and an empty line comes back kept and empty.
        bool decided = keep == nullptr;
        // Tells a last line without a feed apart from nothing at all, so a file ending in "\n"
        // yields no extra empty line.
        bool any = false;
        for (;;) {
            if (m_pos >= m_len && !fill())
                break;
            const char *start = m_buffer.constData() + m_pos;
            const auto available = static_cast<size_t>(m_len - m_pos);
            // When no feed is buffered, the whole rest is taken and the loop refills, so a line
            // can span several blocks.
            const auto *feed = static_cast<const char *>(std::memchr(start, '\n', available));
            const qsizetype n = feed ? feed - start : static_cast<qsizetype>(available);
            if (n > 0)
                any = true;
            if (!decided && n > 0) {
                decided = true;
                *kept = keep(start[0]);
            }
            if (*kept) {
                // Only up to kMaxReportLineBytes are kept, but every byte is still skipped through
                // m_pos, so the next line starts at the right place. A 100 KiB line comes back as
                // its first 64 KiB.
                const qsizetype room = kMaxReportLineBytes - line->size();
                if (room > 0)
                    line->append(start, std::min(n, room));
            }
            m_pos += n;
            if (feed) {
                ++m_pos;
                // The "\r" of a "\r\n" ending is dropped. A line cut short has lost its "\r"
                // already.
                if (*kept && line->endsWith('\r'))
                    line->chop(1);
                return true;
            }
        }
        // End of file without a final feed: the bytes seen so far form the last line.
        if (*kept && line->endsWith('\r'))
            line->chop(1);
        return any;
    }

    qint64 position() const { return m_bufferStart + m_pos; }
    // Lets callers tell a read error from the end of the file, since fill() treats both as the
    // end.
    bool failed() const { return m_file.error() != QFileDevice::NoError; }

private:
    bool fill()
    {
        if (m_eof)
            return false;
        // Advances by the previous block's length, so position() stays an absolute file offset.
        m_bufferStart += m_len;
        m_pos = 0;
        m_len = m_file.read(m_buffer.data(), kReadBlock);
        // read() gives 0 at the end and -1 on error. Both stop the stream for good through m_eof.
        if (m_len <= 0) {
            m_len = 0;
            m_eof = true;
            return false;
        }
        return true;
    }

    QFile &m_file;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    qsizetype m_pos = 0;
    qsizetype m_len = 0;
    bool m_eof = false;
};

// The readRuns filter: only lines starting with "@" are copied, and every other line is merely
// scanned.
bool startsWithAt(char first)
{
    return first == '@';
}

} // namespace

// --- lines and fields -------------------------------------------------------------------------

bool ReportIndex::isSummaryLine(const QString &line)
{
    return line.size() >= 2 && line.front() == QLatin1Char('@');
}

ReportRun ReportIndex::parseSummaryLine(const QString &line, qint64 offset)
{
    ReportRun run;
    run.offset = offset;
    run.summaryLine = line;
    // The fields in summary-line order, filled through pointers by one loop.
    QString *fields[] = {&run.copied, &run.errors,      &run.processed, &run.date,    &run.time,
                         &run.source, &run.destination, &run.folder,    &run.copyName};
    constexpr qsizetype kFields = sizeof(fields) / sizeof(fields[0]);
    // A leading "@" is dropped. A line without one is parsed from its first character.
    const QStringView rest = QStringView(line).mid(line.startsWith(QLatin1Char('@')) ? 1 : 0);
    qsizetype from = 0;
    for (qsizetype i = 0; i < kFields; ++i) {
        // The last field never looks for a bar, so "@5|0|7|d|t|s|dst|f|a|b" gives copyName "a|b".
        // With fewer bars the loop breaks early and the later fields stay empty.
        const qsizetype bar = i + 1 < kFields ? rest.indexOf(QLatin1Char('|'), from) : -1;
        if (bar < 0) {
            *fields[i] = rest.mid(from).toString();
            break;
        }
        *fields[i] = rest.mid(from, bar - from).toString();
        from = bar + 1;
    }
    return run;
}

QString ReportIndex::rebuildSummaryLine(const ReportRun &run)
{
    // Gives back the parsed line whenever it had nine fields and no bar in any field but the last.
    return QLatin1Char('@') + QStringList{run.copied, run.errors,      run.processed, run.date,    run.time,
                                          run.source, run.destination, run.folder,    run.copyName}
                                  .join(QLatin1Char('|'));
}

QString ReportIndex::decodeLine(QByteArray bytes)
{
    // LineStream already strips both endings; these also accept raw lines that still carry them.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    // The encoding is chosen line by line, so a file mixing both still reads.
    return platform::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : platform::fromCp1252(bytes);
}

// --- the summary of a run ---------------------------------------------------------------------

QString ReportIndex::checkedCounter(const QString &text)
{
    // Only the success flag matters. A value outside the int range fails too and gives "0".
    bool ok = false;
    text.toInt(&ok);
    return ok ? text : QStringLiteral("0");
}

int ReportIndex::successRate(const QString &copied, const QString &errors, const QString &processed)
{
    const qint64 c = checkedCounter(copied).toInt();
    const qint64 e = checkedCounter(errors).toInt();
    const qint64 p = checkedCounter(processed).toInt();
    // Nothing processed counts as full success, whatever the error count.
    if (p == 0)
        return 100;
    if (c >= 1) {
        // Example: 40 copied, 3 errors gives 100 - 7.5 = 92.5, which qRound64 makes 93. With 2
        // copied and 5 errors, -150 is clamped to 0.
        const double rate = 100.0 - static_cast<double>(e) * 100.0 / static_cast<double>(c);
        return static_cast<int>(std::clamp<qint64>(qRound64(rate), 0, 100));
    }
    // Files processed but none copied: 100 without errors, 0 with any.
    return e < 1 ? 100 : 0;
}

QString ReportIndex::successText(int rate)
{
    return QStringLiteral("Réussite de la copie : %1 %").arg(rate);
}

QString ReportIndex::summaryHtml(const ReportRun &run)
{
    // Shows only the last component of a path, or the whole path when that component is blank.
    auto lastPart = [](const QString &path) {
        const QString part = shared::LastPathComponent(path);
        return part.trimmed().isEmpty() ? path : part;
    };
    auto b = [](const QString &text) { return text.toHtmlEscaped(); };
    return QStringLiteral("<b>%1</b><br>Copie de \"<b>%2</b>\" vers \"<b>%3</b>\".<br><b>%4</b> fichiers "
                          "copiés, <b>%5</b> erreurs le <b>%6</b> à <b>%7</b>.")
        .arg(b(run.copyName), b(lastPart(run.source)), b(lastPart(run.destination)),
             b(checkedCounter(run.copied)), b(checkedCounter(run.errors)), b(run.date), b(run.time));
}

// --- files ------------------------------------------------------------------------------------

bool ReportIndex::openForReading(const QString &path, QFile &file, QString *error)
{
    // Opened through the bytes of the name, so a name that is not UTF-8 still opens.
    const QByteArray name = platform::encodeFileName(path);
    // Non-blocking, so that opening a FIFO does not wait for a writer; the flag is of no
    // consequence for a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st = {};
    // fstat on the open descriptor checks the very file that will be read, not a name that could
    // change in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = unreadable(path, QStringLiteral("ce n'est pas un fichier."));
        return false;
    }
    // On success QFile owns the descriptor and closes it. On failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = unreadable(path, file.errorString());
        return false;
    }
    return true;
}

bool ReportIndex::isRegularFile(const QString &path)
{
    struct stat st = {};
    // An empty path answers false without a system call. stat follows symbolic links.
    return !path.isEmpty() && ::stat(platform::encodeFileName(path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

QStringList ReportIndex::reportFilesOfFolder(const QString &folder)
{
    QStringList names;
    // A folder that cannot be opened gives an empty list. "." and ".." fail the suffix test.
    if (DIR *dir = ::opendir(platform::encodeFileName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QString name = platform::decodeFileName(QByteArray(entry->d_name));
            if (hasSuffix(name, QLatin1String(".rp4")) || hasSuffix(name, QLatin1String(".sl4")))
                names.append(name);
        }
        ::closedir(dir);
    }
    // The file system's own order means nothing to a user here (it is a hash order on most Linux
    // file systems); the names are listed as a file manager would list them.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Numeric mode puts "run2.rp4" before "run10.rp4". Names equal to the collator, such as
    // "A.rp4" and "a.rp4", fall back to plain comparison so the order is fixed.
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });

    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList files;
    files.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        const QString path = base + name;
        // A link whose target cannot be read is dropped. The target's existence and extension are
        // not checked here.
        if (hasSuffix(name, QLatin1String(".sl4"))) {
            const QString target = shared::ReadLinkTarget(path);
            if (!target.isEmpty())
                files.append(target);
        } else {
            files.append(path);
        }
    }
    return files;
}

QStringList ReportIndex::reportFilesOfList(const QStringList &files)
{
    QStringList reports;
    for (const QString &file : files) {
        // Link files in the list are neither followed nor kept.
        if (hasSuffix(file, QLatin1String(".rp4")))
            reports.append(file);
    }
    return reports;
}

bool ReportIndex::readRuns(const QString &path, const RunFound &found, const Progress &progress,
                           QString *error)
{
    // Cleared first, so a stop asked for by `progress` ends with an empty error.
    if (error)
        error->clear();
    QFile file;
    if (!openForReading(path, file, error))
        return false;
    // The size at opening. A file that grows while it is read may report a position past `total`.
    const qint64 total = file.size();
    LineStream lines(file);
    QByteArray line;
    qint64 offset = 0;
    bool kept = false;
    // Reports about every MiB, counting from the position of the last report.
    qint64 nextReport = kProgressStep;
    while (lines.next(&line, &offset, &kept, startsWithAt)) {
        // A cheap check on the raw bytes before decoding. isSummaryLine then checks the decoded
        // text.
        if (kept && line.size() >= 2) {
            const QString text = decodeLine(line);
            if (isSummaryLine(text))
                found(parseSummaryLine(text, offset));
        }
        if (progress && lines.position() >= nextReport) {
            nextReport = lines.position() + kProgressStep;
            // A false answer stops the reading: false with no error text.
            if (!progress(lines.position(), total))
                return false;
        }
    }
    // The loop also ends on a read error, which is told apart from the end of the file here.
    if (lines.failed()) {
        if (error)
            *error = unreadable(path, file.errorString());
        return false;
    }
    // The final report's answer is ignored, since the reading is already complete.
    if (progress)
        progress(total, total);
    return true;
}

QList<ReportRun> ReportIndex::runsOf(const QString &path, QString *error)
{
    QList<ReportRun> runs;
    // On failure the runs already collected are dropped, so the caller gets all of them or none.
    if (!readRuns(
            path, [&](ReportRun &&run) { runs.append(std::move(run)); }, {}, error))
        runs.clear();
    return runs;
}

// --- the block of one run ---------------------------------------------------------------------

struct RunBlockReader::Impl
{
    enum class State
    {
        Closed,
        AtOffset,    // checking that the summary line is still at its offset
        Searching,   // looking for the summary line from the start of the file
        BeforeBlock, // after the summary line, before the bracketed start line
        InBlock,     // between the bracketed lines
        Done,
    };

    QString path;
    ReportRun run;
    QFile file;
    // Created by open(). readSome() only uses it in states that open() sets.
    std::unique_ptr<LineStream> lines;
    State state = State::Closed;
    // Set once the summary line matches and never reset.
    bool found = false;

    // Switches to the search and rewinds, answering whether the seek worked.
    bool toSearch()
    {
        state = State::Searching;
        return lines->seek(0);
    }
};

RunBlockReader::RunBlockReader(const QString &path, const ReportRun &run) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->run = run;
}

RunBlockReader::~RunBlockReader() = default;

bool RunBlockReader::open(QString *error)
{
    // Done first, so a failed open leaves the reader at its end.
    d->state = Impl::State::Done;
    if (!ReportIndex::openForReading(d->path, d->file, error))
        return false;
    d->lines = std::make_unique<LineStream>(d->file);
    // An unknown offset (-1), or one past a file that has shrunk, goes straight to the search.
    const bool seekable = d->run.offset >= 0 && d->run.offset < d->file.size();
    d->state = Impl::State::AtOffset;
    if (!(seekable ? d->lines->seek(d->run.offset) : d->toSearch())) {
        d->state = Impl::State::Done;
        if (error)
            *error = unreadable(d->path, d->file.errorString());
        return false;
    }
    if (!seekable)
        d->state = Impl::State::Searching;
    return true;
}

bool RunBlockReader::readSome(QStringList *out, int maxLinesRead)
{
    using State = Impl::State;
    QByteArray bytes;
    qint64 offset = 0;
    bool kept = false;
    // Every line read counts, skipped ones too, so each call does bounded work.
    for (int read = 0; read < maxLinesRead && d->state != State::Done && d->state != State::Closed; ++read) {
        if (!d->lines->next(&bytes, &offset, &kept)) {
            // The end of the file: a block without its closing line ends here; a run whose summary
            // line is no longer at its offset is searched for from the start.
            if (d->state == State::AtOffset && d->toSearch())
                continue;
            d->state = State::Done;
            break;
        }
        const QString line = ReportIndex::decodeLine(bytes);
        switch (d->state) {
        case State::AtOffset:
            // Any other line at the offset means the file changed since the runs were listed.
            if (line == d->run.summaryLine) {
                d->found = true;
                d->state = State::BeforeBlock;
            } else if (!d->toSearch()) {
                d->state = State::Done;
            }
            break;
        case State::Searching:
            if (line.size() > 1 && line == d->run.summaryLine) {
                d->found = true;
                d->state = State::BeforeBlock;
            }
            break;
        case State::BeforeBlock:
        case State::InBlock:
            // Empty and one-character lines are never part of the block and never end it.
            if (line.size() <= 1)
                break;
            // A summary line ends the block even before its "[" line. That leaves the block empty
            // when the run has no bracketed lines.
            if (ReportIndex::isSummaryLine(line)) {
                d->state = State::Done; // the next run begins
                break;
            }
            if (d->state == State::BeforeBlock) {
                // Lines between the summary and the first "[" line are skipped.
                if (line.startsWith(QLatin1Char('['))) {
                    out->append(line);
                    d->state = State::InBlock;
                }
            } else {
                // Inside the block every line is kept, and the second "[" line is kept before the
                // block ends.
                out->append(line);
                if (line.startsWith(QLatin1Char('[')))
                    d->state = State::Done;
            }
            break;
        case State::Closed:
        case State::Done:
            break;
        }
    }
    // A read error ends the reading without an error text, keeping what was appended so far.
    if (d->state != State::Done && d->lines && d->lines->failed())
        d->state = State::Done;
    // The file is closed as soon as the reader is done, not only when it is destroyed.
    if (d->state == State::Done)
        d->file.close();
    return d->state != State::Done;
}

bool RunBlockReader::atEnd() const
{
    return d->state == Impl::State::Done || d->state == Impl::State::Closed;
}

bool RunBlockReader::runFound() const
{
    return d->found;
}

QStringList RunBlockReader::readBlock(const QString &path, const ReportRun &run, QString *error)
{
    QStringList lines;
    RunBlockReader reader(path, run);
    if (!reader.open(error))
        return lines;
    // Repeats slices of the default size until readSome() reports the end.
    while (reader.readSome(&lines)) {
    }
    return lines;
}

} // namespace sv::console
