#pragma once

#include "engine/core/TraceConsole.h"

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QTextCharFormat>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace sv::engine::forms {

// The trace window of a run (caption "Sarvio"): a read-only log pane on a dark background where
// each line takes the colour of its kind, a button to save the trace as a text file and one to
// close the window. It is not modal: the run goes on while it shows, and it stays open after the
// run so that the trace can be read and saved.
class TTraceForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TTraceForm(QWidget *parent = nullptr);

    void appendLine(const QString &text, TraceKind kind);
    // Writes the trace as UTF-8 text through a temporary file renamed over `path`: an existing
    // file is replaced only by a complete trace. False with `error` set when it could not be.
    [[nodiscard]] bool saveTo(const QString &path, QString *error = nullptr) const;

    // The colour of a kind: 0 phase, 1 entering a folder, 2 finished, 3 error, 4 file copied.
    static QColor colourOf(TraceKind kind);
    static QColor background();

    QPlainTextEdit *log() const { return m_log; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }

    // Asks where to save; the default is the save dialog. Tests answer it themselves.
    std::function<QString(QWidget *parent)> askSavePath;

private:
    void onSave();

    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
    QTextCharFormat m_formats[kTraceKindCount];
    QElapsedTimer m_sinceEvents;
};

// Makes every run's trace a window (TTraceForm) from now on.
void installTraceWindows();
// Lets the trace windows still open be read: returns once the person has closed them all.
void waitForTraceWindows();

} // namespace sv::engine::forms
