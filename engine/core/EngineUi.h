#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace sv::engine {

struct TCopyRun;
struct TDuvarelRec;
struct TErrorOptions;
struct TMessageOpt;

// What a wait window says the engine is busy with.
enum class WaitKind : int
{
    MailReport = 0,
    ProgramBefore = 1,
    Fixed = 2,
    DeletingFiles = 3,
    NetConnect = 4,
    NetDisconnect = 5,
    ObsoleteFiles = 6,
    LoadRestoreFiles = 7,
    RestoreInit = 8,
    RestoreCopy = 9,
    RunStart = 10,
    Registry = 11,
    Preferences = 12,
};

// Per-file copy state: what the error prompt shows about a file that could not be copied.
struct TCopyFileProc
{
    bool error = false;
    int errorCode = 0;    // a system error code, or -1 for an error that is not one
    bool skipped = false; // interrupted by a cancellation
    QString source;
    QString target;
    QString progress;
    QString sizeText;
    QString message;
    qint64 size = 0;
};

// The copy window as the copy engine sees it. The base class shows nothing and only keeps the
// byte total and file count, which is what a run without a window needs.
class CopyWindow
{
public:
    virtual ~CopyWindow() = default;

    // `run` holds the pause and cancel flags that the window's buttons set.
    virtual void showWindow(TCopyRun *run) { m_run = run; }
    virtual void closeWindow() {}
    virtual bool isShown() const { return false; }
    // Archive layout: files are added to the named archive instead of copied one by one.
    virtual void setArchiveLayout(const QString &archiveName) { (void)archiveName; }
    virtual void perFileDisplay(const QString &text, qint64 size) { (void)text, (void)size; }
    virtual void setFilePercent(int percent) { (void)percent; }
    virtual void archiveProgress(int percent) { (void)percent; }
    virtual void addWarning(const QString &text) { (void)text; }
    virtual void showFileIcon(const QString &path) { (void)path; }
    // Pushes the latest texts to the screen, at most every 800 ms; cheap to call often.
    virtual void refresh() {}
    // A file was copied: adds its size to the byte total and counts it.
    virtual void fileCopied(qint64 bytes)
    {
        m_byteTotal += static_cast<double>(bytes);
        ++m_fileCount;
    }
    double byteTotal() const { return m_byteTotal; }
    int fileCount() const { return m_fileCount; }
    void setByteTotal(double bytes) { m_byteTotal = bytes; }
    void setFileCount(int count) { m_fileCount = count; }
    // The pause and cancel buttons are disabled while another window (the archive's save window)
    // handles the cancellation.
    virtual void setButtonsEnabled(bool enabled) { (void)enabled; }

protected:
    TCopyRun *m_run = nullptr;
    double m_byteTotal = 0;
    int m_fileCount = 0;
};

// What the cancellation window returns after an interrupted copy: one flag per box; CancelOptions.h tells
// which boxes a job offers and applies the choices.
struct CancelChoices
{
    bool deleteArchive = false;
    bool noRestoreInfo = false;
    bool noRegistry = false;
    bool noVersionStamp = false;
    bool noBurn = false;
    bool noProgramAfter = false;
    bool noNetUnmount = false;
    bool noReport = false;
    bool noChangeState = false;
};

// The analysis window of an archive operation: a progress bar and a cancel button. The base class
// shows nothing and only passes on the run's cancellation.
class AnalysisWindow
{
public:
    explicit AnalysisWindow(TCopyRun *run = nullptr) : m_run(run) {}
    virtual ~AnalysisWindow() = default;
    // Per-entry percentage of the archive operation; false when the operation must stop (its
    // Cancel was confirmed or the run's cancellation was requested).
    virtual bool progress(int percent);

protected:
    TCopyRun *m_run = nullptr;
};

enum class MsgIcon
{
    Error,
    Warning,
    Information,
    Question
};
enum class MsgButtons
{
    Ok,
    YesNo,
    OkCancel,
    // Yes and No where Yes destroys something: No is the default, so that Enter never deletes.
    YesNoDefaultNo
};
enum class MsgAnswer
{
    Ok,
    Cancel,
    Yes,
    No
};

// What the end window shows for one run.
struct EndWindowCall
{
    bool success = false;
    QString text;
    bool autoClose = false;
    QDateTime start;
    bool copyFinished = false; // show the duration from `start`
    QString details;           // shown by "Détails" on an error
};

// The windows the engine needs, behind one small interface so the engine runs and is tested
// without a screen. The Qt windows implement it in forms/; ConsoleEngineUi answers by itself and
// writes what a window would have shown to standard error.
class EngineUi
{
public:
    virtual ~EngineUi() = default;

    // True when a person can answer the windows; false in unattended runs (no display, the
    // `unattended` switch), where every window answers by itself.
    virtual bool canAskUser() const { return false; }

    // Error prompt for a file that could not be copied: returns DialogAbort (3), DialogRetry (4)
    // or DialogIgnore (5). The base form takes the job's default action.
    virtual int errorPrompt(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options);
    // Start message: true for yes. The base form answers with the automatic choice when the job
    // has one, otherwise no.
    virtual bool startMessage(const TMessageOpt &message);
    // The copy window of the current run; the base form returns a window that shows nothing.
    virtual CopyWindow &copyWindow();
    virtual void showWait(WaitKind kind) { (void)kind; }
    virtual void hideWait() {}
    // The cancellation window after an interrupted copy; the base form validates the boxes as
    // the window's countdown would.
    virtual CancelChoices cancelWindow(const TDuvarelRec &record);
    // The report window with the run's report lines.
    virtual void reportWindow(const QStringList &lines, bool autoValidate)
    {
        (void)lines, (void)autoValidate;
    }
    // A folder chooser; empty when cancelled.
    virtual QString chooseFolder(const QString &title, const QString &start);
    // The editor of the automatic exclusion list ("Fichiers système exclus"), modal.
    virtual void excludeListWindow();
    // The about window: the program's name, version and purpose. Modal unless `modal` is false.
    virtual void aboutWindow(bool modal = true);
    static QString aboutText();
    // The analysis window for the named archive, shown until the object is released; a confirmed
    // Cancel also requests the cancellation of `run` (which may be null).
    virtual std::unique_ptr<AnalysisWindow> analysisWindow(const QString &name, TCopyRun *run);

    // The windows of the current run (MiscOpt/VsHide hides them): the copy window, the wait
    // window and the end window are not shown when their flag is off. Errors and questions are
    // always shown. Every flag is on until a run sets them.
    void setDisplayFlags(bool copyWindow, bool waitWindow, bool endWindow)
    {
        m_showCopyWindow = copyWindow;
        m_showWaitWindow = waitWindow;
        m_showEndWindow = endWindow;
    }
    bool showsCopyWindow() const { return m_showCopyWindow; }
    bool showsWaitWindow() const { return m_showWaitWindow; }
    bool showsEndWindow() const { return m_showEndWindow; }

    virtual MsgAnswer messageBox(const QString &caption, const QString &text, MsgIcon icon,
                                 MsgButtons buttons) = 0;
    virtual void endWindow(const EndWindowCall &call) = 0;
    // The restore-on-start window: returns the chosen name, empty when cancelled.
    virtual QString chooseRestoreFile(const QStringList &names) = 0;
    // An open-file dialog that requires an existing file; empty when cancelled.
    virtual QString openFileDialog(const QString &title, const QString &filter,
                                   const QString &defaultSuffix) = 0;

    // Convenience forms of the boxes the engine shows most.
    void errorBox(const QString &text);
    void endWindowError(const QString &text);

    static EngineUi &instance();
    // The engine does not own the object; pass nullptr to return to the console form.
    static void setInstance(EngineUi *ui);

private:
    bool m_showCopyWindow = true;
    bool m_showWaitWindow = true;
    bool m_showEndWindow = true;
};

// Shows a wait window for as long as it lives, when `show` allows it.
class ScopedWaitWindow
{
public:
    ScopedWaitWindow(EngineUi &ui, bool show, WaitKind kind) : m_ui(ui), m_shown(show)
    {
        if (m_shown)
            m_ui.showWait(kind);
    }
    ~ScopedWaitWindow()
    {
        if (m_shown)
            m_ui.hideWait();
    }
    ScopedWaitWindow(const ScopedWaitWindow &) = delete;
    ScopedWaitWindow &operator=(const ScopedWaitWindow &) = delete;

private:
    EngineUi &m_ui;
    bool m_shown;
};

// Answers every question with its safe default and writes each text to standard error as one
// line: the caption, then the text with its line breaks turned into spaces.
class ConsoleEngineUi : public EngineUi
{
public:
    MsgAnswer messageBox(const QString &caption, const QString &text, MsgIcon icon,
                         MsgButtons buttons) override;
    void endWindow(const EndWindowCall &call) override;
    QString chooseRestoreFile(const QStringList &names) override;
    QString openFileDialog(const QString &title, const QString &filter,
                           const QString &defaultSuffix) override;
    int errorPrompt(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options) override;
    bool startMessage(const TMessageOpt &message) override;
    CancelChoices cancelWindow(const TDuvarelRec &record) override;
    void reportWindow(const QStringList &lines, bool autoValidate) override;
    QString chooseFolder(const QString &title, const QString &start) override;

    static QString oneLine(const QString &caption, const QString &text);
};

} // namespace sv::engine
