#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace sv::engine::forms {

// The password of data that is already encrypted (restored files, an archive): the password
// typed twice, the two texts compared exactly. Annuler clears the password.
class TAskPasswordForm final : public QDialog
{
    Q_OBJECT
public:
    // `wording`: PasswordForFiles (0) or PasswordForZip (1).
    explicit TAskPasswordForm(int wording, QWidget *parent = nullptr);

    QString password() const { return m_password; }

    // Shows the dialog modally: true with the password confirmed; false leaves `password` as it
    // was.
    static bool ask(QString *password, int wording, QWidget *parent = nullptr);

    static QString introText(int wording);
    static const QString kDifferentText;

public slots:
    void onOk();
    void onCancel();

private:
    QLineEdit *m_password1 = nullptr;
    QLineEdit *m_password2 = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_password;
};

} // namespace sv::engine::forms
