#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;

namespace sv::shared {
class TStxPngButton;
}

namespace sv::console::forms {

// The start panel, "Sarvio 4 - Points de départ": four ways in (a new backup, the backups, a
// restore, the help), each closing the panel once asked for, and a box that stops it from
// showing at the next start.
class TStartForm : public QDialog
{
    Q_OBJECT

public:
    explicit TStartForm(QWidget *parent = nullptr);

    shared::TStxPngButton *newJobButton() const { return m_newJob; }
    shared::TStxPngButton *showSavesButton() const { return m_showSaves; }
    shared::TStxPngButton *restoreButton() const { return m_restore; }
    shared::TStxPngButton *helpButton() const { return m_help; }
    QLabel *closeLink() const { return m_closeLink; }
    QCheckBox *dontShowAgainBox() const { return m_dontShowAgain; }

    static QString caption();

    // Closing by any way writes ShowStartPoints false when the box is checked.
    void done(int result) override;

Q_SIGNALS:
    void newJobRequested();
    void showSavesRequested();
    void restoreRequested();
    void helpRequested();

private:
    shared::TStxPngButton *makeButton(const QString &name, const QString &text, int picture);

    shared::TStxPngButton *m_newJob = nullptr;
    shared::TStxPngButton *m_showSaves = nullptr;
    shared::TStxPngButton *m_restore = nullptr;
    shared::TStxPngButton *m_help = nullptr;
    QLabel *m_closeLink = nullptr;
    QCheckBox *m_dontShowAgain = nullptr;
};

} // namespace sv::console::forms
