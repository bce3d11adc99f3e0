#include "ConfirmCopyGroup.h"

#include "ColumnLayout.h"
#include "FormMessageBox.h"
#include "shared/SharedProcs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

TConfirmCopyGroup::TConfirmCopyGroup(const QString &groupFile, QWidget *parent)
    : QDialog(parent), m_groupFile(groupFile), m_group(shared::Defaults::Engine)
{
    setObjectName(QStringLiteral("TConfirmCopyGroup"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    setModal(true);
    // The runner has read this file just before: one gone since shows an empty list.
    (void)m_group.load(groupFile, shared::Defaults::Engine);

    auto *title = new QLabel(QStringLiteral("Exécution d'un groupe de copie"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *text1 = new QLabel(
        QStringLiteral("Vous allez exécuter les copies présentes dans la liste ci-dessous."), this);
    text1->setObjectName(QStringLiteral("lblText1"));
    auto *text2 = new QLabel(QStringLiteral("Les copies non cochées ne seront pas exécutées."), this);
    text2->setObjectName(QStringLiteral("lblText2"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("LWFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Source"), QStringLiteral("Destination"),
                             QStringLiteral("Propriétaire"), QStringLiteral("Description")});
    // The designed widths are a floor; a longer title or path widens its column.
    applyColumnRule(m_list, {200, 95, 95, 80, 98});
    // Paths keep their both ends (the job's name is at the end); whole in the tooltips.
    m_list->setTextElideMode(Qt::ElideMiddle);
    for (const shared::GroupEntry &entry : std::as_const(m_group.entries)) {
        const shared::JobSummary job = shared::ReadJobSummary(shared::ResolveCopyPath(entry.path));
        auto *item = new QTreeWidgetItem(
            m_list, {entry.path, job.source, job.destination, job.owner, job.description});
        for (int column = 0; column < item->columnCount(); ++column)
            item->setToolTip(column, item->text(column));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, entry.selected ? Qt::Checked : Qt::Unchecked);
    }

    m_alwaysShow = new QCheckBox(QStringLiteral("Toujours afficher cette fenêtre pour ce groupe"), this);
    m_alwaysShow->setObjectName(QStringLiteral("cbAlwaysShow"));
    m_alwaysShow->setChecked(true);

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TConfirmCopyGroup::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_alwaysShow);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text1);
    layout->addWidget(text2);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // Five columns, three of them paths: room for them side by side.
    resize(780, 360);
}

void TConfirmCopyGroup::onOk()
{
    QList<shared::GroupEntry> entries;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        entries.append(shared::GroupEntry{item->text(0), item->checkState(0) == Qt::Checked});
    }
    QString error;
    // No end action is offered here: the group's own is written back unchanged.
    if (!shared::WriteGroupFile(m_groupFile, entries, m_alwaysShow->isChecked(), m_group.OnLaunch,
                                m_group.OnClose, std::nullopt, &error)) {
        // The run reads its entries back from the file: going on would run the old choice.
        showMessageBox(
            this, QStringLiteral("Sarvio 4"),
            QStringLiteral("Impossible d'enregistrer le groupe \"%1\".\r\n%2").arg(m_groupFile, error),
            MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    accept();
}

} // namespace sv::engine::forms
