#include "DiscStartForm.h"

#include "engine/storage/burner/StxCDBurner.h"
#include "shared/widgets/StxWizard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace sv::discstart {

namespace {

void toStandardError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

TDiscStartForm::TDiscStartForm(const DiscStartOptions &options, QWidget *parent)
    : QDialog(parent), m_options(options), m_burner(new burner::TStxCDBurner(this))
{
    setObjectName(QStringLiteral("TDiscStartForm"));
    setWindowTitle(QStringLiteral("Sarvio"));

    // The band spans the window edge to edge; the controls keep the usual
    // margins below it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        sv::shared::makeDialogHeader(this, QStringLiteral("Gravure de la sauvegarde"),
                                     QStringLiteral("Vérifiez le nom du disque, puis lancez la gravure.")));
    auto *layout = new QVBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    outer->addLayout(layout, 1);
    auto *wait = new QLabel(QStringLiteral("Veuillez patienter durant la gravure de votre sauvegarde...\n"
                                           "(Vous pourrez fermer la fenêtre une fois l'opération terminée)."),
                            this);
    wait->setObjectName(QStringLiteral("lblWait"));
    layout->addWidget(wait);

    auto *form = new QFormLayout;
    m_title = new QLineEdit(options.title, this);
    m_title->setObjectName(QStringLiteral("edtTitle"));
    form->addRow(QStringLiteral("Nom de CD : "), m_title);
    auto *device = new QLabel(m_burner->equipped() ? m_burner->burnerDrive() : m_burner->lastError(), this);
    device->setObjectName(QStringLiteral("lblDevice"));
    // The drive's name or the reason there is none: either may be long.
    device->setWordWrap(true);
    form->addRow(QStringLiteral("Graveur : "), device);
    layout->addLayout(form);

    m_closeWhenDone = new QCheckBox(QStringLiteral("Fermer la fenêtre une fois la gravure terminée"), this);
    m_closeWhenDone->setObjectName(QStringLiteral("cbCloseWhenDone"));
    m_closeWhenDone->setChecked(true);
    layout->addWidget(m_closeWhenDone);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_burn = new QPushButton(QStringLiteral("Graver"), this);
    m_burn->setObjectName(QStringLiteral("btnBurn"));
    m_burn->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Fermer"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(m_burn);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_burn, &QPushButton::clicked, this, &TDiscStartForm::startBurn);
    connect(m_close, &QPushButton::clicked, this, &TDiscStartForm::close);
    connect(m_burner, &burner::TStxCDBurner::burnDone, this, &TDiscStartForm::handleBurnDone);
}

TDiscStartForm::~TDiscStartForm() = default;

void TDiscStartForm::begin(int startDelayMs)
{
    if (!m_burner->equipped()) {
        // Nothing to write with: the staged backup stays where it is, even with -delete.
        toStandardError(m_burner->lastError());
        end(ExitNoBurner);
        return;
    }
    show();
    if (m_options.start)
        QTimer::singleShot(startDelayMs, this, &TDiscStartForm::startBurn);
}

void TDiscStartForm::startBurn()
{
    if (m_ended || m_burner->isWriting())
        return;
    m_burn->setEnabled(false);
    m_close->setEnabled(false);
    m_title->setEnabled(false);
    m_status->setText(QStringLiteral("Gravure en cours..."));
    m_burner->startBurn(m_title->text());
}

void TDiscStartForm::handleBurnDone(int result)
{
    m_close->setEnabled(true);
    if (result == 0) {
        if (m_options.deleteAfter) {
            // Errors of the deletion are not shown in the window: the disc is written. The log
            // keeps them, since the next disc would carry the files that stayed.
            QString error;
            if (!m_burner->clearStagingArea(&error))
                toStandardError(error);
        }
        m_status->setText(QStringLiteral("Gravure terminée."));
        if (m_closeWhenDone->isChecked())
            end(ExitDone);
        return;
    }
    // The writing failed: the staged files are the only copy of this backup, so they stay.
    const QString error = m_burner->lastError();
    toStandardError(error);
    m_exitCode = ExitFailed;
    m_status->setText(error);
    m_burn->setEnabled(true);
    m_title->setEnabled(true);
    if (m_closeWhenDone->isChecked())
        end(ExitFailed);
}

void TDiscStartForm::end(int code)
{
    if (m_ended)
        return;
    m_ended = true;
    m_exitCode = code;
    hide();
    emit finishedWith(code);
}

void TDiscStartForm::closeEvent(QCloseEvent *event)
{
    // Closing in the middle of a writing would spoil the disc.
    if (m_burner->isWriting() && !m_ended) {
        event->ignore();
        return;
    }
    event->accept();
    end(m_exitCode);
}

void TDiscStartForm::reject()
{
    close();
}

} // namespace sv::discstart
