/*
 * Builds the modal prompt shown when a file could not be copied: the error text, the source and
 * target paths, and Abort/Ignore/Retry buttons. Each button ends the dialog with its own dialog
 * code, which is the result the caller reads. The job's TErrorOptions pick the default button. In
 * AskWithAutoChoice mode they also start, at the first show, a one-second countdown whose end
 * takes the default action. The pause button appears at the first tick and stops or restarts that
 * timer, and Escape or the close box give DialogIgnore.
 */
#include "ErrorForm.h"

#include "PathLabel.h"
#include "engine/core/Sounds.h"
#include "platform/Clock.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {
// Only feeds the minimum width: 370 + 120 = 490 pixels.
constexpr int kPathWidth = 370;

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
} // namespace

TErrorForm::TErrorForm(const TCopyFileProc &file, int attemptsLeft, const TErrorOptions &options,
                       QWidget *parent)
    : QDialog(parent), m_options(options), m_attemptsLeft(attemptsLeft)
{
    setObjectName(QStringLiteral("TErrorForm"));
    setWindowTitle(QStringLiteral("Sarvio 4 [Erreur]"));
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto *errorLabel = new QLabel(file.message, this);
    errorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    errorLabel->setTextFormat(Qt::RichText);
    errorLabel->setWordWrap(true);

    // Shortened in the middle to the room there is, the whole path in the tooltip.
    auto *source = new TPathLabel(this);
    source->setObjectName(QStringLiteral("lblSource"));
    source->setPath(file.source);
    auto *target = new TPathLabel(this);
    target->setObjectName(QStringLiteral("lblTarget"));
    target->setPath(file.target);

    auto *paths = new QGridLayout;
    paths->addWidget(new QLabel(QStringLiteral("Source : "), this), 0, 0);
    paths->addWidget(source, 0, 1);
    paths->addWidget(new QLabel(QStringLiteral("Destination : "), this), 1, 0);
    paths->addWidget(target, 1, 1);
    paths->setColumnStretch(1, 1);

    m_seconds = new QLabel(this);
    m_seconds->setObjectName(QStringLiteral("lblSeconds"));

    m_abort = new QPushButton(QStringLiteral("&Annuler copie"), this);
    m_abort->setObjectName(QStringLiteral("btnAbort"));
    m_ignore = new QPushButton(QStringLiteral("&Ignorer"), this);
    m_ignore->setObjectName(QStringLiteral("btnIgnore"));
    m_retry = new QPushButton(QStringLiteral("&Réessayer"), this);
    m_retry->setObjectName(QStringLiteral("btnRetry"));
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("StopCntBtn"));
    m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    m_stop->setToolTip(QStringLiteral("Suspendre le choix automatique"));
    m_stop->setAutoDefault(false);
    // Hidden until the countdown's first tick, so a prompt without automatic choice never shows
    // it.
    m_stop->setVisible(false);
    // With auto-default off, focusing a button does not make it answer Enter; only the default
    // button picked below does.
    for (QPushButton *b : {m_abort, m_ignore, m_retry})
        b->setAutoDefault(false);

    connect(m_abort, &QPushButton::clicked, this, [this] { done(DialogAbort); });
    connect(m_ignore, &QPushButton::clicked, this, [this] { done(DialogIgnore); });
    connect(m_retry, &QPushButton::clicked, this, [this] { done(DialogRetry); });
    connect(m_stop, &QPushButton::clicked, this, &TErrorForm::togglePause);

    switch (m_options.defaultAction) {
    case DialogAbort:
        m_defaultButton = m_abort;
        break;
    case DialogRetry:
        m_defaultButton = m_retry;
        break;
    case DialogIgnore:
        m_defaultButton = m_ignore;
        break;
    // Any other default action leaves no default button, so no button is highlighted, focused or
    // given a countdown caption.
    default:
        break;
    }
    if (m_defaultButton)
        m_defaultButton->setDefault(true);

    auto *text = new QVBoxLayout;
    text->addWidget(boldLabel(QStringLiteral("Erreur de copie : "), this));
    text->addWidget(errorLabel);
    text->addSpacing(6);
    text->addWidget(boldLabel(QStringLiteral("Fichier affecté :"), this));
    text->addLayout(paths);
    text->addSpacing(6);
    text->addWidget(m_seconds);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    buttons->addWidget(m_abort);
    buttons->addWidget(m_ignore);
    buttons->addWidget(m_retry);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(kPathWidth + 120);

    m_timer = new QTimer(this);
    m_timer->setInterval(Clock::intervalMs(1000));
    connect(m_timer, &QTimer::timeout, this, &TErrorForm::onTimer);
    connect(this, &QDialog::finished, m_timer, &QTimer::stop);
}

bool TErrorForm::isCounting() const
{
    return m_timer->isActive();
}

void TErrorForm::showEvent(QShowEvent *event)
{
    // Runs only on the first show, before the base showEvent.
    if (!m_started)
        growToContentHeight(this);
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    PlaySound(SoundKind::ErrorPrompt);
    // Focus goes to the default button only when it can be pressed.
    if (m_defaultButton && m_defaultButton->isEnabled())
        m_defaultButton->setFocus();
    if (m_options.mode == ErrorMode::AskWithAutoChoice) {
        // With autoDelay 3, the ticks show "= 2", "= 1" and "= 0", and the fourth tick takes the
        // action; with 0, the first tick acts at once and the pause button never appears.
        m_countdown = m_options.autoDelay;
        m_timer->start();
    }
}

QString TErrorForm::defaultCaption() const
{
    switch (m_options.defaultAction) {
    case DialogAbort:
        return QStringLiteral("&Annuler copie = %1");
    case DialogRetry:
        return QStringLiteral("&Réessayer = %1");
    case DialogIgnore:
        return QStringLiteral("&Ignorer = %1");
    default:
        // Only used when a default button exists, which is always one of the three cases above.
        return {};
    }
}

void TErrorForm::onTimer()
{
    if (m_countdown <= 0) {
        m_timer->stop();
        // done() gives the default action as the result; the finished signal stops the timer again
        // harmlessly.
        done(m_options.defaultAction);
        return;
    }
    m_stop->setVisible(true);
    --m_countdown;
    // The copy engine passes the attempts still to come after this one; the prompt counts this
    // one too.
    const QString attempts =
        m_attemptsLeft > 0 ? QStringLiteral("%1 tentatives restantes.").arg(m_attemptsLeft + 1) : QString();
    m_seconds->setText(QStringLiteral("Choix automatique activé. %1").arg(attempts));
    if (m_defaultButton)
        m_defaultButton->setText(defaultCaption().arg(m_countdown));
}

void TErrorForm::togglePause()
{
    // While paused the timer is inactive, so isCounting() is false and the countdown value stays
    // where it was.
    if (m_timer->isActive()) {
        m_timer->stop();
        m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        m_stop->setToolTip(QStringLiteral("Reprendre le choix automatique"));
    } else {
        m_timer->start();
        m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
        m_stop->setToolTip(QStringLiteral("Suspendre le choix automatique"));
    }
}

void TErrorForm::reject()
{
    // Escape or the close box: leave this file and go on with the others.
    m_timer->stop();
    // Calling done() directly makes the result DialogIgnore instead of QDialog::Rejected, which
    // the copy engine would not read as one of its three answers.
    done(DialogIgnore);
}

} // namespace sv::engine::forms
