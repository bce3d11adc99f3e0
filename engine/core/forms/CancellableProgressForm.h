#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sv::engine {
struct TCopyRun;
}

namespace sv::engine::forms {

class TPathLabel;

// What the engine's non-modal progress windows share: a text label, bars under it, a cancel button
// that asks the abandon question before it stops anything, the close box and Escape meaning that
// same button, and the answer every progress call gives ("go on" or "stop"). A window adds its own
// texts, bars and rule for moving them.
class TCancellableProgressForm : public QDialog
{
    Q_OBJECT
public:
    bool cancelConfirmed() const { return m_cancelled; }

public slots:
    // Asks once more until the user says yes; a yes is remembered and the button disabled.
    void askCancel();

protected:
    // Whom a confirmed cancel stops: the window's own operation only (its caller decides what the
    // run does), or the whole run (its cancellation is requested and a pause released).
    enum class CancelReach
    {
        Window,
        Run
    };

    TCancellableProgressForm(TCopyRun *run, CancelReach reach, const QString &cancelCaption,
                             const QString &questionCaption, QWidget *parent);

    // Plain text with word wrap, named "lblText", until the window says otherwise.
    QLabel *label() const { return m_label; }
    // Puts in the text label's place (and under its name) a one-line label for a text around a
    // path, which it shortens in the middle rather than cut at the window's edge.
    TPathLabel *usePathLabel();
    // A 0-100 bar under those already there, with `caption` on a line above it when not empty.
    QProgressBar *addBar(const QString &objectName, const QString &caption = QString());
    // The bar moves only to a multiple of 5 that differs from its position, so that a busy
    // operation does not repaint it for every small step.
    static void moveInStepsOfFive(QProgressBar *bar, int percent);
    // Lets pending events run, so that the window repaints and a click on its button lands, then
    // says whether the operation goes on: not once the cancel is confirmed or the run cancelled.
    bool goOnAfterEvents();

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    TCopyRun *m_run = nullptr;
    CancelReach m_reach = CancelReach::Run;
    QString m_questionCaption;
    bool m_cancelled = false;
    QLabel *m_label = nullptr;
    QPushButton *m_cancel = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace sv::engine::forms
