#pragma once

#include "console/forms/StartForm.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QStackedWidget;
class QTimer;

namespace sv::shared {
class TStxPngButton;
}

namespace sv::console {
class ConsoleLauncher;
}

namespace sv::console::forms {

class TConfigForm;
class TPlanifyForm;
class TReportForm;
class TSaveRestore;

// The console's frame, "Sarvio - Gestionnaire de copies": the left bar of views, the views
// themselves (one visible at a time), the three-panel status bar, the files dropped on it, the
// idle step, and what is kept when it closes.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Message 1201's first parameter.
    static constexpr int kMsgRebuildCopies = 10;
    static constexpr int kMsgToFront = 11;
    // Its second parameter with kMsgToFront: the reports handed over in SwapRptZone.
    static constexpr int kMsgShowReports = 14;

    // How often the idle step looks for work to do.
    static constexpr int kIdleMs = 200;

    // `step` is told each loading step before the window it names is made (the splash shows it).
    explicit TMainForm(ConsoleLauncher &launcher, const std::function<void(const QString &)> &step = {},
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    // The process id goes to MainWinHandle now, and 0 when the window closes (only while it is
    // still this process's: a later console may have written its own).
    void publishHandle();

    // Message 1201.
    void handleMessage(int wParam, int lParam);

    // The dropped files and folders (the reversible name form): links for jobs, groups and
    // reports, a new job for folders, a warning for the rest.
    void handleDroppedPaths(const QStringList &paths);
    // The paths of a text/uri-list (local files only), byte for byte.
    static QStringList pathsFromUriList(const QByteArray &uriList);

    // One pass of the idle step.
    void idleWork();

    QAction *acSave() const { return m_acSave; }
    QAction *acRestore() const { return m_acRestore; }
    QAction *acReports() const { return m_acReports; }
    QAction *acPlanify() const { return m_acPlanify; }
    QAction *acConfig() const { return m_acConfig; }
    QAction *acQuit() const { return m_acQuit; }
    QList<shared::TStxPngButton *> barButtons() const { return m_barButtons; }

    TSaveRestore *copiesView() const { return m_copies; }
    TReportForm *reportsView() const { return m_reports; }
    TConfigForm *configView() const { return m_config; }
    TPlanifyForm *planningView() const { return m_planning; }
    QWidget *currentView() const;
    TStartForm *startForm() const { return m_startForm; }
    void showStartForm();

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString &text);

    // The texts of the frame.
    static QString caption();
    static QString droppedFilesWarning();
    static QString notAvailableText();

Q_SIGNALS:
    // The window has closed and kept what it keeps: the program may end.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QAction *makeViewAction(const QString &name, const QString &text, const QString &hint,
                            const QKeySequence &key);
    QWidget *makeLeftBar();
    void showView(QWidget *view);
    // Algorithm of every view action: refused while a list is rebuilt, else the one view shown.
    bool beginViewSwitch();
    void finishViewSwitch(QAction *checked);
    void onSave();
    void onRestore();
    void onReports();
    void onPlanify();
    void onConfig();
    void bringToFront();
    void rebuildCopies();
    void keepOnClose();

    ConsoleLauncher &m_launcher;
    QAction *m_acSave = nullptr;
    QAction *m_acRestore = nullptr;
    QAction *m_acReports = nullptr;
    QAction *m_acPlanify = nullptr;
    QAction *m_acConfig = nullptr;
    QAction *m_acQuit = nullptr;
    QList<QAction *> m_viewActions;
    QList<shared::TStxPngButton *> m_barButtons;
    QStackedWidget *m_views = nullptr;
    TSaveRestore *m_copies = nullptr;
    TReportForm *m_reports = nullptr;
    TConfigForm *m_config = nullptr;
    TPlanifyForm *m_planning = nullptr;
    QPointer<TStartForm> m_startForm;
    QLabel *m_panels[3] = {nullptr, nullptr, nullptr};
    QTimer *m_idleTimer = nullptr;
    bool m_inIdle = false;
    bool m_shownOnce = false;
    bool m_closedOnce = false;
    bool m_publishesHandle = false;
};

} // namespace sv::console::forms
