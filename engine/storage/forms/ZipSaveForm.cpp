#include "ZipSaveForm.h"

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

TZipSaveForm::TZipSaveForm(TCopyRun *run, QWidget *parent) : QDialog(parent), m_run(run)
{
    setObjectName(QStringLiteral("TZipSaveForm"));
    setWindowTitle(QStringLiteral("Sarvio [Compression]"));
    setModal(false);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblInfo"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setWordWrap(true);

    m_fileBar = new QProgressBar(this);
    m_fileBar->setObjectName(QStringLiteral("pbFile"));
    m_fileBar->setRange(0, 100);
    m_fileBar->setValue(0);
    m_archiveBar = new QProgressBar(this);
    m_archiveBar->setObjectName(QStringLiteral("pbArchive"));
    m_archiveBar->setRange(0, 100);
    m_archiveBar->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TZipSaveForm::askCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(new QLabel(QStringLiteral("Fichier en cours :"), this));
    layout->addWidget(m_fileBar);
    layout->addWidget(new QLabel(QStringLiteral("Archive :"), this));
    layout->addWidget(m_archiveBar);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TZipSaveForm::setLabel(const QString &richText)
{
    m_label->setText(richText);
    QCoreApplication::processEvents();
}

bool TZipSaveForm::goOn() const
{
    return !(m_cancelled || (m_run && m_run->cancelRequested));
}

bool TZipSaveForm::fileProgress(int percent)
{
    if (percent % 5 == 0 && percent != m_fileBar->value())
        m_fileBar->setValue(qBound(0, percent, 100));
    QCoreApplication::processEvents();
    return goOn();
}

bool TZipSaveForm::archiveProgress(int percent)
{
    if (percent % 5 == 0 && percent != m_archiveBar->value())
        m_archiveBar->setValue(qBound(0, percent, 100));
    QCoreApplication::processEvents();
    return goOn();
}

void TZipSaveForm::askCancel()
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

void TZipSaveForm::closeEvent(QCloseEvent *event)
{
    // The window goes away with the save; closing it by hand means cancelling.
    event->ignore();
    askCancel();
}

void TZipSaveForm::reject()
{
    askCancel();
}

FormZipSaveWindow::FormZipSaveWindow(TCopyRun *run)
    : ZipSaveWindow(run), m_form(std::make_unique<TZipSaveForm>(run))
{}

FormZipSaveWindow::~FormZipSaveWindow() = default;

void FormZipSaveWindow::setLabel(const QString &richText)
{
    m_form->setLabel(richText);
}

void FormZipSaveWindow::showWindow()
{
    m_form->show();
    QCoreApplication::processEvents();
}

bool FormZipSaveWindow::fileProgress(int percent)
{
    return m_form->fileProgress(percent);
}

bool FormZipSaveWindow::archiveProgress(int percent)
{
    return m_form->archiveProgress(percent);
}

void installZipSaveForm()
{
    ZipSaveWindow::setFactory([](TCopyRun *run) -> std::unique_ptr<ZipSaveWindow> {
        return std::make_unique<FormZipSaveWindow>(run);
    });
}

} // namespace sv::engine::forms
