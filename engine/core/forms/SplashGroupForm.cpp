/*
 * An always-on-top window placed near the top-left corner that follows a group of copies. start()
 * sets the group line and the bar's range. showEntry() names the current copy and the number of
 * copies left. step() moves the bar on by one. The labels start with empty paths, so they show
 * only their prefixes until start and showEntry fill them. Cancel asks a yes/no question and calls
 * requestGroupStop only on yes.
 */
#include "SplashGroupForm.h"

#include "FormMessageBox.h"
#include "PathLabel.h"
#include "engine/core/GroupRun.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {
// The "\r\n" splits the question over two lines.
const QString kStopQuestion =
    QStringLiteral("Toutes les copies en traitement vont être arrêtées.\r\nContinuer ?");
} // namespace

// Qt::Window makes this a separate window even when it has a parent, and WindowStaysOnTopHint
// keeps it above other windows.
TSplashGroupForm::TSplashGroupForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TSplashGroupForm"));
    setWindowTitle(QStringLiteral("Sarvio"));

    auto *title = new QLabel(QStringLiteral("Un groupe de copie est en cours de sauvegarde..."), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // File names of any length: shortened in their middle, never cut at the window's edge.
    m_group = new TPathLabel(this);
    m_group->setObjectName(QStringLiteral("lblGroup"));
    m_group->setPath(QString(), QStringLiteral("Groupe : "));
    m_copy = new TPathLabel(this);
    m_copy->setObjectName(QStringLiteral("lblCopy"));
    m_copy->setPath(QString(), QStringLiteral("Copie : "));
    // The count stays blank until the first showEntry.
    m_remaining = new QLabel(QStringLiteral("Nombre de copies restantes : %1").arg(QString()), this);
    m_remaining->setObjectName(QStringLiteral("lblRemaining"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgressCopies"));
    m_cancel = new QPushButton(QStringLiteral("&Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TSplashGroupForm::onCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_group);
    layout->addWidget(m_copy);
    layout->addWidget(m_remaining);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(380, 170);
    // The window is placed 10 pixels from the top-left corner of the screen.
    move(10, 10);
}

void TSplashGroupForm::start(const QString &groupName, int maximum)
{
    // The prefix is passed again because setPath's prefix defaults to empty; leaving it out would
    // drop "Groupe : ".
    m_group->setPath(groupName, QStringLiteral("Groupe : "));
    m_group->setVisible(!groupName.isEmpty());
    // The bar goes back to 0, so a reused window starts empty against the new maximum.
    m_progress->setRange(0, maximum);
    m_progress->setValue(0);
}

void TSplashGroupForm::showEntry(const QString &copyName, int remaining)
{
    m_copy->setPath(copyName, QStringLiteral("Copie : "));
    m_remaining->setText(QStringLiteral("Nombre de copies restantes : %1").arg(remaining));
}

void TSplashGroupForm::step()
{
    // The value is clamped at the maximum, so extra steps leave the bar full. For example, with
    // maximum 3, a fourth step still shows 3.
    m_progress->setValue(qMin(m_progress->value() + 1, m_progress->maximum()));
}

void TSplashGroupForm::onCancel()
{
    // Only Yes stops the group; No or closing the box leaves the run going.
    if (showMessageBox(this, QStringLiteral("Sarvio"), kStopQuestion, MsgIcon::Warning, MsgButtons::YesNo) ==
        MsgAnswer::Yes)
        requestGroupStop();
}

} // namespace sv::engine::forms
