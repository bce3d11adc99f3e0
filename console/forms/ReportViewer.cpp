/*
 * Shows a run's lines in a read-only plain text editor with a line-number margin painted on its
 * left. m_lineCount, not the document's block count, tells whether any line was added, because an
 * empty document still holds one empty block; lines(), writeLines() and the margin painting all
 * check it first. The margin is a child widget whose width comes from lineNumberAreaWidth().
 * setViewportMargins and resizeEvent keep that space beside the text, and the editor's
 * updateRequest signal makes the margin scroll or repaint along with the text.
 */
#include "console/forms/ReportViewer.h"

#include <QPainter>
#include <QTextBlock>

namespace sv::console::forms {

namespace {

// The margin widget holds no state of its own: its width and its painting both come from the
// viewer.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(TReportViewer *viewer) : QWidget(viewer), m_viewer(viewer) {}
    QSize sizeHint() const override { return QSize(m_viewer->lineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent *event) override { m_viewer->paintLineNumbers(event); }

private:
    TReportViewer *m_viewer;
};

} // namespace

TReportViewer::TReportViewer(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Read-only, yet the caret moves with the keys so the position can be followed.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    m_lineNumbers = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TReportViewer::updateMarginWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TReportViewer::updateLineNumberArea);
    updateMarginWidth();
}

TReportViewer::~TReportViewer() = default;

// On an empty viewer this returns no lines, not the one empty block that the document keeps.
QStringList TReportViewer::lines() const
{
    QStringList result;
    if (m_lineCount == 0)
        return result;
    result.reserve(m_lineCount);
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        result.append(block.text());
    return result;
}

bool TReportViewer::writeLines(QIODevice &out) const
{
    // A viewer with no lines writes nothing, not a lone line feed for the document's empty block.
    if (m_lineCount == 0)
        return true;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const QByteArray bytes = block.text().toUtf8() + '\n';
        if (out.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

void TReportViewer::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // Appending through a cursor keeps the caret and the scroll position where the user left
    // them while a long block is still coming in.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // One edit block makes the whole batch a single document change.
    cursor.beginEditBlock();
    for (const QString &line : lines) {
        // The first line fills the document's existing empty block; each later line opens a new
        // block first, so three lines make three blocks, not four.
        if (m_lineCount > 0)
            cursor.insertBlock();
        cursor.insertText(line);
        ++m_lineCount;
    }
    cursor.endEditBlock();
}

void TReportViewer::clearLines()
{
    // clear() leaves one empty block behind, so the count is reset here to mark the viewer as
    // empty again.
    clear();
    m_lineCount = 0;
}

int TReportViewer::pointSize() const
{
    return font().pointSize();
}

void TReportViewer::setPointSize(int size)
{
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
    // The margin takes the same font so its digits match the text lines in height.
    m_lineNumbers->setFont(f);
    updateMarginWidth();
}

int TReportViewer::lineNumberAreaWidth() const
{
    // Digits of the block count, never fewer than three: 57 blocks reserve room for 3 digits and
    // 1234 blocks for 4, plus 8 pixels of padding.
    int digits = 1;
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void TReportViewer::updateMarginWidth()
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void TReportViewer::updateLineNumberArea(const QRect &rect, int dy)
{
    // A scroll (dy not zero) moves the margin's pixels along with the text; any other update
    // repaints only the band of the margin that changed.
    if (dy)
        m_lineNumbers->scroll(0, dy);
    else
        m_lineNumbers->update(0, rect.y(), m_lineNumbers->width(), rect.height());
}

void TReportViewer::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    // The margin sits over the left edge of the contents, in the space that updateMarginWidth
    // reserved.
    m_lineNumbers->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
}

void TReportViewer::paintLineNumbers(QPaintEvent *event)
{
    QPainter painter(m_lineNumbers);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    // An empty viewer shows the bare margin and no number 1 for its empty block.
    if (m_lineCount == 0)
        return;
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // The numbers stop 4 pixels short of the margin's right edge.
    const int width = m_lineNumbers->width() - 4;
    // Walks the blocks from the first visible one and stops once a block starts below the area
    // being repainted.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight,
                             QString::number(number + 1));
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

} // namespace sv::console::forms
