/*
 * Provides the wizard's last page: the job's name, owner, description, restore-information boxes
 * and visibility. `loadFrom` and `storeInto` move the fields between the widgets and the `JobFile`
 * record; the name is outside them and goes through `jobName`, `setJobName` and `setEditedFile`.
 * The name field refuses characters in two places: an event filter swallows refused key presses,
 * and `nameEdited` strips refused characters from pasted or dropped text. Both show the hint as a
 * tooltip. `setSynchronisation` and the restore box feed `updateStates`, and `m_loading` keeps a
 * load from clearing the standalone box.
 */
#include "editor/forms/FinishPage.h"

#include "editor/EditorCall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace sv::editor::forms {

using shared::JobFile;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Sets the object name and returns the widget, so creating and naming fit one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The job's name as the file name shows it: without folder and without its last extension. A
// name that only starts with a dot has no extension to drop.
QString nameOfFile(const QString &path)
{
    // With no "/", `lastIndexOf` gives -1 and the whole text is kept. Example:
    // "/jobs/Daily.v2.job" gives "Daily.v2", while ".hidden" has its dot at 0 and stays whole.
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

} // namespace

FinishPage::FinishPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("finishPage"));

    auto *nameLabel = new QLabel(text("Nom de la copie (ce nom sera aussi le nom du fichier) :"));
    m_name = named(new QLineEdit, "jobName");
    m_name->setToolTip(nameHint());
    // The page filters the field's key presses in `eventFilter`.
    m_name->installEventFilter(this);
    nameLabel->setBuddy(m_name);

    auto *ownerLabel = new QLabel(text("Propriétaire :"));
    m_owner = named(new QLineEdit, "owner");
    ownerLabel->setBuddy(m_owner);
    auto *descriptionLabel = new QLabel(text("Description :"));
    m_description = named(new QLineEdit, "description");
    descriptionLabel->setBuddy(m_description);

    m_restoreInfo =
        named(new QCheckBox(text("Générer des informations de restauration pour restaurer cette sauvegarde")),
              "restoreInfo");
    // A new job writes restore information unless the user or a load unchecks it.
    m_restoreInfo->setChecked(true);
    m_standalone = named(new QCheckBox(text("Générer une restauration autonome (Sarvio non installé)")),
                         "standaloneRestore");

    auto *visibilityLabel = new QLabel(text("Visibilité :"));
    m_visibility = named(new QComboBox, "visibility");
    m_visibility->addItem(text("Normale (afficher tous les dialogues de copies)"));
    m_visibility->addItem(text("Réduite (ne pas afficher de dialogues, sauf erreurs)"));
    // Unset until a job is loaded or the page is entered.
    m_visibility->setCurrentIndex(-1);
    visibilityLabel->setBuddy(m_visibility);

    auto *standaloneRow = new QVBoxLayout;
    // Indented under the restore box, on which it depends.
    standaloneRow->setContentsMargins(24, 0, 0, 0);
    standaloneRow->addWidget(m_standalone);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(m_name);
    layout->addWidget(ownerLabel);
    layout->addWidget(m_owner);
    layout->addWidget(descriptionLabel);
    layout->addWidget(m_description);
    layout->addSpacing(8);
    layout->addWidget(m_restoreInfo);
    layout->addLayout(standaloneRow);
    layout->addSpacing(8);
    layout->addWidget(visibilityLabel);
    layout->addWidget(m_visibility);
    layout->addStretch(1);

    connect(m_restoreInfo, &QCheckBox::toggled, this, &FinishPage::restoreInfoToggled);
    connect(m_name, &QLineEdit::textEdited, this, &FinishPage::nameEdited);
    updateStates();
}

bool FinishPage::isRefusedNameChar(QChar c)
{
    // The same nine characters the hint lists.
    switch (c.unicode()) {
    case u'"':
    case u'*':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'\\':
    case u'|':
        return true;
    default:
        return false;
    }
}

QString FinishPage::nameHint()
{
    return text("Entrez ici le nom de la copie. Comme ceci sera aussi le nom du fichier, il ne doit pas "
                "contenir de caractères spéciaux tels que /, \\, :, *, ?, '\"', <, >, |");
}

void FinishPage::loadFrom(const JobFile &job)
{
    // Unchecking the restore box fires `restoreInfoToggled`, and the flag keeps it from clearing
    // the standalone box, so the box ends up showing the stored `CopySVLoader`.
    m_loading = true;
    m_owner->setText(job.infos.Owner);
    m_description->setText(job.infos.Description);
    m_restoreInfo->setChecked(job.rstOpt.Use);
    m_standalone->setChecked(job.rstOpt.CopySVLoader);
    // A load always sets a real row, so `enterPage` keeps it.
    m_visibility->setCurrentIndex(job.miscOpt.VsHide ? 1 : 0);
    m_loading = false;
    updateStates();
}

void FinishPage::storeInto(JobFile &job) const
{
    job.infos.Owner = m_owner->text();
    job.infos.Description = m_description->text();
    // Restore information is written only where the method allows it.
    job.rstOpt.Use = m_restoreInfo->isChecked() && !m_synchronisation;
    job.rstOpt.CopySVLoader = m_standalone->isChecked();
    job.miscOpt.VsHide = m_visibility->currentIndex() == 1;
}

QString FinishPage::jobName() const
{
    return m_name->text();
}

void FinishPage::setJobName(const QString &name)
{
    m_name->setText(name);
}

void FinishPage::setOwner(const QString &owner)
{
    m_owner->setText(owner);
}

void FinishPage::setEditedFile(const QString &path)
{
    // An empty path means a new job: the field becomes editable and keeps its current text.
    const bool editing = !path.isEmpty();
    if (editing)
        m_name->setText(nameOfFile(path));
    m_name->setReadOnly(editing);
    // Greyed like a disabled field, yet its text can still be selected and copied.
    QPalette palette = this->palette();
    if (editing) {
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    }
    m_name->setPalette(palette);
}

void FinishPage::setSynchronisation(bool on)
{
    m_synchronisation = on;
    updateStates();
}

void FinishPage::enterPage()
{
    // A new job gets its maker as owner, unless an owner is already there (the default owner of
    // the settings, a template's owner, or one typed earlier).
    if (m_name->text().trimmed().isEmpty() && m_owner->text().trimmed().isEmpty())
        m_owner->setText(editor::currentUserName());
    // Row -1 remains only until a load or the first visit; the first visit chooses "Normale".
    if (m_visibility->currentIndex() < 0)
        m_visibility->setCurrentIndex(0);
}

QLineEdit *FinishPage::nameEdit() const
{
    return m_name;
}

bool FinishPage::eventFilter(QObject *watched, QEvent *event)
{
    // A read-only name takes no typing, so nothing is refused there.
    if (watched == m_name && event->type() == QEvent::KeyPress && !m_name->isReadOnly()) {
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // A key press can carry several characters; one refused character drops the whole press.
        if (!typed.isEmpty() && std::any_of(typed.cbegin(), typed.cend(), isRefusedNameChar)) {
            refuseName();
            // Returning true consumes the press, so the field never receives it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FinishPage::restoreInfoToggled(bool on)
{
    // The standalone restore needs restore information, so unchecking the restore box by hand also
    // unchecks the standalone box.
    if (!on && !m_loading)
        m_standalone->setChecked(false);
    updateStates();
}

// Pasted or dropped text: the refused characters are taken out again.
void FinishPage::nameEdited(const QString &typed)
{
    QString kept;
    kept.reserve(typed.size());
    // The cursor position after the edit is used to count the removed characters in front of it.
    // Example: "a:b|" with the cursor at 4 keeps "ab" and moves the cursor to 2.
    const int cursor = m_name->cursorPosition();
    int removedBeforeCursor = 0;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (!isRefusedNameChar(typed.at(i)))
            kept.append(typed.at(i));
        else if (i < cursor)
            ++removedBeforeCursor;
    }
    // When nothing was removed, the field is left alone. `setText` below emits no `textEdited`, so
    // this slot does not run again.
    if (kept.size() == typed.size())
        return;
    m_name->setText(kept);
    m_name->setCursorPosition(cursor - removedBeforeCursor);
    refuseName();
}

void FinishPage::refuseName()
{
    // The hint appears at the mouse pointer, tied to the name field.
    QToolTip::showText(QCursor::pos(), nameHint(), m_name);
}

void FinishPage::updateStates()
{
    m_restoreInfo->setEnabled(!m_synchronisation);
    // The standalone box is enabled only when restore information is possible and checked.
    m_standalone->setEnabled(!m_synchronisation && m_restoreInfo->isChecked());
}

} // namespace sv::editor::forms
