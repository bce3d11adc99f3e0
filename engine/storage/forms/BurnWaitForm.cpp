#include "BurnWaitForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::burner {

TBurnWaitForm::TBurnWaitForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBurnWaitForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Attente du graveur...."), this);
    label->setObjectName(QStringLiteral("lblWait"));
    layout->addWidget(label);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        hide();
    });
    // Closing the window is the same as Annuler.
    connect(this, &QDialog::rejected, this, [this] { m_cancelled = true; });
}

void TBurnWaitForm::open()
{
    show();
    raise();
}

} // namespace sv::burner
