#pragma once

#include "DiscStartOptions.h"
#include "engine/storage/burner/DiscStartExit.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sv::burner {
class TStxCDBurner;
}

namespace sv::discstart {

// discstart's exit codes (ui/DiscStartExit.h).
inline constexpr int ExitDone = burner::DiscStartDone;
inline constexpr int ExitNoParams = burner::DiscStartNoParams;
inline constexpr int ExitFailed = burner::DiscStartFailed;
inline constexpr int ExitNoBurner = burner::DiscStartNoBurner;

// discstart's window: the disc title (filled in from the command line), "close when done"
// (ticked), the device written to, Graver and Fermer. With -start the writing begins by itself
// once the window is up. When it ends well, -delete empties the staging folder and a ticked box
// closes the window. A failed writing keeps the staged files; the window closes only when the
// box is ticked, leaving the error to svkernel, and otherwise shows it.
class TDiscStartForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TDiscStartForm(const DiscStartOptions &options, QWidget *parent = nullptr);
    ~TDiscStartForm() override;

    // Shows the window and, with -start, begins the writing after `startDelayMs`. Without a
    // writer the window ends at once with ExitNoBurner.
    void begin(int startDelayMs = 500);
    int exitCode() const { return m_exitCode; }
    bool ended() const { return m_ended; }
    burner::TStxCDBurner &burner() { return *m_burner; }

public slots:
    void startBurn();

signals:
    // The window closed; exitCode() tells how.
    void finishedWith(int exitCode);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void handleBurnDone(int result);
    void end(int code);

    DiscStartOptions m_options;
    burner::TStxCDBurner *m_burner = nullptr;
    QLineEdit *m_title = nullptr;
    QCheckBox *m_closeWhenDone = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_burn = nullptr;
    QPushButton *m_close = nullptr;
    int m_exitCode = ExitDone;
    bool m_ended = false;
};

} // namespace sv::discstart
