#pragma once

#include "engine/restore/RestoreEngine.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace sv::engine {
struct TDuvarelRec;
}

namespace sv::engine::forms {

// The report window "Bilan de la restauration".
class TRestoreReportForm final : public QDialog
{
    Q_OBJECT
public:
    TRestoreReportForm(const TRestoreResult &result, QWidget *parent = nullptr);
    QCheckBox *closeWizard() const { return m_close; }
    QString memoText() const;

private:
    QPlainTextEdit *m_memo;
    QCheckBox *m_close;
};

// The special selection window "Sélection spéciale": ticks or unticks the lines
// of the file selection whose name matches a mask.
class TSpecialSelectForm final : public QDialog
{
    Q_OBJECT
public:
    enum Before
    {
        UntickAll,
        KeepTicks,
        TickAll
    };
    explicit TSpecialSelectForm(QWidget *parent = nullptr);
    Before before() const;
    bool tick() const;
    QString mask() const;
    bool fullPaths() const;

private:
    QRadioButton *m_before[3];
    QRadioButton *m_tick;
    QRadioButton *m_untick;
    QLineEdit *m_mask;
    QCheckBox *m_fullPaths;
};

// The file selection window "Contrôle de la restauration": one ticked line per
// listing line; validating writes the ticked listing lines into the selection
// file, "Annuler" leaves the file as it was, and closing the window any other
// way (close box, Escape) asks whether the ticks are to be kept.
class TRestoreSelectForm final : public QDialog
{
    Q_OBJECT
public:
    TRestoreSelectForm(const QString &listing, const QString &selectionFile, QWidget *parent = nullptr);
    QTreeWidget *list() const { return m_list; }
    void setAll(bool ticked);
    // Writes the ticked lines, in listing order, into the selection file.
    bool save(QString *error = nullptr);
    // The close box and Escape.
    void reject() override;
    // Applies a special selection: first the "before" choice, then every line
    // whose file name (or full path) contains the mask, with the wildcards * and
    // ?, without regard to case, is ticked or unticked.
    void applySpecial(TSpecialSelectForm::Before before, bool tick, const QString &mask, bool fullPaths);

protected:
    void done(int result) override;

private:
    // Saves, or tells why it could not; false keeps the window open.
    bool saveOrTell();
    void loadDescriptions(bool load);
    void loadIcons(bool load);
    void sortClicked(int column);

    QString m_selectionFile;
    QTreeWidget *m_list;
    QCheckBox *m_loadIcons;
    QCheckBox *m_loadDescriptions;
    bool m_descriptionsLoaded = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The no-version window ("Impossible de lancer la restauration.").
class TCantRestoreForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TCantRestoreForm(QWidget *parent = nullptr);
};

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

// The restore entry's windows, for the engine's command line.
void ShowRestoreWizard(const QString &file);
void ShowCantRestoreWindow(const QString &file);
void ShowDecryptWindow();

} // namespace sv::engine::forms
