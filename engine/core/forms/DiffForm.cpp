#include "DiffForm.h"

#include "FormMessageBox.h"
#include "engine/core/DuvarelRec.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TDiffForm::TDiffForm(const QString &name, TCopyRun *run, QWidget *parent) : QDialog(parent), m_run(run)
{
    setObjectName(QStringLiteral("TDiffForm"));
    setWindowTitle(QStringLiteral("Analyse..."));
    setModal(false);

    auto *label =
        new QLabel(QStringLiteral("Veuillez patienter pendant l'analyse de : \n\"%1\"").arg(name), this);
    label->setObjectName(QStringLiteral("lblText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TDiffForm::askCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

bool TDiffForm::progress(int percent)
{
    if (percent % 5 == 0 && percent != m_bar->value())
        m_bar->setValue(qBound(0, percent, 100));
    QCoreApplication::processEvents();
    return !(m_cancelled || (m_run && m_run->cancelRequested));
}

void TDiffForm::askCancel()
{
    if (m_cancelled)
        return;
    if (showMessageBox(this, QStringLiteral("Sarvio"), kAbandonQuestion, MsgIcon::Question,
                       MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    if (m_run) {
        m_run->cancelRequested = true;
        m_run->pauseRequested = false;
    }
}

void TDiffForm::closeEvent(QCloseEvent *event)
{
    // The window goes away with the archive operation; closing it by hand means cancelling.
    event->ignore();
    askCancel();
}

void TDiffForm::reject()
{
    askCancel();
}

} // namespace sv::engine::forms
