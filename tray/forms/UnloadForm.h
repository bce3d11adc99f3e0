#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sv::tray::forms {

// "Décharger ?": asked before the tray quits while ShowCloseDialog is on. Its box "Ne plus
// afficher ce message" writes the setting each time it is clicked.
class UnloadForm : public QDialog
{
    Q_OBJECT

public:
    explicit UnloadForm(QWidget *parent = nullptr);

    static QString messageText();

    QCheckBox *dontShowBox() const { return m_dontShow; }
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *noButton() const { return m_no; }

private:
    QLabel *m_text;
    QCheckBox *m_dontShow;
    QPushButton *m_yes;
    QPushButton *m_no;
};

} // namespace sv::tray::forms
