/*
 * Builds a modal dialog listing the given names with the first row selected. It closes through OK,
 * a double-click on an item, or Annuler. chosen() then returns the selected name, but only when
 * the dialog was accepted.
 */
#include "RestoreOnStartForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

TRestoreOnStartForm::TRestoreOnStartForm(const QStringList &names, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRestoreOnStartForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setModal(true);

    auto *label = new QLabel(QStringLiteral("Sélectionnez une copie à restaurer :"), this);
    label->setObjectName(QStringLiteral("lblSelect"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("LbRG4s"));
    m_list->addItems(names);
    // Preselecting the first row lets OK return a name at once. An empty list leaves no current
    // item, so chosen() returns empty.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    label->setBuddy(m_list);

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click acts as a shortcut for picking that row and pressing OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(360, 260);
}

QString TRestoreOnStartForm::chosen() const
{
    // After Annuler or closing the window the result is not Accepted, so the answer is empty even
    // if a row is selected.
    if (result() != QDialog::Accepted || !m_list->currentItem())
        return {};
    return m_list->currentItem()->text();
}

} // namespace sv::engine::forms
