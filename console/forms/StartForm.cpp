/*
 * Builds the non-modal, always-on-top start dialog, which has a bold title, a two-by-two grid of
 * picture buttons and a bottom row holding the "don't show again" box and a close link. Each
 * button emits its own request signal and then closes the dialog. The close link also closes it.
 * Closing a QDialog goes through done(), which is the one place the checkbox is read and the
 * start-points setting written, so ticking the box takes effect only when the dialog closes.
 */
#include "StartForm.h"

#include "ConsolePictures.h"
#include "shared/FastReg.h"
#include "shared/widgets/StxPngButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sv::console::forms {

namespace {
// Every button gets this fixed 220 by 110 size with a 56-pixel picture, so the grid and the dialog
// keep the same size whatever the texts are.
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 110;
constexpr int kPictureSize = 56;
} // namespace

TStartForm::TStartForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StartForm"));
    setWindowTitle(caption());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    auto *title = new QLabel(QStringLiteral("Que souhaitez-vous faire ?"), this);
    QFont big = title->font();
    // The title is 1.4 times the default size in bold; for example, a 9 pt font becomes 12.6 pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);

    m_newJob = makeButton(QStringLiteral("btnNewJob"), QStringLiteral("Créer une nouvelle sauvegarde"),
                          int(Picture::NewJob));
    m_showSaves = makeButton(QStringLiteral("btnShowSaves"),
                             QStringLiteral("Voir les sauvegardes disponibles"), int(Picture::Save));
    m_restore = makeButton(QStringLiteral("btnRestore"), QStringLiteral("Restaurer une sauvegarde"),
                           int(Picture::Restore));
    m_help = makeButton(QStringLiteral("btnHelp"), QStringLiteral("Afficher l'aide"), int(Picture::Help));
    // The signal is emitted before close(), so a directly connected receiver runs while the dialog
    // is still open. close() then ends in done(), where the checkbox is applied.
    connect(m_newJob, &QAbstractButton::clicked, this, [this] {
        Q_EMIT newJobRequested();
        close();
    });
    connect(m_showSaves, &QAbstractButton::clicked, this, [this] {
        Q_EMIT showSavesRequested();
        close();
    });
    connect(m_restore, &QAbstractButton::clicked, this, [this] {
        Q_EMIT restoreRequested();
        close();
    });
    connect(m_help, &QAbstractButton::clicked, this, [this] {
        Q_EMIT helpRequested();
        close();
    });

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    grid->addWidget(m_newJob, 0, 0);
    grid->addWidget(m_showSaves, 0, 1);
    grid->addWidget(m_restore, 1, 0);
    grid->addWidget(m_help, 1, 1);

    m_dontShowAgain = new QCheckBox(QStringLiteral("Ne plus afficher ce message"), this);
    m_dontShowAgain->setObjectName(QStringLiteral("cbDontShowAgain"));
    m_closeLink = new QLabel(QStringLiteral("<a href=\"close\">Fermer cette fenêtre</a>"), this);
    m_closeLink->setObjectName(QStringLiteral("lblClose"));
    m_closeLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's href is not looked at: activating the link in any way simply closes the dialog.
    connect(m_closeLink, &QLabel::linkActivated, this, &QWidget::close);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_dontShowAgain);
    bottom->addStretch(1);
    bottom->addWidget(m_closeLink);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    // The fixed size is taken from the size hint once every widget and layout is in place, so this
    // call must stay last, and the user cannot resize the dialog.
    setFixedSize(sizeHint());
}

QString TStartForm::caption()
{
    return QStringLiteral("Sarvio 4 - Points de départ");
}

shared::TStxPngButton *TStartForm::makeButton(const QString &name, const QString &text, int picture)
{
    auto *button = new shared::TStxPngButton(this);
    button->setObjectName(name);
    button->setText(text);
    // The int picture is cast back to Picture; callers pass int(Picture::...) values.
    button->setImage(drawPicture(Picture(picture), kPictureSize));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setHotBgColor(QColor(0xe0, 0xe7, 0xef));
    button->setHotBorderColor(QColor(0x44, 0x88, 0xbb));
    button->setColdBorderColor(QColor(0xd0, 0xd0, 0xd0));
    return button;
}

// The setting is written only when the box is checked, and then always as false. An unchecked box
// writes nothing, so an earlier "don't show" choice stays.
void TStartForm::done(int result)
{
    if (m_dontShowAgain->isChecked())
        shared::writeSetting(shared::Setting::ShowStartPoints, false);
    QDialog::done(result);
}

} // namespace sv::console::forms
