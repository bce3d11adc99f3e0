#pragma once

#include "editor/EditorCall.h"
#include "editor/forms/EditorDialogs.h"
#include "shared/JobFile.h"

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QThread;
class QToolButton;

namespace sv::editor::forms {

class CompressionPage;
class CopyOptionsPage;
class EncryptionPage;
class FinishPage;
class StaticSchedulePage;

// "Sarvio - Créateur de copie": the eight pages that make or edit one job file.
//
// The wizard keeps one job record for the job being edited. The pages and the option dialogs
// show it; the pages store into it when the job is saved, the option dialogs when they are
// validated. Loading sets every control from the record and changes nothing in it, so a job
// opened and saved unchanged keeps every value.
class TJobWizardForm : public QDialog
{
    Q_OBJECT

public:
    enum Page
    {
        PageGeneral = 0,
        PageSources = 1,
        PageTarget = 2,
        PageCompression = 3,
        PageEncryption = 4,
        PageCopyOptions = 5,
        PageSchedule = 6,
        PageFinish = 7
    };

    // Asks where to save a job (mode 0): the chosen path, empty when cancelled. The default is
    // the save dialog with the job filter and the extension "sv4".
    using SaveFileAsker = std::function<QString(QWidget *parent, const QString &suggestedName)>;
    // The disc burner: its staging folder when a burner is present, else an empty text. The
    // default asks the engine's burner component.
    using BurnerProbe = std::function<QString()>;

    TJobWizardForm(const TJobEditorCall &call, const EditorDialogs &dialogs, QWidget *parent = nullptr);
    ~TJobWizardForm() override;

    // Sets every control from the job file before the wizard is shown (edit and template calls).
    // False with a French text when the file cannot be read.
    [[nodiscard]] bool loadJob(const QString &file, QString *error = nullptr);
    // A job made from nothing: the owner and the source folders the settings hand over.
    void startNewJob(const QString &owner, const QStringList &sources);

    // True once the job file has been written.
    bool saved() const;
    // The file written (or to be written in edit mode).
    QString savedFile() const;

    // --- driving the wizard ----------------------------------------------------------------
    int currentPage() const;
    // "Suivant>>" / "Terminer" and "<<Précédent".
    void goNext();
    void goBack();
    // The folders and items dropped on the wizard, as a file manager drops them: on the source
    // page each folder joins the list, on the target page a folder becomes the target; anything
    // that is not a folder is refused with a message.
    void dropPaths(const QStringList &paths);
    QStringList sourceList() const;
    // The size count of "Calculer" runs.
    bool isCounting() const;

    // The record being edited (what the next save starts from).
    shared::JobFile &job() { return m_job; }

    CompressionPage *compressionPage() const { return m_compression; }
    EncryptionPage *encryptionPage() const { return m_encryption; }
    CopyOptionsPage *copyOptionsPage() const { return m_copyOptions; }
    StaticSchedulePage *schedulePage() const { return m_schedule; }
    FinishPage *finishPage() const { return m_finish; }

    // Seams for tests.
    void setSaveFileAsker(SaveFileAsker asker) { m_askSaveFile = std::move(asker); }
    void setBurnerProbe(BurnerProbe probe);

    // The job-file filter of the editor's dialogs.
    static QString jobFileFilter();

Q_SIGNALS:
    // The size estimate has been shown (or the count was stopped).
    void countFinished();

public Q_SLOTS:
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildGeneralPage();
    QWidget *buildSourcePage();
    QWidget *buildTargetPage();
    void showPage(int page);
    void updateButtons();

    // Record <-> controls.
    void resetRecord(const shared::JobFile &job);
    void setControlsFromRecord();
    void storeControlsIntoRecord();

    // Page 0.
    int method() const;
    void applyMethodState(bool clearOthers);
    void applyDependencies();
    bool compressionOn() const;
    bool encryptionOn() const;
    void onMethodClicked(int method);
    void onStandardCompressToggled();

    // Page 1.
    bool checkSources();
    void addSources();
    void removeSources();
    void showSourceMenu(const QPoint &at);
    void onRecursionActivated(int index);
    void calculate();
    void stopCounting();
    void countDone(qint64 total, bool wholeList, bool stopped);

    // Page 2.
    void browseTarget();
    void openDynamicDestination();
    void openFtp();
    void openLan();
    void probeBurner();
    void onBurnToggled(bool checked);
    void applyBurnState();

    void openAdvancedOptions();
    void notAvailable();
    bool save();
    bool writeJob(const QString &path, bool newJob, const shared::JobSaveOptions &options, QString *error);
    bool confirmClose();

    TJobEditorCall m_call;
    EditorDialogs m_dialogs;
    shared::JobFile m_job;
    bool m_loading = false;
    bool m_saved = false;
    QString m_savedFile;
    int m_loadedMethod = 0;
    struct Dependencies
    {
        bool compression = false;
        bool recopy = false;
        bool encryption = false;
        bool synchronisation = false;
    };
    Dependencies m_dependencies;
    bool m_dependenciesApplied = false;
    bool m_recursionChosen = false;

    SaveFileAsker m_askSaveFile;
    BurnerProbe m_burnerProbe;
    bool m_burnerProbed = false;
    QString m_stagingFolder;
    QString m_targetBeforeBurn;

    QTabWidget *m_pages = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;

    // Général
    QRadioButton *m_standard = nullptr;
    QRadioButton *m_mirror = nullptr;
    QRadioButton *m_sync = nullptr;
    QComboBox *m_standardMode = nullptr;
    QCheckBox *m_standardCompress = nullptr;
    QCheckBox *m_standardEncrypt = nullptr;
    QCheckBox *m_deleteDest = nullptr;
    QComboBox *m_mirrorMode = nullptr;
    QCheckBox *m_mirrorCompress = nullptr;
    QCheckBox *m_mirrorEncrypt = nullptr;
    QCheckBox *m_ftp = nullptr;

    // Paramètres sources
    QListWidget *m_sources = nullptr;
    QPushButton *m_addSource = nullptr;
    QPushButton *m_removeSource = nullptr;
    QComboBox *m_recursive = nullptr;
    QLineEdit *m_sizeText = nullptr;
    QPushButton *m_calculate = nullptr;
    QThread *m_counter = nullptr;
    std::shared_ptr<std::atomic_bool> m_stopCount;
    int m_countGeneration = 0;

    // Paramètres cible
    QLineEdit *m_target = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_dynamic = nullptr;
    QPushButton *m_ftpButton = nullptr;
    QPushButton *m_lanButton = nullptr;
    QGroupBox *m_burnBox = nullptr;
    QCheckBox *m_burn = nullptr;
    QRadioButton *m_burnModes[3] = {nullptr, nullptr, nullptr};
    QLineEdit *m_cdName = nullptr;
    QCheckBox *m_cleanBefore = nullptr;
    QCheckBox *m_cleanAfter = nullptr;

    CompressionPage *m_compression = nullptr;
    EncryptionPage *m_encryption = nullptr;
    CopyOptionsPage *m_copyOptions = nullptr;
    StaticSchedulePage *m_schedule = nullptr;
    FinishPage *m_finish = nullptr;
};

} // namespace sv::editor::forms
