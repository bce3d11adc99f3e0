#include "ColumnLayout.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTreeView>
#include <algorithm>

namespace sv::engine::forms {

namespace {

// Lives as a child of the view's header: holds which columns the user sized
// and fits the others on the first show.
class ColumnFitter final : public QObject
{
public:
    ColumnFitter(QTreeView *view, const QList<int> &minimumWidths)
        : QObject(view->header()), m_view(view), m_minimumWidths(minimumWidths)
    {
        setObjectName(QStringLiteral("columnFitter"));
        QHeaderView *header = view->header();
        header->setStretchLastSection(true);
        header->setSectionResizeMode(QHeaderView::Interactive);
        connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
            // Only a drag of the user's counts; our own fits and the stretch
            // of the last column do not.
            if (!m_fitting && m_view->header()->visualIndex(logical) != lastVisual())
                m_userSized.insert(logical);
        });
        view->installEventFilter(this);
    }

    void fit()
    {
        QHeaderView *header = m_view->header();
        const int count = header->count();
        if (count < 2)
            return;
        const int last = header->logicalIndex(lastVisual());
        m_fitting = true;

        // What each column would like: its title, its content, the floor it
        // was given.
        QList<int> wanted(count, 0);
        QList<int> floor(count, 0);
        int fixed = 0;
        for (int i = 0; i < count; ++i) {
            if (i == last || header->isSectionHidden(i))
                continue;
            if (m_userSized.contains(i)) {
                fixed += header->sectionSize(i);
                continue;
            }
            floor[i] = std::max(header->sectionSizeHint(i), m_minimumWidths.value(i, 0));
            // The view looks at a bounded number of rows, so this stays cheap
            // on a very long list.
            wanted[i] =
                std::max(floor[i], static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(i));
        }

        // Leave the last column room for its content up to an equal share of
        // the width (never less than its title), so that a long first column
        // does not squeeze a description to a few letters; past that, the
        // wide columns give back in proportion to what they take over their
        // floor.
        int visible = 0;
        for (int i = 0; i < count; ++i) {
            if (!header->isSectionHidden(i) && !m_userSized.contains(i))
                ++visible;
        }
        const int available = m_view->viewport()->width() - fixed;
        const int lastTitle = header->sectionSizeHint(last);
        const int lastWanted =
            std::max(lastTitle, static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(last));
        const int share = available / std::max(visible, 1);
        const int room = available - std::min(lastWanted, std::max(lastTitle, share));
        int total = 0;
        int excess = 0;
        for (int i = 0; i < count; ++i) {
            total += wanted.at(i);
            excess += wanted.at(i) - floor.at(i);
        }
        if (total > room && excess > 0) {
            const int over = std::min(total - room, excess);
            for (int i = 0; i < count; ++i) {
                const int extra = wanted.at(i) - floor.at(i);
                // Rounded up, so that the shares add up to at least what is over.
                wanted[i] -= static_cast<int>((static_cast<qint64>(over) * extra + excess - 1) / excess);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (i != last && !header->isSectionHidden(i) && !m_userSized.contains(i))
                header->resizeSection(i, wanted.at(i));
        }
        m_fitting = false;
    }

    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int lastVisual() const
    {
        QHeaderView *header = m_view->header();
        for (int v = header->count() - 1; v >= 0; --v) {
            if (!header->isSectionHidden(header->logicalIndex(v)))
                return v;
        }
        return -1;
    }

    QTreeView *m_view;
    QList<int> m_minimumWidths;
    QSet<int> m_userSized;
    bool m_fitting = false;
    bool m_shown = false;
};

ColumnFitter *fitterOf(QTreeView *view)
{
    return view->header()->findChild<ColumnFitter *>(QStringLiteral("columnFitter"),
                                                     Qt::FindDirectChildrenOnly);
}

} // namespace

void applyColumnRule(QTreeView *view, const QList<int> &minimumWidths)
{
    if (!fitterOf(view))
        new ColumnFitter(view, minimumWidths);
}

void refitColumns(QTreeView *view)
{
    ColumnFitter *fitter = fitterOf(view);
    if (fitter && fitter->shown())
        fitter->fit();
}

} // namespace sv::engine::forms
