#pragma once

#include <QLabel>

namespace sv::engine::forms {

// A label for a text of unknown length, mostly a path: an optional fixed prefix ("Source : ")
// and suffix around the text, the text shortened with an ellipsis in its middle to the room the label has, so
// that the start of a path and the file name at its end both stay in view. The whole text is the
// tooltip while it is shortened. The label never asks its window for more width than a short
// text needs; a wider window shows more of the text.
class TPathLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit TPathLabel(QWidget *parent = nullptr);

    void setPath(const QString &path, const QString &prefix = QString(), const QString &suffix = QString());
    QString path() const { return m_path; }
    // The text in full, as it reads when nothing is shortened.
    QString fullText() const { return m_prefix + m_path + m_suffix; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // The width a label is laid out with when nothing else asks for more.
    static constexpr int kPreferredWidth = 350;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShown();

    QString m_path;
    QString m_prefix;
    QString m_suffix;
};

// Makes a window tall enough for its layout at its present width. A window sized from its size
// hint gets the height its wrapped labels need at their preferred width; once a minimum width
// or the window manager makes it narrower, their last line would be cut at the bottom.
void growToContentHeight(QWidget *window);

} // namespace sv::engine::forms
