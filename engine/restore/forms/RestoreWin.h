#pragma once

#include "engine/restore/RestoreEngine.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace sv::shared {
class TStxWizard;
}
class QTreeWidget;

namespace sv::engine::forms {

// The restore wizard: versions, folders, options; then the restore and its
// report.
class TRestoreWin final : public QDialog
{
    Q_OBJECT
public:
    explicit TRestoreWin(QWidget *parent = nullptr);
    ~TRestoreWin() override;

    // Sets the opened file (a job file or a restore settings file), builds the
    // versions and shows the first page (the folders page when there is one
    // version only).
    void open(const QString &file);
    int page() const;
    // Next: true when the page could be left (the last page runs the restore).
    bool next();
    void previous();
    // Saves the choices and the individual selection; called however the wizard
    // closes.
    void saveChoices();

    QListWidget *versions() const { return m_versions; }
    QTreeWidget *folders() const { return m_folders; }
    QRadioButton *modeButton(int mode) const { return m_modes[mode]; }
    QRadioButton *constraintButton(int c) const { return m_constraints[c]; }
    QCheckBox *selective() const { return m_selective; }
    QCheckBox *registryBox() const { return m_registry; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    const TRestoreToken &token() const { return m_token; }
    QString selectionFile() const { return m_selectionFile; }
    // Changes the target of a line of the folders page.
    void setTarget(int row, const QString &folder);

    // Test seams: the report window (returns whether the wizard closes
    // afterwards) and the restore's windows.
    std::function<bool(const TRestoreResult &)> showReport;
    std::function<std::unique_ptr<RestoreUi>()> makeRestoreUi;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildVersions();
    void showPage(int page);
    void enterFolders();
    bool leaveVersions();
    bool leaveFolders();
    bool runRestore();
    void deleteSelectedVersions();
    void optionsToToken();
    void tokenToOptions(bool selective);
    void updateButtons();
    void offerUnmount();

    QString m_opened;
    QString m_settings;
    QStringList m_versionPaths;
    TRestoreToken m_token;
    QString m_listing;
    QString m_selectionFile;
    bool m_saved = false;
    // The job as loaded for its versions, after the offer to mount its drives; null for a
    // restore settings file. Its drives are offered for unmounting when the wizard closes.
    std::unique_ptr<TDuvarelRec> m_job;
    bool m_unmountOffered = false;

    QStackedWidget *m_pages;
    shared::TStxWizard *m_band;
    QListWidget *m_versions;
    QLabel *m_header;
    QTreeWidget *m_folders;
    QCheckBox *m_registry;
    QRadioButton *m_modes[3];
    QRadioButton *m_constraints[4];
    QCheckBox *m_overwriteRO;
    QCheckBox *m_keepAttr;
    QCheckBox *m_msgMissing;
    QCheckBox *m_msgCant;
    QCheckBox *m_selective;
    QPushButton *m_selectButton;
    QPushButton *m_previous;
    QPushButton *m_next;
};

} // namespace sv::engine::forms
