#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace sv::console::forms {

// "Chargement des fichiers": the progress of a long listing, with "&Annuler". The dialog keeps
// the rest of the application from taking input while it is shown, so a listing is never
// started again from inside itself.
class TLoadingForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLoadingForm(QWidget *parent = nullptr);
    ~TLoadingForm() override;

    void start(int maximum);
    void setValue(int value);
    // True once "&Annuler" was pressed since the last start().
    bool stopRequested() const { return m_stop; }

Q_SIGNALS:
    void cancelRequested();

protected:
    void reject() override;

private:
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_stop = false;
};

} // namespace sv::console::forms
