// mkhelp: lays out the Markdown user manual on A4 pages and writes it as a PDF.
//
//   mkhelp --out help.pdf --title TEXT --subtitle TEXT [--version TEXT] [--logo PNG]
//          [--contents CONTENTS.txt] CHAPTER.md...
//
// The chapters are read in the order given and laid out as one document: a title page, a table of
// contents built from the headings of levels 1 and 2 with their page numbers, then the text, each
// level-1 heading on a new page and page numbers in the footer. Images are read relative to the
// chapter that names them and scaled down to fit the page. The PDF is written under a temporary
// name and renamed, so that an interrupted build never leaves a truncated manual behind.
//
// The document is laid out at 96 units per inch (the resolution Qt gives fonts without a screen)
// and painted onto the PDF through a scaled painter: the text stays vector text and the pictures
// keep their full resolution.

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qreal kUnitsPerInch = 96.0;
constexpr qreal kUnitsPerMm = kUnitsPerInch / 25.4;

struct PageGeometry
{
    QSizeF page;       // the whole sheet
    QMarginsF margins; // the text area's margins; the footer sits in the bottom one
    qreal textWidth() const { return page.width() - margins.left() - margins.right(); }
    qreal textHeight() const { return page.height() - margins.top() - margins.bottom(); }
};

PageGeometry a4Geometry()
{
    const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return {mm * kUnitsPerMm, QMarginsF(20, 18, 20, 22) * kUnitsPerMm};
}

struct Heading
{
    int level = 0;
    QString text;
    int page = 0; // 0-based page of the body document
};

struct Options
{
    QString out;
    QString title;
    QString subtitle;
    QString version;
    QString logo;
    QString contentsList; // where to write the table of contents as text, when given
    QStringList chapters;
};

void fail(const QString &text)
{
    std::fprintf(stderr, "mkhelp: %s\n", qUtf8Printable(text));
}

bool parseArguments(const QStringList &args, Options *options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        auto value = [&](QString *target) {
            if (i + 1 >= args.size())
                return false;
            *target = args.at(++i);
            return true;
        };
        bool ok = true;
        if (arg == QLatin1String("--out"))
            ok = value(&options->out);
        else if (arg == QLatin1String("--title"))
            ok = value(&options->title);
        else if (arg == QLatin1String("--subtitle"))
            ok = value(&options->subtitle);
        else if (arg == QLatin1String("--version"))
            ok = value(&options->version);
        else if (arg == QLatin1String("--logo"))
            ok = value(&options->logo);
        else if (arg == QLatin1String("--contents"))
            ok = value(&options->contentsList);
        else if (arg.startsWith(QLatin1String("--")))
            ok = false;
        else
            options->chapters << arg;
        if (!ok) {
            fail(QStringLiteral("bad argument %1").arg(arg));
            return false;
        }
    }
    if (options->out.isEmpty() || options->chapters.isEmpty()) {
        fail(QStringLiteral("usage: mkhelp --out FILE.pdf [--title T] [--subtitle S] [--version V] "
                            "[--logo PNG] [--contents FILE.txt] CHAPTER.md..."));
        return false;
    }
    return true;
}

QFont bodyFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(10);
    return font;
}

void setUpPages(QTextDocument *doc, const PageGeometry &geometry)
{
    doc->setDefaultFont(bodyFont());
    QTextOption wrapping = doc->defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // long paths and commands
    doc->setDefaultTextOption(wrapping);
    doc->setPageSize(geometry.page);
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setMargin(0);
    root.setTopMargin(geometry.margins.top());
    root.setBottomMargin(geometry.margins.bottom());
    root.setLeftMargin(geometry.margins.left());
    root.setRightMargin(geometry.margins.right());
    doc->rootFrame()->setFrameFormat(root);
}

// French typography puts a space inside quotes and before ":", ";", "?" and "!"; made
// non-breaking, it keeps "«" from ending a line and ":" from starting one. Code blocks are left
// as they are, so that commands copied from the manual still work.
QString frenchSpacing(const QString &markdown)
{
    QStringList lines = markdown.split(QLatin1Char('\n'));
    bool inCode = false;
    const QChar nbsp(0x00A0);
    for (QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            inCode = !inCode;
            continue;
        }
        if (inCode)
            continue;
        line.replace(QStringLiteral("« "), QStringLiteral("«") + nbsp);
        line.replace(QStringLiteral(" »"), nbsp + QStringLiteral("»"));
        for (const char *mark : {" :", " ;", " ?", " !"})
            line.replace(QLatin1String(mark), nbsp + QLatin1Char(mark[1]));
    }
    return lines.join(QLatin1Char('\n'));
}

struct ImageRun
{
    int position = 0;
    int length = 0;
    QTextImageFormat format;
};

// The pictures of a document, listed before any is changed: a change of format splits and merges
// fragments, which would upset an iteration over them.
std::vector<ImageRun> imageRuns(const QTextDocument &doc)
{
    std::vector<ImageRun> runs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                runs.push_back(
                    {fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
        }
    }
    return runs;
}

void setImageFormat(QTextDocument *doc, const ImageRun &run, const QTextImageFormat &format)
{
    QTextCursor cursor(doc);
    cursor.setPosition(run.position);
    cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}

// Reads one chapter and appends it to `doc`. Image names are made absolute against the chapter's
// folder, so that chapters from several folders can be joined.
bool appendChapter(QTextDocument *doc, const QString &path, bool first)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    QTextDocument chapter;
    chapter.setMarkdown(frenchSpacing(QString::fromUtf8(file.readAll())),
                        QTextDocument::MarkdownDialectGitHub);
    const QDir folder = QFileInfo(path).absoluteDir();
    for (const ImageRun &run : imageRuns(chapter)) {
        const QString name = run.format.name();
        if (QUrl(name).isRelative() && !QFileInfo(name).isAbsolute()) {
            QTextImageFormat absolute = run.format;
            absolute.setName(folder.absoluteFilePath(name));
            setImageFormat(&chapter, run, absolute);
        }
    }
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    if (!first)
        end.insertBlock();
    const int start = end.position();
    end.insertFragment(QTextDocumentFragment(&chapter));
    // The chapter's first block is merged into the block the cursor stood in, which keeps that
    // block's format: the chapter's title would lose its heading level.
    QTextCursor title(doc);
    title.setPosition(start);
    title.setBlockFormat(chapter.begin().blockFormat());
    return true;
}

// Gives every image a size that fits the text area (never enlarged), loads it into the
// document's resources so that the layout does not look for it again, and reports images that
// cannot be read: a manual with a missing picture is a build error, not a blank space.
bool fitImages(QTextDocument *doc, const PageGeometry &geometry)
{
    const qreal maxWidth = geometry.textWidth();
    const qreal maxHeight = geometry.textHeight() * 0.8;
    bool ok = true;
    for (const ImageRun &run : imageRuns(*doc)) {
        QTextImageFormat format = run.format;
        const QString name = format.name();
        const QImage image(QUrl(name).isLocalFile() ? QUrl(name).toLocalFile() : name);
        if (image.isNull()) {
            fail(QStringLiteral("cannot read the image %1").arg(name));
            ok = false;
            continue;
        }
        doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
        // Screenshots are taken at screen resolution: shown at 96 units per inch they have the
        // size the window has on a screen, reduced only when the page is narrower.
        QSizeF size = image.size();
        const qreal scale = std::min({1.0, maxWidth / size.width(), maxHeight / size.height()});
        size *= scale;
        format.setWidth(size.width());
        format.setHeight(size.height());
        setImageFormat(doc, run, format);
    }
    return ok;
}

// Spacing and colour of headings, first-level headings on a new page, and the list of headings
// for the table of contents.
std::vector<Heading> styleHeadings(QTextDocument *doc)
{
    std::vector<Heading> headings;
    bool firstTitle = true;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 0)
            continue;
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setTopMargin(level == 1 ? 0 : (level == 2 ? 14 : 10));
        format.setBottomMargin(level == 1 ? 12 : 6);
        if (level == 1 && !firstTitle)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (level == 1)
            firstTitle = false;
        cursor.setBlockFormat(format);
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat chars;
        chars.setForeground(QColor(0x1f, 0x4e, 0x79));
        cursor.mergeCharFormat(chars);
        if (level <= 2)
            headings.push_back({level, block.text().trimmed(), 0});
    }
    return headings;
}

bool isCodeBlock(const QTextBlock &block)
{
    return block.isValid() && (block.blockFormat().hasProperty(QTextFormat::BlockCodeFence) ||
                               block.blockFormat().nonBreakableLines());
}

// Code blocks in a light box so that commands stand out from the text. Long command lines wrap
// instead of running off the page; a run of code lines gets room above and below.
void styleCodeBlocks(QTextDocument *doc)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!isCodeBlock(block))
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setBackground(QColor(0xf2, 0xf2, 0xf2));
        format.setNonBreakableLines(false);
        format.setLeftMargin(format.leftMargin() + 6);
        format.setTopMargin(isCodeBlock(block.previous()) ? 0 : 6);
        format.setBottomMargin(isCodeBlock(block.next()) ? 0 : 8);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat chars;
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(8.5);
        chars.setFont(mono);
        cursor.mergeCharFormat(chars);
    }
}

// Tables from the Markdown get thin borders and some room in their cells.
void styleTables(QTextDocument *doc)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextTable *table = cursor.currentTable();
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        if (format.property(QTextFormat::UserProperty).toBool())
            continue;
        format.setProperty(QTextFormat::UserProperty, true);
        format.setBorder(1);
        format.setBorderBrush(QColor(0xa0, 0xa0, 0xa0));
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setHeaderRowCount(1); // repeated at the top of the next page
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextCharFormat header = cell.format();
            header.setBackground(QColor(0xe4, 0xea, 0xf1));
            cell.setFormat(header);
        }
    }
}

// The page where a block's first line is printed. The layout keeps a block's top where the
// block begins and moves a line that does not fit down to the next page, so the block's own
// rectangle may still start on the previous page.
int pageOf(QTextDocument *doc, const QTextBlock &block, const PageGeometry &geometry)
{
    qreal top = doc->documentLayout()->blockBoundingRect(block).top();
    if (block.layout() && block.layout()->lineCount() > 0)
        top += block.layout()->lineAt(0).y();
    return static_cast<int>(top / geometry.page.height());
}

// A heading at the foot of a page with its text on the next one is moved to that page, by a page
// break before it. Each move can push later headings around, so the check runs again until
// nothing moves. Headings in a row move together: a break set earlier on the headings that follow
// the one moved now is taken back, or the second of two headings would land a page further.
void keepHeadingsWithText(QTextDocument *doc, const PageGeometry &geometry)
{
    QSet<int> added; // block numbers of the breaks set here, not those of the chapters
    int headingCount = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        headingCount += block.blockFormat().headingLevel() > 0 ? 1 : 0;
    // Breaks only move towards the start of a run of headings, so a few rounds per heading end it.
    for (int round = 0; round < 4 * headingCount + 1; ++round) {
        bool moved = false;
        for (QTextBlock block = doc->begin(); block.isValid() && !moved; block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            if (format.headingLevel() == 0 || format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                continue;
            const QTextBlock next = block.next();
            if (!next.isValid() || pageOf(doc, next, geometry) == pageOf(doc, block, geometry))
                continue;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
            added.insert(block.blockNumber());
            for (QTextBlock after = next; after.isValid() && after.blockFormat().headingLevel() > 0 &&
                                          added.contains(after.blockNumber());
                 after = after.next()) {
                QTextBlockFormat plain = after.blockFormat();
                plain.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
                QTextCursor(after).setBlockFormat(plain);
                added.remove(after.blockNumber());
            }
            moved = true;
        }
        if (!moved)
            return;
        // The layout only redoes the changed blocks at once; everything after them moves, so the
        // whole document is laid out again before any position is read.
        doc->setPageSize(doc->pageSize());
    }
}

// Pages of `doc`'s headings, read from its layout.
void findHeadingPages(QTextDocument *doc, std::vector<Heading> *headings, const PageGeometry &geometry)
{
    size_t next = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && next < headings->size(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 0 || level > 2)
            continue;
        (*headings)[next++].page = pageOf(doc, block, geometry);
    }
}

// The table of contents as its own document: one row per heading, its page number on the right.
std::unique_ptr<QTextDocument> contentsDocument(const std::vector<Heading> &headings, int firstBodyPage,
                                                const PageGeometry &geometry)
{
    auto doc = std::make_unique<QTextDocument>();
    setUpPages(doc.get(), geometry);
    QTextCursor cursor(doc.get());
    QTextBlockFormat titleFormat;
    titleFormat.setBottomMargin(16);
    QTextCharFormat titleChars;
    QFont titleFont = bodyFont();
    titleFont.setPointSizeF(20);
    titleFont.setBold(true);
    titleChars.setFont(titleFont);
    titleChars.setForeground(QColor(0x1f, 0x4e, 0x79));
    cursor.setBlockFormat(titleFormat);
    cursor.insertText(QStringLiteral("Table des matières"), titleChars);

    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setCellPadding(0.8);
    tableFormat.setCellSpacing(0);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 90), QTextLength(QTextLength::PercentageLength, 10)});
    QTextTable *table = cursor.insertTable(static_cast<int>(headings.size()), 2, tableFormat);
    for (size_t i = 0; i < headings.size(); ++i) {
        const Heading &heading = headings[i];
        QTextCharFormat chars;
        QFont font = bodyFont();
        font.setBold(heading.level == 1);
        font.setPointSizeF(heading.level == 1 ? 10 : 9);
        chars.setFont(font);
        QTextBlockFormat left;
        left.setLeftMargin(heading.level == 1 ? 0 : 16);
        left.setTopMargin(heading.level == 1 && i > 0 ? 4 : 0);
        QTextCursor cell = table->cellAt(static_cast<int>(i), 0).firstCursorPosition();
        cell.setBlockFormat(left);
        cell.insertText(heading.text, chars);
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        right.setTopMargin(left.topMargin());
        cell = table->cellAt(static_cast<int>(i), 1).firstCursorPosition();
        cell.setBlockFormat(right);
        cell.insertText(QString::number(firstBodyPage + heading.page), chars);
    }
    return doc;
}

// A font for painting straight onto the page: the painter is scaled from layout units to the
// PDF's resolution, so its size is given in layout units, not in points of the PDF.
QFont paintFont(qreal points, bool bold = false)
{
    QFont font = bodyFont();
    font.setPixelSize(qRound(points * kUnitsPerInch / 72.0));
    font.setBold(bold);
    return font;
}

// The table of contents as text, one heading a line: its page, its level and its title,
// separated by tabs. It shows what the printed table says without reading the PDF back.
bool writeContentsList(const QString &path, const std::vector<Heading> &headings, int firstBodyPage)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    QByteArray text;
    for (const Heading &heading : headings)
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(firstBodyPage + heading.page)
                    .arg(heading.level)
                    .arg(heading.text)
                    .toUtf8();
    return file.write(text) == text.size();
}

void paintFooter(QPainter *painter, const PageGeometry &geometry, int pageNumber, const QString &title)
{
    painter->save();
    painter->setFont(paintFont(8));
    painter->setPen(QColor(0x60, 0x60, 0x60));
    const qreal y = geometry.page.height() - geometry.margins.bottom() + 8 * kUnitsPerMm;
    const QRectF band(geometry.margins.left(), y, geometry.textWidth(), 6 * kUnitsPerMm);
    painter->drawLine(QPointF(band.left(), band.top()), QPointF(band.right(), band.top()));
    const QRectF text = band.adjusted(0, 1.5 * kUnitsPerMm, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, title);
    painter->drawText(text, Qt::AlignRight | Qt::AlignTop, QString::number(pageNumber));
    painter->restore();
}

void paintDocumentPage(QPainter *painter, QTextDocument *doc, int page, const PageGeometry &geometry)
{
    painter->save();
    const QRectF sheet(QPointF(0, page * geometry.page.height()), geometry.page);
    painter->translate(0, -sheet.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = sheet;
    context.palette.setColor(QPalette::Text, Qt::black);
    painter->setClipRect(sheet);
    doc->documentLayout()->draw(painter, context);
    painter->restore();
}

void paintTitlePage(QPainter *painter, const PageGeometry &geometry, const Options &options)
{
    painter->save();
    const qreal width = geometry.page.width();
    qreal y = geometry.page.height() * 0.28;
    if (!options.logo.isEmpty()) {
        const QImage logo(options.logo);
        if (!logo.isNull()) {
            const qreal side = 34 * kUnitsPerMm;
            painter->drawImage(QRectF((width - side) / 2, y - side - 10 * kUnitsPerMm, side, side), logo);
        }
    }
    painter->setFont(paintFont(34, true));
    painter->setPen(QColor(0x1f, 0x4e, 0x79));
    painter->drawText(QRectF(0, y, width, 22 * kUnitsPerMm), Qt::AlignHCenter | Qt::AlignTop, options.title);
    y += 22 * kUnitsPerMm;
    painter->setFont(paintFont(18));
    painter->setPen(QColor(0x40, 0x40, 0x40));
    painter->drawText(QRectF(0, y, width, 14 * kUnitsPerMm), Qt::AlignHCenter | Qt::AlignTop,
                      options.subtitle);
    if (!options.version.isEmpty()) {
        painter->setFont(paintFont(10));
        painter->drawText(
            QRectF(0, geometry.page.height() - geometry.margins.bottom(), width, 10 * kUnitsPerMm),
            Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Version %1").arg(options.version));
    }
    painter->restore();
}

int run(const Options &options)
{
    const PageGeometry geometry = a4Geometry();
    QTextDocument body;
    setUpPages(&body, geometry);
    bool ok = true;
    for (int i = 0; i < options.chapters.size(); ++i)
        ok = appendChapter(&body, options.chapters.at(i), i == 0) && ok;
    // Formats are set before the root frame's margins are applied again: the fragments carry
    // the chapters' own frame formats.
    setUpPages(&body, geometry);
    ok = fitImages(&body, geometry) && ok;
    if (!ok)
        return 1;
    styleCodeBlocks(&body);
    styleTables(&body);
    std::vector<Heading> headings = styleHeadings(&body);
    keepHeadingsWithText(&body, geometry);
    const int bodyPages = body.pageCount();
    findHeadingPages(&body, &headings, geometry);

    // The contents' own length decides where the body starts; the row count does not depend on
    // the numbers, so one layout with provisional numbers gives it.
    const int contentsPages = contentsDocument(headings, 1000, geometry)->pageCount();
    const int firstBodyPage = 1 + contentsPages + 1; // page numbers start at 1 on the title page
    const std::unique_ptr<QTextDocument> contents = contentsDocument(headings, firstBodyPage, geometry);
    if (!options.contentsList.isEmpty() && !writeContentsList(options.contentsList, headings, firstBodyPage))
        return 1;

    const QString temporary = options.out + QStringLiteral(".part");
    {
        QPdfWriter writer(temporary);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(300);
        writer.setTitle(options.title + QStringLiteral(" - ") + options.subtitle);
        writer.setCreator(QStringLiteral("mkhelp"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            fail(QStringLiteral("cannot write %1").arg(temporary));
            return 1;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal scale = writer.resolution() / kUnitsPerInch;
        painter.scale(scale, scale);
        const QString footer = options.title + QStringLiteral(" - ") + options.subtitle;
        int pageNumber = 1;
        paintTitlePage(&painter, geometry, options);
        for (int page = 0; page < contents->pageCount(); ++page) {
            writer.newPage();
            paintDocumentPage(&painter, contents.get(), page, geometry);
            paintFooter(&painter, geometry, ++pageNumber, footer);
        }
        for (int page = 0; page < bodyPages; ++page) {
            writer.newPage();
            paintDocumentPage(&painter, &body, page, geometry);
            paintFooter(&painter, geometry, ++pageNumber, footer);
        }
        if (!painter.end()) {
            fail(QStringLiteral("cannot finish %1").arg(temporary));
            return 1;
        }
    }
    QFile written(temporary);
    if (written.size() == 0) {
        fail(QStringLiteral("%1 is empty").arg(temporary));
        return 1;
    }
    // rename() replaces the previous manual in one step; QFile::rename would refuse to.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(options.out).constData()) !=
        0) {
        fail(QStringLiteral("cannot rename %1 to %2").arg(temporary, options.out));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // No screen is needed: the build may run without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Options options;
    if (!parseArguments(QGuiApplication::arguments(), &options))
        return 2;
    return run(options);
}
