/*
 * Edits the network-drive settings of a job record in two blocks, target and source, built alike
 * by buildBlock. loadFrom fills both blocks from the record's copy section, and storeInto writes
 * them back. The static edit runs the dialog modally over the record and stores only after
 * acceptance, and accept lets the dialog close only when checkAll passes. updateStates makes every
 * control of a block follow that block's check box. The event filter lets a key press on either
 * drive combo pick a drive. When stored, a checked target block also moves the job's destination
 * onto its drive.
 */
#include "editor/forms/LanOptionsForm.h"

#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace sv::editor::forms {

using shared::JobFile;

namespace {

// Takes the first character of the combo text, upper-cased, so a text starting "e:" gives 'E'. An
// empty combo gives a null QChar rather than a letter.
QChar driveLetterOf(const QComboBox *combo)
{
    const QString text = combo->currentText();
    return text.isEmpty() ? QChar() : text.at(0).toUpper();
}

} // namespace

// The form only reads the record while it is built. The record is written only after exec returns
// Accepted, which the overridden accept allows only once checkAll has passed.
bool TLanOptionsForm::edit(QWidget *parent, JobFile &job)
{
    TLanOptionsForm form(job, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.storeInto(job);
    return true;
}

QString TLanOptionsForm::missingPathText()
{
    return QStringLiteral("Vous devez entrer une ressource réseau à associer au disque \r\nmonté.");
}

// A target shorter than three characters, an empty one included, is replaced whole by the drive
// text. Example: "D:" becomes the drive text.
QString TLanOptionsForm::targetOnDrive(const QString &target, const QString &driveText)
{
    if (target.size() < 3)
        return driveText;
    // Only a drive root is replaced. A target that names no drive (a folder of this system, a
    // path variable) has no root to swap: cutting its first characters would only garble it.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[\\\\/]?"));
    const QRegularExpressionMatch match = driveRoot.match(target);
    if (!match.hasMatch())
        return target;
    // The matched root may include its separator or not. With driveText "F:\", the target
    // "C:\Backup" loses "C:\" and becomes "F:\Backup". "C:Data" loses "C:" and becomes "F:\Data".
    // A UNC path such as "\\srv\share" does not match, so it is returned unchanged.
    return driveText + target.mid(match.capturedLength());
}

// The blocks are built before loadFrom runs, because loading writes into their widgets. The target
// block comes first, and every loop over the blocks keeps that order.
TLanOptionsForm::TLanOptionsForm(const JobFile &job, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TLanOptionsForm"));
    setWindowTitle(QStringLiteral("Options LAN"));

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("<b>Disques réseau</b>"));
    layout->addWidget(heading);
    auto *note = new QLabel(
        QStringLiteral("Ces options ne sont utilisables que pour des éléments sauvegardés via un réseau."));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(buildBlock(m_target, QStringLiteral("cible"), QStringLiteral("target")));
    layout->addWidget(buildBlock(m_source, QStringLiteral("source"), QStringLiteral("source")));

    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TLanOptionsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TLanOptionsForm::reject);
    layout->addWidget(buttons);

    loadFrom(job);
}

// Fills the given Block's widget pointers and names each widget from name, such as "targetCheck"
// or "sourceDrive". The filter installed on the drive combo routes its key presses through
// eventFilter. Every label is kept in block.labels so that updateStates can grey it with the
// controls.
QWidget *TLanOptionsForm::buildBlock(Block &block, const QString &which, const QString &name)
{
    auto *box = new QGroupBox;
    box->setObjectName(name + QStringLiteral("Box"));
    auto *grid = new QGridLayout(box);

    block.check = new QCheckBox(
        QStringLiteral("Contrôler l'existence du disque réseau %1 et le connecter si non connecté")
            .arg(which));
    block.check->setObjectName(name + QStringLiteral("Check"));
    block.drive = new QComboBox;
    block.drive->setObjectName(name + QStringLiteral("Drive"));
    shared::FillDriveCombo(block.drive);
    block.drive->installEventFilter(this);
    block.path = new QLineEdit;
    block.path->setObjectName(name + QStringLiteral("Path"));
    block.browse = new QPushButton(QStringLiteral("Voir réseau..."));
    block.browse->setObjectName(name + QStringLiteral("Browse"));
    block.password = new QLineEdit;
    block.password->setObjectName(name + QStringLiteral("Password"));
    block.password->setEchoMode(QLineEdit::Password);
    block.manual = new QCheckBox(QStringLiteral("Demander la connexion manuelle si impossible à connecter"));
    block.manual->setObjectName(name + QStringLiteral("Manual"));
    block.unmount = new QCheckBox(QStringLiteral("Déconnexion lorsque la copie est terminée"));
    block.unmount->setObjectName(name + QStringLiteral("Unmount"));

    // Captures the block by reference, so each label it makes joins the list of the block being
    // built.
    const auto label = [&block](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        block.labels << l;
        return l;
    };
    grid->addWidget(block.check, 0, 0, 1, 3);
    grid->addWidget(label(QStringLiteral("Disque :"), block.drive), 1, 0);
    grid->addWidget(block.drive, 1, 1);
    grid->addWidget(label(QStringLiteral("Ressource réseau (chemin UNC) :"), block.path), 2, 0);
    grid->addWidget(block.path, 2, 1);
    grid->addWidget(block.browse, 2, 2);
    grid->addWidget(label(QStringLiteral("Mot de passe éventuel :"), block.password), 3, 0);
    grid->addWidget(block.password, 3, 1);
    grid->addWidget(block.manual, 4, 0, 1, 3);
    grid->addWidget(block.unmount, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    // Either check box recomputes the enabled state of both blocks.
    connect(block.check, &QCheckBox::toggled, this, &TLanOptionsForm::updateStates);
    QLineEdit *path = block.path;
    // Each lambda captures its own block's path field, so each browse button fills only its block.
    // An empty choice, such as a cancelled browse, leaves the typed path as it was.
    connect(block.browse, &QPushButton::clicked, this, [this, path] {
        const QString chosen =
            shared::BrowseForFolder(QStringLiteral("Sélectionnez un ordinateur :"), path->text(), this);
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
    return box;
}

// Every control of a block except its check box, and every label of that block, is enabled exactly
// when the box is ticked.
void TLanOptionsForm::updateStates()
{
    for (const Block *b : {&m_target, &m_source}) {
        const bool on = b->check->isChecked();
        for (QWidget *w : std::initializer_list<QWidget *>{b->drive, b->path, b->browse, b->password,
                                                           b->manual, b->unmount})
            w->setEnabled(on);
        for (QWidget *w : b->labels)
            w->setEnabled(on);
    }
}

// The check box is ticked for any option other than NetworkNoCheck, and "manual" only for
// NetworkConnectOrAsk. The drive is selected by its formatted text.
void TLanOptionsForm::loadFrom(const JobFile &job)
{
    const shared::Copy &c = job.copy;
    const auto load = [](Block &b, int opt, QChar drive, const QString &path, const QString &password,
                         bool unmount) {
        b.check->setChecked(opt != shared::NetworkNoCheck);
        shared::SelectComboText(b.drive, JobFile::formatDrive(drive));
        b.path->setText(path);
        b.password->setText(password);
        b.manual->setChecked(opt == shared::NetworkConnectOrAsk);
        // A block never switched on has no stored choice (the file keeps none): the box starts
        // ticked.
        b.unmount->setChecked(opt == shared::NetworkNoCheck ? true : unmount);
    };
    load(m_target, c.NetworkDstOpt, c.NetworkDstDrive, c.NetworkDstPath, c.NetworkDstPwd,
         c.NetworkDstUnmount);
    load(m_source, c.NetworkSrcOpt, c.NetworkSrcDrive, c.NetworkSrcPath, c.NetworkSrcPwd,
         c.NetworkSrcUnmount);
    // Called explicitly because setChecked emits toggled only when the state changes. A box that
    // stays unticked would otherwise leave its controls enabled.
    updateStates();
}

// Every field is stored even for an unticked block, so a typed path or password survives switching
// the block off. networkDriveOpt folds the two check boxes into one option.
void TLanOptionsForm::storeInto(JobFile &job) const
{
    shared::Copy &c = job.copy;
    c.NetworkDstOpt = shared::networkDriveOpt(m_target.check->isChecked(), m_target.manual->isChecked());
    c.NetworkDstDrive = driveLetterOf(m_target.drive);
    c.NetworkDstPath = m_target.path->text();
    c.NetworkDstPwd = m_target.password->text();
    c.NetworkDstUnmount = m_target.unmount->isChecked();
    c.NetworkSrcOpt = shared::networkDriveOpt(m_source.check->isChecked(), m_source.manual->isChecked());
    c.NetworkSrcDrive = driveLetterOf(m_source.drive);
    c.NetworkSrcPath = m_source.path->text();
    c.NetworkSrcPwd = m_source.password->text();
    c.NetworkSrcUnmount = m_source.unmount->isChecked();
    // The destination moves only for a ticked target block, and it gets the combo's whole text
    // rather than just the letter.
    if (m_target.check->isChecked())
        c.Destination = targetOnDrive(c.Destination, m_target.drive->currentText());
}

// A path that is blank after trimming is refused. The target block is checked first, the message
// appears once, and focus goes to the path field that needs filling.
bool TLanOptionsForm::checkAll()
{
    for (const Block *b : {&m_target, &m_source}) {
        if (b->check->isChecked() && b->path->text().trimmed().isEmpty()) {
            shared::MessageBox::critical(this, missingPathText());
            b->path->setFocus();
            return false;
        }
    }
    return true;
}

void TLanOptionsForm::accept()
{
    if (checkAll())
        QDialog::accept();
}

// Only key presses on one of the two drive combos are examined. When SelectDriveByKey reports it
// used the key, the event is consumed so the combo's own key handling does not also run. Otherwise
// the event goes on to QDialog.
bool TLanOptionsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        for (const Block *b : {&m_target, &m_source}) {
            if (watched == b->drive &&
                shared::SelectDriveByKey(b->drive, static_cast<QKeyEvent *>(event)->key()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace sv::editor::forms
