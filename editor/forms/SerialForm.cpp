#include "editor/forms/SerialForm.h"

#include "platform/DriveLetters.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sv::editor::forms {

namespace {

QChar letterOf(const QString &drive)
{
    const QString t = drive.trimmed();
    return t.isEmpty() ? QChar() : t.at(0).toUpper();
}

} // namespace

QString TSerialForm::unreadableText()
{
    return QStringLiteral("Le numéro de série du lecteur \"%1\" ne peut pas être lu : aucun disque n'y est "
                          "présent.");
}

bool TSerialForm::readSerial(QWidget *parent, const QString &drive, QString *serial)
{
    TSerialForm form(drive, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    if (serial)
        *serial = form.serialText();
    return true;
}

TSerialForm::TSerialForm(const QString &drive, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSerialForm"));
    setWindowTitle(QStringLiteral("Sarvio"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_drive = new QComboBox;
    m_drive->setObjectName(QStringLiteral("driveCombo"));
    m_drive->installEventFilter(this);
    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("serialEdit"));
    m_serial->setReadOnly(true);
    m_serial->setMinimumWidth(140);
    auto *driveLabel = new QLabel(QStringLiteral("Lecteur :"));
    driveLabel->setBuddy(m_drive);
    auto *serialLabel = new QLabel(QStringLiteral("Numéro de série :"));
    serialLabel->setBuddy(m_serial);
    grid->addWidget(driveLabel, 0, 0);
    grid->addWidget(m_drive, 0, 1);
    grid->addWidget(serialLabel, 1, 0);
    grid->addWidget(m_serial, 1, 1);
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox;
    auto *insert = buttons->addButton(QStringLiteral("Fermer && Insérer"), QDialogButtonBox::AcceptRole);
    insert->setObjectName(QStringLiteral("insertButton"));
    insert->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TSerialForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSerialForm::reject);
    layout->addWidget(buttons);

    // The drives of this system as the run sees them: a medium inserted since the last run gets
    // its letter now, as the removable-media check gives it one before reading.
    platform::DriveLetters drives;
    (void)drives.discoverRemovableVolumes();
    QList<QChar> letters = drives.letters();
    const QChar wanted = letterOf(drive);
    if (!wanted.isNull() && wanted.isLetter() && !letters.contains(wanted)) {
        letters.append(wanted);
        std::sort(letters.begin(), letters.end());
    }
    for (const QChar letter : std::as_const(letters))
        m_drive->addItem(shared::JobFile::formatDrive(letter));
    if (!wanted.isNull())
        shared::SelectComboText(m_drive, shared::JobFile::formatDrive(wanted));

    connect(m_drive, &QComboBox::currentIndexChanged, this, &TSerialForm::showSerial);
    showSerial();
}

void TSerialForm::showSerial()
{
    const QChar letter = letterOf(m_drive->currentText());
    // The same reading as the run's check, written as an unsigned number.
    m_serial->setText(QString::number(letter.isNull() ? 0u : shared::GetVolumeSerial(letter)));
}

QString TSerialForm::serialText() const
{
    return m_serial->text();
}

void TSerialForm::accept()
{
    showSerial();
    // A drive without a readable volume reads 0, which the run would also read from an empty
    // drive: inserting it would make the check pass with no disc at all.
    if (m_serial->text() == QLatin1String("0")) {
        shared::MessageBox::critical(this, unreadableText().arg(m_drive->currentText()));
        return;
    }
    QDialog::accept();
}

bool TSerialForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_drive && event->type() == QEvent::KeyPress) {
        // Typing a letter selects its drive when the system has one.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            const int index =
                m_drive->findText(shared::JobFile::formatDrive(QChar(u'A' + (key - Qt::Key_A))));
            if (index >= 0)
                m_drive->setCurrentIndex(index);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace sv::editor::forms
