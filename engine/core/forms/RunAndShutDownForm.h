#pragma once

#include <QDialog>

class QComboBox;

namespace sv::engine::forms {

// Offers to run the jobs scheduled for the closing of the session and then end it: the list
// holds the five end actions, the first selected. "&Lancer" hides the window and accepts it.
class TRunAndShutDownForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TRunAndShutDownForm(QWidget *parent = nullptr);

    // The chosen end action (list position + 1) after "&Lancer"; 0 otherwise.
    int choice() const;
    QComboBox *doAfter() const { return m_doAfter; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_doAfter = nullptr;
};

} // namespace sv::engine::forms
