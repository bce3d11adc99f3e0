/*
 * Builds the modal dialog that edits the single setting CriticalGroupPath: a header, an
 * explanation, a path field with a browse button, and the Valider and Annuler buttons. Each time
 * the dialog is shown, showEvent reloads the field from the setting, so an edit that was cancelled
 * does not reappear at the next opening. browse fills the field from a file chooser that starts in
 * the copies folder. save trims the text, writes it and closes the dialog with accept; Annuler
 * only rejects, so nothing is written.
 */
#include "console/forms/CriticalConfigForm.h"

#include "console/forms/ConfigDialogParts.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/StxWizard.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::console::forms {

using shared::readSetting;
using shared::writeSetting;
namespace Setting = shared::Setting;

TCriticalConfigForm::TCriticalConfigForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCriticalConfigForm"));
    setWindowTitle(QStringLiteral("Définir un groupe de sauvegarde critique"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    // Zero side and top margins let the header span the dialog from edge to edge; the body and the
    // button box set their own 12-pixel side margins.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(shared::makeDialogHeader(
        this, QStringLiteral("Groupe de sauvegarde critique"),
        QStringLiteral("Configurez le groupe de sauvegarde critique sur ce système")));

    auto *body = new QGridLayout;
    body->setContentsMargins(12, 8, 12, 0);
    auto *text =
        new QLabel(QStringLiteral("Via cette fenêtre, vous pouvez définir un groupe contenant vos copies "
                                  "importantes qui peut être exécuté à tout moment par la combinaison de "
                                  "touches CTRL+Alt+B."),
                   this);
    text->setObjectName(QStringLiteral("lblExplain"));
    text->setWordWrap(true);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("edtGroupPath"));
    auto *label = new QLabel(QStringLiteral("Chemin du groupe de sauvegarde critique :"), this);
    label->setBuddy(m_path);
    auto *browseButton = new QPushButton(QStringLiteral("&Parcourir"), this);
    browseButton->setObjectName(QStringLiteral("btnBrowse"));
    body->addWidget(text, 0, 0, 1, 2);
    body->addWidget(label, 1, 0, 1, 2);
    body->addWidget(m_path, 2, 0);
    body->addWidget(browseButton, 2, 1);
    body->setColumnStretch(0, 1);
    // Keeps room for about three lines of the wrapped explanation, so the field below does not
    // jump up when the text is short.
    body->setRowMinimumHeight(0, 50);
    layout->addLayout(body);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(12, 0, 12, 0);
    auto *ok = buttons->addButton(QStringLiteral("&Valider"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnValidate"));
    ok->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    connect(browseButton, &QPushButton::clicked, this, &TCriticalConfigForm::browse);
    connect(ok, &QPushButton::clicked, this, &TCriticalConfigForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Focus order: path, browse, Valider, Annuler; the explanation label takes no focus.
    setTabOrder(m_path, browseButton);
    setTabOrder(browseButton, ok);
    setTabOrder(ok, cancel);
    resize(480, 250);
}

TCriticalConfigForm::~TCriticalConfigForm() = default;

void TCriticalConfigForm::showEvent(QShowEvent *event)
{
    // Read on every show rather than once in the constructor, so the field always matches the
    // stored value, including after an earlier cancel.
    m_path->setText(readSetting(Setting::CriticalGroupPath));
    QDialog::showEvent(event);
}

void TCriticalConfigForm::browse()
{
    const QString file =
        chooseConfigFile(this, FileDialogMode::Open, QStringLiteral("Sarvio"), shared::GetCopiesDir(),
                         QStringLiteral("Groupe Sarvio (*.sg4 *.SG4)"), QStringLiteral("SG4"));
    // An empty result means the chooser was cancelled, and the field keeps its text.
    if (!file.isEmpty())
        m_path->setText(file);
}

void TCriticalConfigForm::save()
{
    // Surrounding spaces are dropped. An empty field writes an empty path, which clears the
    // setting's value.
    writeSetting(Setting::CriticalGroupPath, m_path->text().trimmed());
    accept();
}

} // namespace sv::console::forms
