/*
 * Base for the engine's non-modal progress dialogs. A subclass fills the label, adds bars and
 * calls goOnAfterEvents from its work loop. The button, the close box and Escape (through reject)
 * all lead to askCancel, which confirms with a Yes/No message box. A confirmed cancel sets
 * m_cancelled and disables the button. With Run reach it also sets the run's cancel flag and
 * clears its pause flag.
 */
#include "CancellableProgressForm.h"

#include "FormMessageBox.h"
#include "PathLabel.h"
#include "engine/core/DuvarelRec.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TCancellableProgressForm::TCancellableProgressForm(TCopyRun *run, CancelReach reach,
                                                   const QString &cancelCaption,
                                                   const QString &questionCaption, QWidget *parent)
    : QDialog(parent), m_run(run), m_reach(reach), m_questionCaption(questionCaption)
{
    setModal(false);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);

    m_cancel = new QPushButton(cancelCaption, this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TCancellableProgressForm::askCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_label);
    m_layout->addLayout(buttons);
    setMinimumWidth(380);
}

TPathLabel *TCancellableProgressForm::usePathLabel()
{
    // Once replaced, later calls return the same path label without touching the layout again.
    if (auto *path = qobject_cast<TPathLabel *>(m_label))
        return path;
    auto *path = new TPathLabel(this);
    path->setObjectName(m_label->objectName());
    // The layout hands back the old label's item, which is ours to free.
    delete m_layout->replaceWidget(m_label, path);
    // The old label is deleted only after the layout has let go of it.
    delete m_label;
    m_label = path;
    return path;
}

QProgressBar *TCancellableProgressForm::addBar(const QString &objectName, const QString &caption)
{
    // Bars and their captions go between the text and the button row, in the order they are added.
    if (!caption.isEmpty())
        m_layout->insertWidget(m_layout->count() - 1, new QLabel(caption, this));
    auto *bar = new QProgressBar(this);
    bar->setObjectName(objectName);
    bar->setRange(0, 100);
    bar->setValue(0);
    m_layout->insertWidget(m_layout->count() - 1, bar);
    return bar;
}

void TCancellableProgressForm::moveInStepsOfFive(QProgressBar *bar, int percent)
{
    // Example: from 40, a percent of 43 leaves the bar alone and 45 moves it. A percent of 105
    // passes the test and is clamped to 100.
    if (percent % 5 == 0 && percent != bar->value())
        bar->setValue(qBound(0, percent, 100));
}

bool TCancellableProgressForm::goOnAfterEvents()
{
    QCoreApplication::processEvents();
    // A cancel requested on the run by anyone stops the loop whatever the reach. With no run, only
    // this window's confirmed cancel counts.
    return !(m_cancelled || (m_run && m_run->cancelRequested));
}

void TCancellableProgressForm::askCancel()
{
    if (m_cancelled)
        return;
    // Any answer but Yes changes nothing, so the button can be pressed again.
    if (showMessageBox(this, m_questionCaption, kAbandonQuestion, MsgIcon::Question, MsgButtons::YesNo) !=
        MsgAnswer::Yes)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    // With Window reach only m_cancelled is set; the caller reads cancelConfirmed and decides.
    if (m_reach == CancelReach::Run && m_run) {
        m_run->cancelRequested = true;
        m_run->pauseRequested = false;
    }
}

void TCancellableProgressForm::closeEvent(QCloseEvent *event)
{
    // The window goes away with its operation; closing it by hand means cancelling.
    event->ignore();
    // The event is ignored, so the window stays open even after a confirmed cancel; its owner ends
    // it.
    askCancel();
}

void TCancellableProgressForm::reject()
{
    // Escape ends up here, and overriding it keeps QDialog from hiding the window.
    askCancel();
}

} // namespace sv::engine::forms
