/*
 * Builds the modal advanced-settings dialog: a list of four actions beside an Execute button, and
 * a Close button that rejects the dialog. Pressing Execute or double-clicking an item calls
 * execute, which maps the list's current row to one of four calls that start the engine or the
 * tray program with an unregister or register switch. showEvent selects the first row each time
 * the dialog appears, so a new opening acts on the first action until the user picks another.
 */
#include "console/forms/AdvConfigForm.h"

#include "shared/SharedProcs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::console::forms {

namespace {
// Values match the rows of m_actions in the order addItems adds them; reordering either the enum
// or the list changes which program and switch a row starts.
enum Action
{
    UnregisterEngine = 0,
    RegisterEngine = 1,
    UnregisterTray = 2,
    RegisterTray = 3,
};
} // namespace

TAdvConfigForm::TAdvConfigForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAdvConfigForm"));
    setWindowTitle(QStringLiteral("Paramètres avancés"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Actions avancés"), this);
    group->setObjectName(QStringLiteral("grpActions"));
    auto *groupLayout = new QHBoxLayout(group);
    m_actions = new QListWidget(group);
    m_actions->setObjectName(QStringLiteral("lstActions"));
    // Row order must stay in step with Action: row 2, for example, is the third string and reaches
    // the UnregisterTray case.
    m_actions->addItems({QStringLiteral("Dérecenser le serveur COM SvKernel"),
                         QStringLiteral("Rérecenser le serveur COM SvKernel"),
                         QStringLiteral("Dérecenser le serveur COM SvTray"),
                         QStringLiteral("Rérecenser le serveur COM SvTray")});
    auto *run = new QPushButton(QStringLiteral("Exécuter"), group);
    run->setObjectName(QStringLiteral("btnExecute"));
    auto *runColumn = new QVBoxLayout;
    runColumn->addWidget(run);
    runColumn->addStretch();
    groupLayout->addWidget(m_actions, 1);
    groupLayout->addLayout(runColumn);
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(this);
    auto *close = buttons->addButton(QStringLiteral("&Fermer"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(buttons);

    connect(run, &QPushButton::clicked, this, &TAdvConfigForm::execute);
    // Both triggers go through execute, which acts on the list's current row rather than on the
    // item passed by the signal.
    connect(m_actions, &QListWidget::itemDoubleClicked, this, &TAdvConfigForm::execute);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(m_actions, run);
    setTabOrder(run, close);
    resize(420, 200);
}

TAdvConfigForm::~TAdvConfigForm() = default;

void TAdvConfigForm::showEvent(QShowEvent *event)
{
    // Selecting row 0 before the base class shows the dialog makes each opening start on the first
    // action instead of on no selection.
    m_actions->setCurrentRow(0);
    QDialog::showEvent(event);
}

void TAdvConfigForm::execute()
{
    // Both switches are built once and passed to whichever program the selected row starts.
    const QString unregister = QStringLiteral("/unregserver");
    const QString reg = QStringLiteral("/regserver");
    // Started without waiting and without checking: each program reports its own trouble.
    switch (m_actions->currentRow()) {
    case UnregisterEngine:
        (void)shared::StartEngineFile(unregister);
        break;
    case RegisterEngine:
        (void)shared::StartEngineFile(reg);
        break;
    case UnregisterTray:
        (void)shared::StartTray(unregister);
        break;
    case RegisterTray:
        (void)shared::StartTray(reg);
        break;
    // currentRow() is -1 when nothing is selected, which lands here and starts nothing.
    default:
        break;
    }
}

} // namespace sv::console::forms
