#pragma once

#include "engine/core/EngineUi.h"

#include <QPointer>
#include <memory>

class QWidget;

namespace sv::engine::forms {

class TMainCopyForm;
class TWaitForm;
class TDiffForm;

// The copy window of a run with a screen: the counters live here for the whole process, the
// form only between showWindow() and closeWindow().
class FormCopyWindow final : public CopyWindow
{
public:
    // The window is shown only while `owner` shows copy windows.
    explicit FormCopyWindow(const EngineUi &owner);
    ~FormCopyWindow() override;

    void showWindow(TCopyRun *run) override;
    void closeWindow() override;
    bool isShown() const override;
    void setArchiveLayout(const QString &archiveName) override;
    void perFileDisplay(const QString &text, qint64 size) override;
    void setFilePercent(int percent) override;
    void archiveProgress(int percent) override;
    void addWarning(const QString &text) override;
    void showFileIcon(const QString &path) override;
    void refresh() override;
    void fileCopied(qint64 bytes) override;
    void setButtonsEnabled(bool enabled) override;

    // The form while the window is up (tests drive it), else null.
    TMainCopyForm *form() const { return m_form.get(); }

private:
    const EngineUi &m_owner;
    std::unique_ptr<TMainCopyForm> m_form;
};

// The analysis window of an archive operation.
class FormAnalysisWindow final : public AnalysisWindow
{
public:
    FormAnalysisWindow(const QString &name, TCopyRun *run);
    ~FormAnalysisWindow() override;
    bool progress(int percent) override;
    TDiffForm *form() const { return m_form.get(); }

private:
    std::unique_ptr<TDiffForm> m_form;
};

// The engine's windows on a screen. Install it with EngineUi::setInstance() once the
// QApplication exists; message boxes go through FormMessageBox (answerable in tests).
class WidgetEngineUi final : public EngineUi
{
public:
    WidgetEngineUi();
    ~WidgetEngineUi() override;

    bool canAskUser() const override { return true; }
    void excludeListWindow() override;

    int errorPrompt(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options) override;
    bool startMessage(const TMessageOpt &message) override;
    CopyWindow &copyWindow() override;
    void showWait(WaitKind kind) override;
    void hideWait() override;
    CancelChoices cancelWindow(const TDuvarelRec &record) override;
    void reportWindow(const QStringList &lines, bool autoValidate) override;
    QString chooseFolder(const QString &title, const QString &start) override;
    std::unique_ptr<AnalysisWindow> analysisWindow(const QString &name, TCopyRun *run) override;

    MsgAnswer messageBox(const QString &caption, const QString &text, MsgIcon icon,
                         MsgButtons buttons) override;
    void endWindow(const EndWindowCall &call) override;
    QString chooseRestoreFile(const QStringList &names) override;
    QString openFileDialog(const QString &title, const QString &filter,
                           const QString &defaultSuffix) override;

    // The wait window while it is up, else null.
    TWaitForm *waitForm() const { return m_wait.get(); }

private:
    // Modal windows sit above the copy window when it is up.
    QWidget *parentWindow() const;

    FormCopyWindow m_copyWindow;
    std::unique_ptr<TWaitForm> m_wait;
};

} // namespace sv::engine::forms
