#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sv::engine {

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
