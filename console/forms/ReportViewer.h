#pragma once

#include <QPlainTextEdit>

namespace sv::console::forms {

// The read-only viewer of a run's lines, with the line numbers in a margin on its left.
class TReportViewer : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TReportViewer(QWidget *parent = nullptr);
    ~TReportViewer() override;

    // The viewer's lines, in order.
    QStringList lines() const;
    // Writes the lines in UTF-8, each ended by a line feed; false when the device refused them.
    bool writeLines(QIODevice &out) const;
    void appendLines(const QStringList &lines);
    int lineCount() const { return m_lineCount; }
    void clearLines();

    int pointSize() const;
    void setPointSize(int size);

    int lineNumberAreaWidth() const;
    void paintLineNumbers(QPaintEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMarginWidth();
    void updateLineNumberArea(const QRect &rect, int dy);

    QWidget *m_lineNumbers = nullptr;
    int m_lineCount = 0;
};

} // namespace sv::console::forms
