#pragma once

#include "engine/restore/RestoreEngine.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QTreeWidget;
class QPushButton;

namespace sv::engine::forms {

// The restore progress window ("Sarvio - Restauration"): two bars, the counter, the list of
// what happened to each file and a Cancel button (no confirmation).
class TRestoreProgressForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TRestoreProgressForm(QWidget *parent = nullptr);

    QProgressBar *totalBar() const { return m_total; }
    QProgressBar *fileBar() const { return m_file; }
    QLabel *counter() const { return m_counter; }
    QTreeWidget *list() const { return m_list; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void cancelPressed();

private:
    QProgressBar *m_total;
    QProgressBar *m_file;
    QLabel *m_counter;
    QTreeWidget *m_list;
    QPushButton *m_cancel;
};

// The engine's view of the window.
class FormRestoreProgress final : public RestoreProgress
{
public:
    // The list keeps the lines of the latest files only: a restore of a million files would
    // otherwise hold a line per file for as long as the window lives.
    static constexpr int kShownLines = 1000;

    explicit FormRestoreProgress(QWidget *parent = nullptr);
    ~FormRestoreProgress() override;
    void setTotalPercent(int percent) override;
    void setFilePercent(int percent) override;
    void setCounterText(const QString &text) override;
    void addLine(const QDateTime &when, const QString &text, int decision) override;
    TRestoreProgressForm *form() const { return m_form; }

private:
    TRestoreProgressForm *m_form;
};

// The restore's windows on a screen: message boxes through the suite's box (answerable in
// tests), the progress window, the password dialog of the installed CryptUi.
class WidgetRestoreUi final : public RestoreUi
{
public:
    explicit WidgetRestoreUi(QWidget *parent = nullptr);
    MsgAnswer messageBox(const QString &text, MsgIcon icon, MsgButtons buttons) override;
    int abortRetryIgnore(const QString &text, bool warning, int unattended) override;
    std::unique_ptr<RestoreProgress> progressWindow() override;
    QString openFileDialog(const QString &title, const QString &filter) override;

private:
    QWidget *m_parent;
};

} // namespace sv::engine::forms
