#include "CryptProgressForm.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/forms/FormMessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

QString TCryptProgressForm::labelText(const QString &fileName, bool encrypt)
{
    return encrypt ? QStringLiteral("Veuillez patienter, cryptage de \"%1\" ...").arg(fileName)
                   : QStringLiteral("Veuillez patienter, décryptage de \"%1\" ...").arg(fileName);
}

TCryptProgressForm::TCryptProgressForm(const QString &fileName, bool encrypt, TCopyRun *run, QWidget *parent)
    : QDialog(parent), m_run(run)
{
    setObjectName(QStringLiteral("TCryptProgressForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    setModal(false);

    auto *label = new QLabel(labelText(fileName, encrypt), this);
    label->setObjectName(QStringLiteral("lblText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TCryptProgressForm::askCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

bool TCryptProgressForm::report(int percent)
{
    const int value = qBound(0, percent, 100);
    if (value > m_bar->value())
        m_bar->setValue(value);
    QCoreApplication::processEvents();
    return !(m_cancelled || (m_run && m_run->cancelRequested));
}

void TCryptProgressForm::askCancel()
{
    if (m_cancelled)
        return;
    if (showMessageBox(this, QStringLiteral("Sarvio 4"), kAbandonQuestion, MsgIcon::Question,
                       MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
}

void TCryptProgressForm::closeEvent(QCloseEvent *event)
{
    // The window goes away with the transformation; closing it by hand means cancelling.
    event->ignore();
    askCancel();
}

void TCryptProgressForm::reject()
{
    askCancel();
}

FormCryptProgress::FormCryptProgress(const QString &fileName, bool encrypt, TCopyRun *run, bool visible)
{
    if (!visible)
        return;
    m_form = new TCryptProgressForm(fileName, encrypt, run);
    m_form->show();
    m_form->raise();
    QCoreApplication::processEvents();
}

FormCryptProgress::~FormCryptProgress()
{
    delete m_form;
}

bool FormCryptProgress::report(int percent)
{
    if (!m_form || !m_form->isVisible())
        return true;
    return m_form->report(percent);
}

} // namespace sv::engine::forms
