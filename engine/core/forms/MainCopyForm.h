#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace sv::engine {
struct TCopyRun;
}

namespace sv::engine::forms {

class TPathLabel;

// The copy window: progress of the run, its warnings, and the pause and cancel buttons that set
// the run's flags. The copy engine pushes texts at every file; they reach the screen only when
// refresh() finds that 800 ms have gone by, so a run of many small files costs no drawing.
class TMainCopyForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TMainCopyForm(QWidget *parent = nullptr);
    ~TMainCopyForm() override;

    // Prepares the window for a run and shows it.
    void start(TCopyRun *run);
    // The window is going away with the run: no question.
    void closeByEngine();

    void setArchiveLayout(const QString &archiveName);
    void perFileDisplay(const QString &text, qint64 size);
    void setStatus(int fileCount, double byteTotal);
    void setFilePercent(int percent);
    void archiveProgress(int percent);
    void addWarning(const QString &text);
    void showFileIcon(const QString &path);
    void refresh();
    void setButtonsEnabled(bool enabled);

    bool isPaused() const { return m_paused; }
    QStringList warnings() const;

    static constexpr int kRefreshMs = 800;
    static constexpr int kIconMs = 5000;

public slots:
    void togglePause();
    // The question before abandoning; true when the user answered yes.
    bool askCancel();
    void copyWarnings();
    void cutWarnings();
    void clearWarnings();
    void showAbout();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void setPaused(bool paused);
    void pushToScreen();

    TCopyRun *m_run = nullptr;
    bool m_paused = false;
    bool m_engineClosing = false;
    bool m_firstFile = true;
    bool m_archiveLayout = false;
    bool m_autoShowWarn = true;
    QString m_titleBeforePause;
    qint64 m_lastRefresh = 0;
    qint64 m_lastIcon = 0;
    bool m_iconShown = false;

    // What the next refresh puts on the screen.
    QString m_source;
    QString m_target;
    QString m_sizeText;
    QString m_statusText;
    int m_percent = 0;

    QTabWidget *m_pages = nullptr;
    QLabel *m_searchPicture = nullptr;
    QLabel *m_analyse = nullptr;
    QLabel *m_filePicture = nullptr;
    TPathLabel *m_sourceLabel = nullptr;
    TPathLabel *m_targetLabel = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_archiveLabel = nullptr;
    QProgressBar *m_fileBar = nullptr;
    QTreeWidget *m_warnings = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace sv::engine::forms
