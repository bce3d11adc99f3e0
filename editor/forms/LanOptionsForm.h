#pragma once

#include "shared/JobFile.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace sv::editor::forms {

// "Options LAN": the network drives a job connects before its run, one block for the target and
// one for the source. The dialog edits a copy of the fields; "&OK" stores them into the record
// (and moves the job's target onto the target drive), "&Annuler" leaves the record as it was.
class TLanOptionsForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog over the record; true when it was closed with "&OK" and stored.
    static bool edit(QWidget *parent, shared::JobFile &job);

    explicit TLanOptionsForm(const shared::JobFile &job, QWidget *parent = nullptr);

    // Sets the controls from a record / stores them into one (the target moved as "&OK" does).
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;
    // The closing check; shows the refusal and returns false when a checked block has no path.
    bool checkAll();

    // The target once the drive of a checked target block is applied to it.
    static QString targetOnDrive(const QString &target, const QString &driveText);

    static QString missingPathText();

public Q_SLOTS:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Block
    {
        QCheckBox *check = nullptr;
        QComboBox *drive = nullptr;
        QLineEdit *path = nullptr;
        QPushButton *browse = nullptr;
        QLineEdit *password = nullptr;
        QCheckBox *manual = nullptr;
        QCheckBox *unmount = nullptr;
        QList<QWidget *> labels;
    };
    QWidget *buildBlock(Block &block, const QString &which, const QString &name);
    void updateStates();

    Block m_target;
    Block m_source;
};

} // namespace sv::editor::forms
