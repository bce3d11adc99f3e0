#include "StopForm.h"

#include "FormMessageBox.h"
#include "engine/core/Sounds.h"
#include "platform/Clock.h"
#include "shared/SharedProcs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace sv::engine::forms {

TStopForm::TStopForm(const EndWindowCall &call, QWidget *parent) : QDialog(parent), m_call(call)
{
    setObjectName(QStringLiteral("TStopForm"));
    setWindowTitle(QStringLiteral("Sarvio [Terminé]"));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgResult"));
    picture->setAlignment(Qt::AlignTop);
    picture->setPixmap(
        style()
            ->standardIcon(call.success ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical)
            .pixmap(48, 48));

    auto *header = new QLabel(call.success ? QStringLiteral("La copie est terminée.")
                                           : QStringLiteral("La copie n'a pu être effectuée correctement"),
                              this);
    header->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);

    QString shown = call.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A size stays in one piece when the line wraps: "987,65" and "Mo" on two
    // lines reads as two numbers.
    static const QRegularExpression sizeUnit(QStringLiteral("(\\d) (octets|Ko|Mo|Go)\\b"));
    shown.replace(sizeUnit, QStringLiteral("\\1\u00A0\\2"));
    auto *text = new QLabel(shown, this);
    text->setObjectName(QStringLiteral("lblText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);

    auto *details = new QLabel(QStringLiteral("<a href=\"details\">Détails</a>"), this);
    details->setObjectName(QStringLiteral("lblDetails"));
    details->setTextFormat(Qt::RichText);
    // A run cancelled by the user has nothing more to tell: no link that opens an empty box.
    details->setVisible(!call.success && !call.details.trimmed().isEmpty());
    connect(details, &QLabel::linkActivated, this, &TStopForm::showDetails);
    m_details = details;

    auto *duration = new QLabel(this);
    duration->setObjectName(QStringLiteral("lblDuration"));
    if (call.copyFinished)
        duration->setText(sv::shared::FormatDuration(call.start, Clock::now()));
    duration->setVisible(call.copyFinished);

    auto *pressKey = new QLabel(QStringLiteral("(Pressez une touche pour fermer cette fenêtre)"), this);
    pressKey->setObjectName(QStringLiteral("lblPressKey"));
    pressKey->setVisible(!call.autoClose);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(header, 1);
    headerRow->addWidget(details);
    texts->addLayout(headerRow);
    texts->addWidget(text);
    texts->addWidget(duration);
    texts->addStretch(1);
    texts->addWidget(pressKey, 0, Qt::AlignRight);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(texts, 1);

    setFixedWidth(kWidth);
    // Without a duration the window only needs its header, its text and the closing hint; a
    // text that wraps on more lines makes it taller rather than cut.
    const int designed = call.copyFinished ? 140 : kShortHeight;
    setFixedHeight(std::max(designed, layout->heightForWidth(kWidth)));

    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(Clock::intervalMs(kAutoCloseMs));
    connect(m_closeTimer, &QTimer::timeout, this, &QDialog::accept);
    connect(this, &QDialog::finished, m_closeTimer, &QTimer::stop);
}

bool TStopForm::autoCloses() const
{
    return m_closeTimer->isActive();
}

void TStopForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    PlaySound(m_call.success ? SoundKind::EndOk : SoundKind::EndWithErrors);
    if (m_call.autoClose)
        m_closeTimer->start();
}

void TStopForm::showDetails()
{
    // The box holds the window open: no auto close under the user's eyes.
    const bool wasRunning = m_closeTimer->isActive();
    m_closeTimer->stop();
    showMessageBox(
        this, QStringLiteral("Sarvio"),
        QStringLiteral("L'erreur renvoyée par Sarvio est la suivante :\r\n\r\n%1").arg(m_call.details),
        MsgIcon::Information, MsgButtons::Ok);
    if (wasRunning)
        m_closeTimer->start();
}

void TStopForm::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    accept();
}

void TStopForm::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    // The press on "Détails" is the start of a click meant to read them: closing here would take
    // the window away before they show.
    if (m_details->isVisible() && childAt(event->position().toPoint()) == m_details)
        return;
    accept();
}

} // namespace sv::engine::forms
