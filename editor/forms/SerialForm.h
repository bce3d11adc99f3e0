#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace sv::editor::forms {

// The reader of a volume's serial number: the serial of the volume that holds the chosen drive,
// read the way the run's removable-media check reads it, so that the number inserted is the one
// the run will compare.
class TSerialForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the reader on `drive` ("X:\", "X:" or "X"); true with the number in `serial` when
    // closed with "Fermer & Insérer". A drive that cannot be read gives no number to insert.
    static bool readSerial(QWidget *parent, const QString &drive, QString *serial);

    explicit TSerialForm(const QString &drive, QWidget *parent = nullptr);

    // The serial shown for the chosen drive (unsigned decimal, "0" when it cannot be read).
    QString serialText() const;
    QComboBox *driveCombo() const { return m_drive; }

    static QString unreadableText(); // with %1 for the drive

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSerial();

    QComboBox *m_drive = nullptr;
    QLineEdit *m_serial = nullptr;
};

} // namespace sv::editor::forms
