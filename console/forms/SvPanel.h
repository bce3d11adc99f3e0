#pragma once

#include "console/CopiesListing.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QPoint>
#include <QString>

class QLabel;

namespace sv::console::forms {

// The colours of the two link lines of the panels, read from the settings once per listing.
struct PanelLinkStyle
{
    QColor folder;
    QColor folderHot;
    QColor action;
    QColor actionHot;
    bool underlineOnHover = false;

    static PanelLinkStyle fromSettings();
};

// One job or group file of the copies explorer. Panels are cheap until they are built: the
// explorer builds those that scroll into view, so a folder of thousands of jobs lists at once.
class TSvPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 89;
    static const QString kMimeType; // a panel dragged onto the folder tree

    TSvPanel(const QString &file, int flavour, const PanelLinkStyle &style, QWidget *parent = nullptr);
    ~TSvPanel() override;

    QString file() const;
    bool isBuilt() const;
    // Reads the file and makes the texts (once).
    void ensureBuilt();
    const PanelSummary &summary() const;

    // The texts as currently shown (after fitting), for the tests and the properties window.
    QString titleText() const;
    QString lastRunText() const; // empty when hidden
    QString descriptionText() const;
    QString folderLinksHtml() const;
    QString actionLinksHtml() const;

    // The relative last-run text; `now` is the current time when invalid.
    static QString lastRunCaption(const QString &storedLastRun, const QDateTime &now = QDateTime());

Q_SIGNALS:
    // The panel (or one of its texts) was pressed; the right button asks for the menu.
    void pressed(const QString &file, Qt::MouseButton button, const QPoint &globalPos);
    // Action link 1..5, folder link 0 (sources) or 1 (destination).
    void actionLinkActivated(const QString &file, int position);
    void folderLinkActivated(const QString &file, int which);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fitTexts();
    void renderLinks();
    void layoutChildren();
    bool handlePress(QMouseEvent *event);
    bool handleMove(QMouseEvent *event);
    void handleRelease();
    void onLinkActivated(const QString &href);
    void onLinkHovered(const QString &href);

    QString m_file;
    int m_flavour;
    PanelLinkStyle m_style;
    bool m_built = false;
    PanelSummary m_summary;
    QString m_lastRunCaption;
    QString m_hovered;
    QString m_fittedSources;
    QString m_fittedDestination;
    QString m_fittedGroupNames;
    QPoint m_pressPos;
    bool m_pressing = false;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_lastRun = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_folders = nullptr;
    QLabel *m_actions = nullptr;
};

} // namespace sv::console::forms
