/*
 * Maps each wait kind to a header, an optional description and a choice of picture, and builds the
 * small non-modal window that shows them while the engine works. The constructor lays out the
 * picture beside a column of two labels, then hands the kind to setKind, which fills the labels
 * and the picture. A later setKind on the same window swaps the texts in place, so one window can
 * follow several operations in turn.
 */
#include "WaitForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace sv::engine::forms {

// Kinds that share a header reuse the local strings. Only MailReport asks for the mail picture.
// Fixed and any kind not listed get the general header with an empty description, which setKind
// then hides.
WaitText TWaitForm::textFor(WaitKind kind)
{
    const QString wait = QStringLiteral("Veuillez patienter...");
    const QString network = QStringLiteral("Initialisation des connexions réseau...");
    switch (kind) {
    case WaitKind::MailReport:
        return {QStringLiteral("Envoi du rapport par mail"),
                QStringLiteral("Veuillez patienter, votre rapport est en cours d'envoi..."), true};
    case WaitKind::ProgramBefore:
        return {QStringLiteral("Exécution du programme pré-copie..."),
                QStringLiteral("Veuillez patientez pendant l'exécution du programme..."), false};
    case WaitKind::Fixed:
        return {wait, QString(), false};
    case WaitKind::DeletingFiles:
        return {wait, QStringLiteral("Effacement de fichiers en cours..."), false};
    case WaitKind::NetConnect:
        return {network, QStringLiteral("Connexion d'un disque réseau..."), false};
    case WaitKind::NetDisconnect:
        return {network, QStringLiteral("Déconnexion d'un disque réseau..."), false};
    case WaitKind::ObsoleteFiles:
        return {wait, QStringLiteral("Suppression des fichiers obsolètes..."), false};
    case WaitKind::LoadRestoreFiles:
        return {wait, QStringLiteral("Chargement des fichiers de restauration..."), false};
    case WaitKind::RestoreInit:
        return {wait, QStringLiteral("Initialisation de la restauration"), false};
    case WaitKind::RestoreCopy:
        return {wait, QStringLiteral("Copie des données de restauration..."), false};
    case WaitKind::RunStart:
        return {wait, QStringLiteral("Initialisation en cours..."), false};
    case WaitKind::Registry:
        return {QStringLiteral("Sauvegarde du registre..."),
                QStringLiteral("Patientez durant la sauvegarde du registre..."), false};
    case WaitKind::Preferences:
        return {wait, QStringLiteral("Sauvegarde des préférences..."), false};
    default:
        return {wait, QString(), false};
    }
}

TWaitForm::TWaitForm(WaitKind kind, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TWaitForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setModal(false);
    // Nothing to cancel here: the window only says what the engine is doing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imgPicture"));
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("lblHeader"));
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    m_description->setWordWrap(true);

    // The texts sit in the middle of the window's height, also when a kind has no description.
    auto *texts = new QVBoxLayout;
    texts->addStretch(1);
    texts->addWidget(m_header);
    texts->addWidget(m_description);
    texts->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_picture, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    // The minimum keeps a kind with a short header from shrinking the window to its text.
    setMinimumSize(360, 90);

    // This comes last because setKind writes into labels that must already exist. m_kind is still
    // empty here, so the early-return check in setKind never skips this first fill.
    setKind(kind);
}

void TWaitForm::setKind(WaitKind kind)
{
    // Setting the same kind again skips rebuilding the texts and the icon.
    if (kind == m_kind)
        return;
    m_kind = kind;
    const WaitText text = textFor(kind);
    m_header->setText(text.header);
    m_description->setText(text.description);
    // Hiding an empty description leaves the header alone between the two stretches, so it stays
    // vertically centred.
    m_description->setVisible(!text.description.isEmpty());
    // The mail kind uses the theme's "mail-send" icon, or the style's file icon when the theme has
    // none. Every other kind shows the style's reload icon.
    const QIcon icon = text.mailPicture ? QIcon::fromTheme(QStringLiteral("mail-send"),
                                                           style()->standardIcon(QStyle::SP_FileIcon))
                                        : style()->standardIcon(QStyle::SP_BrowserReload);
    m_picture->setPixmap(icon.pixmap(32, 32));
}

} // namespace sv::engine::forms
