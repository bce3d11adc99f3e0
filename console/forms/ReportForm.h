#pragma once

#include <QString>
#include <QWidget>

namespace sv::console::forms {

// The reports explorer: the folder tree of the reports folder, the two-level list of report
// files and their runs, and the read-only viewer of one run.
class TReportForm : public QWidget
{
    Q_OBJECT

public:
    explicit TReportForm(QWidget *parent = nullptr);
    ~TReportForm() override;

    void invalidateView();
    bool isInvalidated() const;
    // Lists a folder (the reports folder when empty), or the console's pending report list
    // when its report-list mode is set; sets the console's busy mark meanwhile.
    void rebuildTree(const QString &folder = QString());
    QString currentFolder() const;

    // The viewer's font size, saved by the main window on close.
    int reportFontHeight() const;

Q_SIGNALS:
    // A text for the main window's status bar panel (0, 1 or 2).
    void statusText(int panel, const QString &text);
    // "&Annuler" of the loading dialog ends the console.
    void quitRequested();

private:
    QString m_currentFolder;
    bool m_invalidated = false;
    int m_fontHeight = 8;
};

} // namespace sv::console::forms
