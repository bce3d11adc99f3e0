#include "BurnWaitForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sv::burner {

TBurnWaitForm::TBurnWaitForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBurnWaitForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    // Laid out as the engine's other wait windows: a picture, the text beside it, the button
    // under them on the right.
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgPicture"));
    picture->setPixmap(
        QIcon::fromTheme(QStringLiteral("media-optical"), style()->standardIcon(QStyle::SP_DriveCDIcon))
            .pixmap(32, 32));
    auto *label = new QLabel(QStringLiteral("Attente du graveur...."), this);
    label->setObjectName(QStringLiteral("lblWait"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignVCenter);
    top->addWidget(label, 1);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumSize(360, 110);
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
