#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sv::engine {

struct TCopyRun;
struct TDuvarelRec;
struct TErrorOptions;
struct TMessageOpt;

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

protected:
    TCopyRun *m_run = nullptr;
    double m_byteTotal = 0;
    int m_fileCount = 0;
};

// What the cancellation window returns after an interrupted copy.
struct CancelChoices
{
    bool deleteArchive = false;
    bool noRestoreInfo = false;
    bool noRegistry = false;
    bool noVersionStamp = false;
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
    OkCancel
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

    // Error prompt for a file that could not be copied: returns DialogAbort (3), DialogRetry (4)
    // or DialogIgnore (5). The base form takes the job's default action.
    virtual int errorPrompt(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options);
    // Start message: true for yes. The base form answers with the automatic choice when the job
    // has one, otherwise no.
    virtual bool startMessage(const TMessageOpt &message);
    // The copy window of the current run; the base form returns a window that shows nothing.
    virtual CopyWindow &copyWindow();
    virtual void showWait(int kind) { (void)kind; }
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

    static QString oneLine(const QString &caption, const QString &text);
};

} // namespace sv::engine
