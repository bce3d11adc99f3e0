/*
 * Keeps a label's text as prefix, path shortened in its middle, then suffix, and redoes it
 * whenever the path, the label's width or its font changes. setPath stores the three parts, and
 * resizeEvent and changeEvent call updateShown. updateShown measures the room left after the
 * prefix and suffix and elides the path to fit it. The size hints let a layout shrink the label
 * down to the affixes plus a short stub, while asking for at most kPreferredWidth beyond them.
 * growToContentHeight is a separate helper that makes a window tall enough for its layout at its
 * current width.
 */
#include "PathLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>

namespace sv::engine::forms {

TPathLabel::TPathLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text, so a path holding '<' or '&' is shown as it is and never read as markup.
    setTextFormat(Qt::PlainText);
    // One line only: the room computed in updateShown is for a single line of text.
    setWordWrap(false);
    // Only as wide as the layout gives: a long path must not push the window off the screen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TPathLabel::setPath(const QString &path, const QString &prefix, const QString &suffix)
{
    m_path = path;
    m_prefix = prefix;
    m_suffix = suffix;
    // The shown text is fitted at once to the present width; a later resize fits it again.
    updateShown();
}

QSize TPathLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // The prefix and a few characters of the text, the rest elided.
    const int width = metrics.horizontalAdvance(m_prefix + m_suffix) +
                      metrics.horizontalAdvance(QStringLiteral("M\u2026M")) + margins.left() +
                      margins.right() + 2 * margin();
    return {width, metrics.height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize TPathLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int full = metrics.horizontalAdvance(fullText()) + margins.left() + margins.right() + 2 * margin();
    // A short path asks only for its full width, and a long one for 350 beyond the affixes. For
    // example, a full width of 200 against a preferred 450 gives 200, and 900 gives 450. The max
    // below keeps the result at or above the minimum width.
    const int preferred = metrics.horizontalAdvance(m_prefix + m_suffix) + kPreferredWidth;
    return {std::max(minimumSizeHint().width(), std::min(full, preferred)), minimumSizeHint().height()};
}

void TPathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShown();
}

void TPathLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShown();
}

void TPathLabel::updateShown()
{
    // With no path, only the affixes show and there is nothing to elide, so there is no tooltip.
    if (m_path.isEmpty()) {
        setText(m_prefix + m_suffix);
        setToolTip(QString());
        return;
    }
    const QFontMetrics metrics(font());
    // The room is clamped at 0, so a label narrower than its affixes never passes a negative
    // width.
    const int room =
        std::max(0, contentsRect().width() - 2 * margin() - metrics.horizontalAdvance(m_prefix + m_suffix));
    const QString shown = metrics.elidedText(m_path, Qt::ElideMiddle, room);
    setText(m_prefix + shown + m_suffix);
    setToolTip(shown == m_path ? QString() : m_path);
}

void growToContentHeight(QWidget *window)
{
    QLayout *layout = window->layout();
    if (!layout)
        return;
    // The layout is activated so its geometry is current before it is asked for a height; a layout
    // whose height does not depend on width has nothing to grow.
    layout->activate();
    if (!layout->hasHeightForWidth())
        return;
    const int needed = layout->totalHeightForWidth(window->width());
    // The window only grows here and never shrinks.
    if (needed > window->height())
        window->resize(window->width(), needed);
}

} // namespace sv::engine::forms
