#pragma once

#include "console/ReportIndex.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace sv::console::forms {

class TLoadingForm;
class TReportViewer;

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

    // The file and text dialogs the explorer asks, replaceable so that tests answer them. An
    // empty function stands for the real dialog.
    struct Dialogs
    {
        // Several report files to import; empty when cancelled.
        std::function<QStringList(const QString &title, const QString &filter)> openFiles;
        // One report file to link; empty when cancelled.
        std::function<QString(const QString &title, const QString &filter)> openFile;
        // Where to save the shown text; empty when cancelled.
        std::function<QString(const QString &title, const QString &filter)> saveFile;
        // A line of text; false when cancelled.
        std::function<bool(const QString &title, const QString &label, QString *text)> inputText;
    };
    static void setDialogs(const Dialogs &dialogs);

    // Where the column layout of the list is kept.
    static QString columnLayoutPath();

Q_SIGNALS:
    // A text for the main window's status bar panel (0, 1 or 2).
    void statusText(int panel, const QString &text);
    // "&Annuler" of the loading dialog ends the console.
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QAction *makeAction(const QString &name, const QString &text, const QString &hint);
    void loadColumnLayout();
    void saveColumnLayout() const;

    // The list.
    void addReportFile(const QString &path, int index, int count);
    void showSelectedRow();
    void clearShownRun();
    void loadBlockSlice();
    void finishBlock();
    QString selectedReportPath() const;
    const ReportRun *runOfItem(const QTreeWidgetItem *item) const;

    // Commands.
    void deleteSelectedReport();
    void saveShownText();
    void importCopies();
    void importLink();
    void showImportMenu();
    void showFiles();
    void newFolder();
    void changeFontSize(int delta);

    // The folder tree.
    void refreshFolderTree();
    QTreeWidgetItem *addFolderItem(QTreeWidgetItem *parent, const QString &path, const QString &name);
    void fillFolderItem(QTreeWidgetItem *item);
    void handleFolderRenamed(QTreeWidgetItem *item);
    void handleFolderClicked(QTreeWidgetItem *item);

    QTreeWidget *m_folders = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_successLabel = nullptr;
    QProgressBar *m_gauge = nullptr;
    TReportViewer *m_viewer = nullptr;
    TLoadingForm *m_loading = nullptr;
    QTimer *m_blockTimer = nullptr;

    QList<ReportRun> m_runs;
    std::unique_ptr<RunBlockReader> m_block;
    QString m_blockPath;

    QString m_currentFolder;
    bool m_invalidated = false;
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
    QString m_rebuildAgainFolder;
    // Set while the folder tree is changed by the program, not by an edit of the user.
    bool m_updatingFolders = false;
    int m_fontHeight = 8;
};

} // namespace sv::console::forms
