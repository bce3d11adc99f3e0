/*
 * Builds the copy-options page, whose check boxes map one to one onto job.copy fields plus
 * miscOpt.ShowFilesAtEnd. It also holds a link that shows the automatic exclusion list, a defaults
 * button and an advanced button that only re-emits a signal. The method's rules reach the page
 * through setCompression and setRecopyAllowed. Each stores a flag and calls applyRules, which
 * disables the forbidden boxes and clears them. Ticking "delete after copy" by hand asks for
 * confirmation. The exclusion list is shown through a replaceable function object.
 */
#include "editor/forms/CopyOptionsPage.h"

#include "shared/AutomationClient.h"
#include "shared/widgets/MessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::JobFile;
using shared::MessageBox;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QCheckBox *check(const char *label, const char *name)
{
    auto *box = new QCheckBox(text(label));
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton *button(const char *label, const char *name)
{
    auto *push = new QPushButton(text(label));
    push->setObjectName(QString::fromLatin1(name));
    return push;
}

} // namespace

CopyOptionsPage::CopyOptionsPage(QWidget *parent)
    : QWidget(parent), m_showExcludeList([](QString *error) { return shared::ShowExcludeList(error); })
{
    setObjectName(QStringLiteral("copyOptionsPage"));

    m_checkAfter = check("Vérifier les fichiers après copie", "checkAfter");
    m_delAfter = check("Supprimer les fichiers copiés avec succès", "delAfter");
    m_hiddenAndSystem = check("Copier les fichiers cachés et système", "hiddenAndSystem");
    m_overwriteRO = check("Ecraser les fichiers avec l'attribut lecture seule", "overwriteRO");
    m_keepAttr = check("Conserver les attributs des fichiers", "keepAttr");
    m_destMustExist = check("Ne copier les fichiers que si la destination existe déjà", "destMustExists");
    m_ignoreSysShared =
        check("Passer les erreurs de copies dues aux fichiers système Windows partagés", "ignoreSysShared");
    m_autoExclude = check("Exclure automatiquement les fichiers systèmes spéciaux", "useAutoExcludeList");
    // The href value is never inspected: activating the link always calls showExcludeList.
    m_excludeListLink = new QLabel(QStringLiteral("<a href=\"list\">(Liste)</a>"));
    m_excludeListLink->setObjectName(QStringLiteral("excludeListLink"));
    // Rich text is needed for the anchor to render as a link, and the interaction flags let
    // linkActivated fire from both the mouse and the keyboard.
    m_excludeListLink->setTextFormat(Qt::RichText);
    m_excludeListLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_recopy = check("Copier également si le fichier de sauvegarde est modifié", "recopyIfDestModified");
    m_showFilesAtEnd = check("Afficher les fichiers lorsque la copie est terminée", "showFilesAtEnd");
    m_defaults = button("Options par défaut", "defaultOptions");
    m_advanced = button("Paramètres avancés", "advancedOptions");

    auto *excludeRow = new QHBoxLayout;
    excludeRow->addWidget(m_autoExclude);
    excludeRow->addWidget(m_excludeListLink);
    // The stretch keeps the link right beside its box instead of spreading the two across the row.
    excludeRow->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_defaults);
    // The stretch pushes the two buttons to opposite ends of the row.
    buttons->addStretch(1);
    buttons->addWidget(m_advanced);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_checkAfter);
    layout->addWidget(m_delAfter);
    layout->addWidget(m_hiddenAndSystem);
    layout->addWidget(m_overwriteRO);
    layout->addWidget(m_keepAttr);
    layout->addWidget(m_destMustExist);
    layout->addWidget(m_ignoreSysShared);
    layout->addLayout(excludeRow);
    layout->addWidget(m_recopy);
    layout->addWidget(m_showFilesAtEnd);
    // This stretch takes the spare height, so the buttons stay at the bottom of the page.
    layout->addStretch(1);
    layout->addLayout(buttons);

    // `clicked` comes from the user only: a job being loaded sets the box without the question.
    connect(m_delAfter, &QCheckBox::clicked, this, &CopyOptionsPage::confirmDeleteAfterCopy);
    connect(m_excludeListLink, &QLabel::linkActivated, this, &CopyOptionsPage::showExcludeList);
    connect(m_defaults, &QPushButton::clicked, this, &CopyOptionsPage::applyDefaultOptions);
    // A signal-to-signal connection: the click is passed on unchanged as advancedOptionsRequested.
    connect(m_advanced, &QPushButton::clicked, this, &CopyOptionsPage::advancedOptionsRequested);
}

void CopyOptionsPage::loadFrom(const JobFile &job)
{
    // The boxes take the file's values as they are; the method page's rules (compression,
    // recopy) are applied when the wizard tells the page about the method, not here.
    m_checkAfter->setChecked(job.copy.CheckAfter);
    m_delAfter->setChecked(job.copy.DelAfter);
    m_hiddenAndSystem->setChecked(job.copy.HiddenAndSystem);
    m_overwriteRO->setChecked(job.copy.OverwriteRO);
    m_keepAttr->setChecked(job.copy.KeepAttr);
    m_destMustExist->setChecked(job.copy.DestMustExists);
    m_ignoreSysShared->setChecked(job.copy.IgnoreSysShared);
    m_autoExclude->setChecked(job.copy.UseAutoExcludeList);
    m_recopy->setChecked(job.copy.RecopyIfDestModified);
    // This is the one option kept in miscOpt rather than copy; storeInto writes it back to the
    // same place.
    m_showFilesAtEnd->setChecked(job.miscOpt.ShowFilesAtEnd);
}

void CopyOptionsPage::storeInto(JobFile &job) const
{
    // The boxes are stored as shown, so boxes that applyRules cleared are stored as false.
    job.copy.CheckAfter = m_checkAfter->isChecked();
    job.copy.DelAfter = m_delAfter->isChecked();
    job.copy.HiddenAndSystem = m_hiddenAndSystem->isChecked();
    job.copy.OverwriteRO = m_overwriteRO->isChecked();
    job.copy.KeepAttr = m_keepAttr->isChecked();
    job.copy.DestMustExists = m_destMustExist->isChecked();
    job.copy.IgnoreSysShared = m_ignoreSysShared->isChecked();
    job.copy.UseAutoExcludeList = m_autoExclude->isChecked();
    job.copy.RecopyIfDestModified = m_recopy->isChecked();
    job.miscOpt.ShowFilesAtEnd = m_showFilesAtEnd->isChecked();
}

void CopyOptionsPage::setCompression(bool on)
{
    // Each setter calls applyRules right away, so the order of the two calls does not matter.
    m_compression = on;
    applyRules();
}

void CopyOptionsPage::setRecopyAllowed(bool allowed)
{
    m_recopyAllowed = allowed;
    applyRules();
}

void CopyOptionsPage::applyDefaultOptions()
{
    // Nine boxes are reset; the automatic-exclusion box keeps its current state.
    m_checkAfter->setChecked(true);
    // setChecked does not emit clicked, so clearing this box here asks nothing.
    m_delAfter->setChecked(false);
    m_hiddenAndSystem->setChecked(true);
    m_overwriteRO->setChecked(true);
    m_keepAttr->setChecked(true);
    m_showFilesAtEnd->setChecked(false);
    m_destMustExist->setChecked(false);
    m_ignoreSysShared->setChecked(true);
    m_recopy->setChecked(false);
    // A box the method does not allow stays cleared: the defaults cannot tick what is greyed.
    applyRules();
}

void CopyOptionsPage::setExcludeListShower(ExcludeListShower shower)
{
    m_showExcludeList = std::move(shower);
}

void CopyOptionsPage::applyRules()
{
    for (QCheckBox *box : {m_checkAfter, m_keepAttr, m_overwriteRO}) {
        // When compression is turned off again, these boxes are re-enabled but stay cleared; their
        // earlier states are not restored.
        box->setEnabled(!m_compression);
        if (m_compression)
            box->setChecked(false);
    }
    m_recopy->setEnabled(m_recopyAllowed);
    // Cleared as well as disabled, so storeInto can never save a recopy that the method forbids.
    if (!m_recopyAllowed)
        m_recopy->setChecked(false);
}

void CopyOptionsPage::confirmDeleteAfterCopy(bool checked)
{
    // Unticking the box needs no confirmation.
    if (!checked)
        return;
    const auto answer =
        MessageBox::warning(this,
                            text("Attention : si vous activez cette option les fichiers source seront \r\n"
                                 "définitivement effacés après copie.\r\nContinuer ?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        m_delAfter->setChecked(false);
}

void CopyOptionsPage::showExcludeList()
{
    // An empty function object makes the link do nothing.
    if (!m_showExcludeList)
        return;
    QString error;
    if (m_showExcludeList(&error))
        return;
    // Used when the shower fails without giving a reason.
    if (error.isEmpty())
        error = text("La liste d'exclusion automatique ne peut être affichée.");
    MessageBox::critical(this, error);
}

} // namespace sv::editor::forms
