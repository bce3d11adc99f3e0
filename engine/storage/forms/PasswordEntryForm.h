#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace sv::engine::forms {

// The entry of a new encryption password when a run starts (a job that asks for its password
// each time). OK refuses two blank fields and two texts that differ (letter case aside); the
// password is then the first field exactly as typed. Annuler means: do not encrypt this run.
class TPasswordEntryForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TPasswordEntryForm(QWidget *parent = nullptr);

    // The password once the dialog was accepted.
    QString password() const { return m_password; }

    // Shows the dialog modally: true with the password typed, false for Annuler.
    static bool ask(QString *password, QWidget *parent = nullptr);

    static const QString kIntroText;
    static const QString kEmptyText;
    static const QString kDifferentText;

public slots:
    void onOk();

private:
    QLineEdit *m_password1 = nullptr;
    QLineEdit *m_password2 = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_password;
};

} // namespace sv::engine::forms
