// The job wizard driven offscreen as a user drives it: methods, pages, checks, drops, the size
// count, the save in its three modes, and what the saved file makes svkernel do.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "editor/FolderSizeCounter.h"
#include "editor/forms/AdvancedOptionsForm.h"
#include "editor/forms/CompressionPage.h"
#include "editor/forms/FinishPage.h"
#include "editor/forms/JobWizardForm.h"
#include "engine/restore/RestoreCli.h"
#include "platform/DBusHelpers.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/PasswordVerifier.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDropEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using sv::editor::TJobEditorCall;
using sv::editor::forms::EditorDialogs;
using sv::editor::forms::TJobWizardForm;
using sv::platform::IniFile;
using sv::shared::Defaults;
using sv::shared::JobFile;
using sv::shared::MessageBox;
using namespace sv::test;

namespace {

// Looks a child up by object name and type, whether or not it is on the page shown, since
// findChild also reaches hidden widgets. A name that is absent or of another type aborts the whole
// test run through qFatal, so a renamed widget stops every test at once instead of failing later
// on a null pointer.
template <typename T> T *find(QWidget *form, const char *name)
{
    T *widget = form->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// A check box or radio button reacts only on its box and its text: it is clicked near its left
// edge.
void click(QWidget *form, const char *name)
{
    QAbstractButton *button = find<QAbstractButton>(form, name);
    // Only a QPushButton is clicked at its centre; every other button, check boxes and radio
    // buttons alike, is clicked 6 pixels in from the left and halfway down, where its box sits.
    const bool push = qobject_cast<QPushButton *>(button) != nullptr;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      push ? button->rect().center() : QPoint(6, button->height() / 2));
}

void type(QWidget *form, const char *name, const QString &text)
{
    QLineEdit *edit = find<QLineEdit>(form, name);
    // Clearing first makes the typed text replace what the field held; an empty text therefore
    // leaves the field blank, which is how the blank-name rows are typed.
    edit->clear();
    // Key clicks carry Latin-1 only; other texts come in as a paste would.
    bool ascii = true;
    // The text goes through key clicks only when every code unit is below 0x80: "Secret de la
    // sauvegarde" is typed key by key, while a single accented letter, as in "changée", sends the
    // whole text through insert().
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// Clicks the wizard's forward button; on the last page that same button reads "Terminer" and
// triggers the save, so the tests finish a job by calling next.
void next(QWidget *form)
{
    click(form, "nextButton");
}

// Clicks the wizard's back button; the tests use it to walk back over skipped pages and to step
// back from the target page to the first page.
void back(QWidget *form)
{
    click(form, "backButton");
}

// Drops the paths on the wizard as a file manager does: a text/uri-list of file URLs, names
// percent-encoded byte by byte.
void dropOn(QWidget *form, const QStringList &paths)
{
    // Each path is turned into its raw bytes by encodeFileName and percent-encoded with '/' kept,
    // so a Latin-1 byte such as 0xE9 travels as "%E9" and the wizard receives the exact bytes even
    // when they are not UTF-8. The drag-enter must be accepted before the drop is sent; a refused
    // enter fails the verification and ends the helper without sending the drop.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromEncoded("file://" + sv::platform::encodeFileName(path).toPercentEncoding("/"));
    data.setUrls(urls);
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
}

// The texts of the boxes shown, with their line breaks as written in the catalogue.
QStringList errorsShown()
{
    // MessageBox::shown() records each box the wizard raised in order; the text is copied before
    // replace() so the recorded entry itself is not altered.
    QStringList texts;
    for (const MessageBox::Shown &shown : MessageBox::shown())
        texts << QString(shown.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return texts;
}

// An empty text means no box is expected and gives an empty list; any other text gives a
// one-element list, normalised like errorsShown() so catalogue texts written with "\r\n" compare
// equal.
QStringList expectedBoxes(const QString &text)
{
    return text.isEmpty() ? QStringList()
                          : QStringList{QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))};
}

// Every key of every section, as the file holds it.
QMap<QString, QString> keysOf(const QString &path)
{
    // Sections and keys are lower-cased and joined with '/', so "Copy" and "Method" become
    // "copy/method"; a change of letter case in a name does not count as a difference, while
    // values are compared exactly as the file holds them.
    const IniFile ini(path);
    QMap<QString, QString> keys;
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section))
            keys.insert(section.toLower() + QLatin1Char('/') + key.toLower(), ini.readString(section, key));
    }
    return keys;
}

// Opens the file anew on each call, so the value read is whatever is on disk at that moment,
// including after the wizard rewrote it.
QString value(const QString &path, const char *section, const char *key)
{
    return IniFile(path).readString(QString::fromLatin1(section), QString::fromLatin1(key));
}

// Used as the encryption password, the archive password and the restore password alike; being
// plain ASCII, it reaches the fields as key clicks.
const QString kPassword = QStringLiteral("Secret de la sauvegarde");

} // namespace

// The console's window as the bus shows it: it records message 1201.
class ConsoleStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.IMessage")

public:
    // One entry per call received, in arrival order, as (first argument, second argument); the
    // save test compares the whole list, so an extra or repeated call fails it.
    QList<QPair<int, int>> messages;

public slots:
    // Exported as a slot under the class's D-Bus interface, so a bus call of Message with two
    // integers on the registered path lands here.
    void Message(int p1, int p2) { messages.append({p1, p2}); }
};

// The test cases share one temporary folder for the whole run: initTestCase builds the source tree
// and the jobs folder once, and init empties the queued box answers and the recorded boxes before
// each case. Several cases change global settings and put them back themselves, since the cases
// run one after another in one process.
class TestEditorWizard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source; // "<tmp>/Documents" with a few files
    QString m_jobs;   // an existing folder for created jobs

    // A wizard that creates its job in m_jobs (or as `call` says), without a burner.
    std::unique_ptr<TJobWizardForm> makeWizard(const TJobEditorCall &call, const EditorDialogs &dialogs = {})
    {
        // Each wizard is built with both outside effects replaced: the burner probe answers with
        // an empty string, which the burning test shows leaves the burning box disabled, and the
        // save dialog answers with an empty string, which the save tests show counts as a
        // cancelled dialog.
        auto form = std::make_unique<TJobWizardForm>(call, dialogs);
        form->setBurnerProbe([] { return QString(); });
        form->setSaveFileAsker([](QWidget *, const QString &) { return QString(); });
        return form;
    }

    TJobEditorCall createIn(const QString &folder) const
    {
        // The wizard is asked to create a new job whose file goes into the given folder under the
        // name typed on the last page.
        TJobEditorCall call;
        call.mode = TJobEditorCall::CreateInFolder;
        call.folder = folder;
        return call;
    }

    QString fresh(const QString &name) const
    {
        // Any folder of that name left by an earlier data row or test is removed first, so each
        // row starts with an empty folder; the path is returned for the caller to use.
        const QString path = m_dir.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

    // From the first page to the last: the source and target given, every check passed.
    void walkToFinish(TJobWizardForm *form, const QString &target)
    {
        // Pages are checked in order so the walk can start from any page: an edited job or one
        // given sources skips the drop, and a wizard already on the target page skips both
        // branches.
        if (form->currentPage() == TJobWizardForm::PageGeneral)
            next(form);
        if (form->currentPage() == TJobWizardForm::PageSources) {
            // A list already filled, from startNewJob or a loaded job, is kept as it is; only an
            // empty one gets the shared source folder, since the source page refuses to be left
            // empty.
            if (form->sourceList().isEmpty())
                dropOn(form, {m_source});
            next(form);
        }
        // isNull and not isEmpty: passing QString() keeps whatever target the job already has,
        // while an empty but non-null string would clear the field.
        if (!target.isNull())
            type(form, "targetEdit", target);
        // At most eight clicks, so a page whose check refuses to let the wizard go on cannot loop
        // forever; the comparison below then reports the page it stopped on.
        for (int guard = 0; guard < 8 && form->currentPage() != TJobWizardForm::PageFinish; ++guard)
            next(form);
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageFinish));
    }

    // A job with every section filled with values other than the editor's defaults, written by
    // the shared model itself: the file a user has and expects to keep.
    JobFile richJob(const QString &target) const
    {
        // Starts from the editor's defaults and changes each field to a value the defaults do not
        // have, so a field the wizard drops or resets shows up as a changed key.
        JobFile job(Defaults::Editor);
        // A fixed GUID, so a save that made a new one would show as a changed key.
        job.infos.GUID = QStringLiteral("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
        job.infos.Owner = QString::fromUtf8("Hélène");
        job.infos.Description = QStringLiteral("Tout est rempli");
        job.copy.Method = sv::shared::MethodStandard;
        job.copy.Mode = sv::shared::ModeDifferential;
        // A second source with accented letters tests that the list and non-ASCII text survive the
        // load and save.
        job.copy.Source = {m_source, QString::fromUtf8("/srv/données partagées/été")};
        job.copy.Destination = target;
        job.copy.Recursive = sv::shared::RecursiveNone;
        job.copy.DeleteDestDirectory = true;
        job.copy.CheckAfter = true;
        job.copy.DelAfter = true;
        job.copy.HiddenAndSystem = true;
        job.copy.OverwriteRO = true;
        job.copy.KeepAttr = true;
        job.copy.DestMustExists = true;
        job.copy.IgnoreSysShared = true;
        job.copy.UseAutoExcludeList = false;
        job.copy.RecopyIfDestModified = true;
        job.copy.IncludeExcludeMode = sv::shared::FilterExclude;
        job.copy.IncludeExcludeParams = {QStringLiteral("*.tmp"), QStringLiteral("~*")};
        job.copy.FullInEx = true;
        job.copy.SizeUse1 = true;
        job.copy.SizeLw1 = true;
        job.copy.KeySize1 = 4096;
        job.copy.SizeUse2 = true;
        job.copy.SizeHg2 = true;
        job.copy.KeySize2 = 12;
        job.copy.ArchAttrReset = false;
        job.copy.ArchAttrSelectiveMode = sv::shared::ArchAttrOnlySet;
        job.copy.DateUse = true;
        job.copy.DateRelativeUse = true;
        // The relative date is set through its setter rather than as a raw field.
        job.copy.setDateValueDays(30);
        job.copy.DateL = true;
        job.copy.NetworkSrcOpt = sv::shared::NetworkConnectOrAsk;
        job.copy.NetworkSrcDrive = QLatin1Char('Z');
        job.copy.NetworkSrcPwd = QStringLiteral("reseau");
        // In the C++ literal each doubled backslash is one backslash, so the value stored is the
        // two-backslash share path \\serveur\partage.
        job.copy.NetworkSrcPath = QStringLiteral("\\\\serveur\\partage");
        job.copy.NetworkSrcUnmount = true;
        job.copy.NetworkDstOpt = sv::shared::NetworkConnect;
        job.copy.NetworkDstDrive = QLatin1Char('Y');
        job.copy.NetworkDstPath = QStringLiteral("\\\\nas\\copies");
        job.rstOpt.Use = true;
        job.rstOpt.CopySVLoader = true;
        job.zipOpt.Use = true;
        // The %SV_DAY% variable is kept as written; the file compare checks that the wizard stores
        // it unexpanded.
        job.zipOpt.ZFileName = QStringLiteral("Archive %SV_DAY%.zip");
        job.zipOpt.ZProtect = true;
        job.zipOpt.ZPwd = QStringLiteral("zip secret");
        job.zipOpt.ZTempPath = QStringLiteral("/var/tmp/travail/");
        job.zipOpt.ZInPlaceProceed = false;
        job.zipOpt.ZJustStore = true;
        job.burnOpt.Use = true;
        job.burnOpt.Mode = sv::shared::BurnStartWizard;
        job.burnOpt.CDName = QStringLiteral("DISQUE");
        job.burnOpt.CleanBurnZoneBefore = true;
        job.burnOpt.CleanBurnZoneAfter = true;
        job.miscOpt.ShowFilesAtEnd = true;
        job.miscOpt.VsHide = true;
        job.miscOpt.Trace = true;
        job.miscOpt.NoEndWin = true;
        job.miscOpt.NoAutoClose = false;
        job.miscOpt.NewState = sv::shared::StateRestart;
        job.ftpOptions.Use = true;
        job.ftpOptions.Server = QStringLiteral("ftp.example.org");
        job.ftpOptions.Disk = QStringLiteral("W");
        job.ftpOptions.Directory = QStringLiteral("/copies");
        job.ftpOptions.User = QStringLiteral("moi");
        job.ftpOptions.Password = QStringLiteral("ftp secret");
        job.encryptOpt.Use = true;
        job.encryptOpt.Key = QStringLiteral("chiffre");
        job.autoDelete.Mode = sv::shared::AutoDeleteByAge;
        job.autoDelete.Param = QStringLiteral("48");
        job.autoDelete.BeforeCopy = false;
        job.staticSchdl.OnLaunch = true;
        job.staticSchdl.OnClose = true;
        job.errorOpt.Mode = sv::shared::ErrorAutoChoice;
        job.errorOpt.Default = sv::shared::ErrorRetry;
        job.errorOpt.RetryNumber = 7;
        job.errorOpt.AutoDelay = 9;
        job.errorOpt.DontCloseWinOnError = false;
        job.errorOpt.AutoRegenerate = true;
        job.errorOpt.ExecCmdOnError = true;
        job.errorOpt.CmdLine = QStringLiteral("logger erreur");
        job.smartRelink.Use = false;
        job.linkBefore.Use = true;
        job.linkBefore.Path = QStringLiteral("/usr/local/bin/avant");
        job.linkBefore.Parameters = QStringLiteral("-q");
        job.linkBefore.ShowMode = sv::shared::ShowMinimised;
        job.linkBefore.RunMode = sv::shared::RunWaitEnd;
        job.linkBefore.UseCodeOpt = true;
        job.linkBefore.CodeAction = sv::shared::AbortIfGreater;
        job.linkBefore.RetCode = 3;
        job.linkAfter.Use = true;
        job.linkAfter.Path = QStringLiteral("/usr/local/bin/apres");
        job.linkAfter.ShowMode = sv::shared::ShowHidden;
        job.startMessage.ShowMessage = true;
        job.startMessage.Message = QStringLiteral("Brancher le disque ?");
        job.startMessage.AutoChoice = true;
        job.startMessage.AutoTimer = 15;
        job.startMessage.AutoDefault = sv::shared::AnswerNo;
        job.registryOpt.Use = true;
        // A registry key written with single backslashes once the C++ escapes are read.
        job.registryOpt.Keys = {QStringLiteral("HKEY_CURRENT_USER\\Software\\A")};
        job.registryOpt.FileName = QStringLiteral("Base.reg");
        job.rmvbOpt.DiskPresenceCheck = true;
        job.rmvbOpt.DiskPresenceLetter = QLatin1Char('E');
        job.rmvbOpt.DiskPresenceRequestInsert = true;
        job.rmvbOpt.DiskNameCheck = true;
        job.rmvbOpt.DiskNameLetter = QLatin1Char('F');
        job.rmvbOpt.DiskNameName = QStringLiteral("CLE");
        job.reportOpt.Use = true;
        job.reportOpt.LogDates = false;
        job.reportOpt.Percent = 90;
        job.reportOpt.FullLog = sv::shared::ReportMaximal;
        job.reportOpt.RptAutoValidForm = true;
        // The report showing choice goes through its setter like the relative date above.
        job.reportOpt.setShowing(sv::shared::ReportShowing::Ask);
        job.reportOpt.FileName = QStringLiteral("%SV_RELPATHNAME%.RP4");
        job.reportOpt.Mode = sv::shared::ReportAppend;
        job.reportOpt.SendMail = true;
        job.reportOpt.MailSender = QStringLiteral("copies@example.org");
        job.reportOpt.MailRcpt = QStringLiteral("moi@example.org");
        job.reportOpt.MailSMTP = QStringLiteral("smtp.example.org");
        job.reportOpt.MailPort = 587;
        job.reportOpt.MailSubject = QStringLiteral("Rapport");
        job.reportOpt.MailUseAuth = true;
        job.reportOpt.MailUser = QStringLiteral("moi");
        job.reportOpt.MailPasswd = QStringLiteral("mail secret");
        return job;
    }

private slots:
    void initTestCase()
    {
        // Every case writes under this folder, so nothing can run without it.
        QVERIFY(m_dir.isValid());
        // The expected texts throughout are French, and the locale is set before any wizard or
        // size text is built.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "des notes\n");
        // A larger file and two nested folders, so a copy that does not recurse or cuts files
        // short differs from the source tree.
        writeFile(m_source + QStringLiteral("/Photos/plage.jpg"), QByteArray(70000, 'p'));
        writeFile(m_source + QStringLiteral("/Photos/Vacances/ete.txt"), "soleil\n");
        m_jobs = m_dir.filePath(QStringLiteral("Copies"));
        // The shared folder for created jobs, used by cases that never read their saved file.
        QVERIFY(QDir().mkpath(m_jobs));
        // The close question would stop every test that closes a wizard.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::ShowWarnDlgOnCC, false));
        // A box no test expected would wait for a user forever: it is closed, and the test sees
        // it in MessageBox::shown().
        auto *unexpected = new QTimer(this);
        // Polls for any modal QMessageBox; boxes the tests expect are answered through
        // MessageBox::setNextAnswer, so only an unexpected one is still open here.
        connect(unexpected, &QTimer::timeout, this, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                qWarning("unexpected box: %s", qPrintable(box->text()));
                box->reject();
            }
        });
        // Every 200 ms for the whole run; the timer is owned by the test object and stops with it.
        unexpected->start(200);
    }

    // Names that are not UTF-8 are beyond QDir: the folder is emptied by its bytes.
    void cleanupTestCase()
    {
        std::error_code error;
        // The error_code overload does not throw, so a leftover that cannot be removed does not
        // fail the run.
        std::filesystem::remove_all(QFile::encodeName(m_dir.path()).toStdString(), error);
    }

    void init()
    {
        // Answers queued by an earlier case that failed before using them would otherwise answer
        // this case's first box.
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
    }

    // Each method through every page, saved, then run by svkernel: what the backup holds (or,
    // for an archive or encrypted files, what its restore gives back) is the source.
    void methodEndToEnd_data()
    {
        // method names the radio button to click; mode is the index set in that method's mode
        // combo, ignored for synchronisation; zip, encrypt and dynamic turn on compression,
        // encryption and a dated target.
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("zip");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("dynamic");
        QTest::newRow("standard") << "standardMethod" << 1 << false << false << false;
        QTest::newRow("mirror") << "mirrorMethod" << 2 << false << false << false;
        QTest::newRow("synchronisation") << "syncMethod" << 1 << false << false << false;
        QTest::newRow("standard with ZIP") << "standardMethod" << 0 << true << false << false;
        QTest::newRow("mirror with encryption") << "mirrorMethod" << 1 << false << true << false;
        QTest::newRow("standard with dynamic target") << "standardMethod" << 1 << false << false << true;
    }

    void methodEndToEnd()
    {
        QFETCH(QString, method);
        QFETCH(int, mode);
        QFETCH(bool, zip);
        QFETCH(bool, encrypt);
        QFETCH(bool, dynamic);
        // The mirror rows are those where both flags are false.
        const bool standard = method == QLatin1String("standardMethod");
        const bool sync = method == QLatin1String("syncMethod");
        // Target, restore folder and jobs folder are emptied for each row, so no backup of an
        // earlier row is counted.
        const QString target = fresh(QStringLiteral("Cible"));
        const QString restored = fresh(QStringLiteral("Restauration"));
        const QString jobs = fresh(QStringLiteral("Travaux"));
        // A file the source does not have: the mirror takes it away, synchronisation brings it
        // back into the source (whose content goes straight into the target), the others keep it.
        const QString layout = sync ? target : target + QStringLiteral("/Documents");
        writeFile(layout + QStringLiteral("/disparu.txt"), "plus dans la source\n");

        auto form = makeWizard(createIn(jobs));
        // A new job with owner "Propriétaire" and no sources; the owner must come back from the
        // saved file.
        form->startNewJob(QStringLiteral("Propriétaire"), {});
        form->show();
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Sarvio - Créateur de copie"));
        // On the first page there is nothing to go back to.
        QVERIFY(!find<QPushButton>(form.get(), "backButton")->isEnabled());

        click(form.get(), method.toLatin1().constData());
        // Synchronisation has no mode, compression or encryption boxes, so the prefix is only used
        // by the standard and mirror rows; "mirrorMode", for example, is the mirror's mode combo.
        const char *prefix = standard ? "standard" : "mirror";
        if (!sync) {
            // The combo index is set directly, which still emits the wizard's change signals.
            find<QComboBox>(form.get(), QByteArray(prefix + QByteArray("Mode")).constData())
                ->setCurrentIndex(mode);
            if (zip)
                click(form.get(), QByteArray(prefix + QByteArray("Compress")).constData());
            if (encrypt)
                click(form.get(), QByteArray(prefix + QByteArray("Encrypt")).constData());
        }
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageSources));
        dropOn(form.get(), {m_source});
        QCOMPARE(form->sourceList(), QStringList{m_source});
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageTarget));
        // For the dynamic row the target holds %SV_YEAR%-%SV_MONTHNUM%, which the run expands into
        // a folder named like "yyyy-MM" of today's date; the job file must keep the variables as
        // typed.
        const QString destination = dynamic ? target + QStringLiteral("/%SV_YEAR%-%SV_MONTHNUM%") : target;
        type(form.get(), "targetEdit", destination);
        next(form.get());
        // The compression and encryption pages appear only when their box was checked on the first
        // page.
        if (zip) {
            QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCompression));
            next(form.get());
        }
        if (encrypt) {
            QCOMPARE(form->currentPage(), int(TJobWizardForm::PageEncryption));
            // The same password twice passes the encryption page's confirmation check.
            type(form.get(), "encryptPassword", kPassword);
            type(form.get(), "encryptConfirm", kPassword);
            next(form.get());
        }
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCopyOptions));
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageSchedule));
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageFinish));
        QCOMPARE(find<QPushButton>(form.get(), "nextButton")->text(), QStringLiteral("Terminer"));
        type(form.get(), "jobName", QStringLiteral("Ma copie"));
        next(form.get());
        // On a failed save the recorded boxes are printed, so the reason shows in the test output.
        QVERIFY2(form->saved(), qPrintable(errorsShown().join(QLatin1Char('\n'))));
        QVERIFY(MessageBox::shown().isEmpty());

        // The typed name gets ".SV4" appended in the jobs folder given to the wizard.
        const QString job = jobs + QStringLiteral("/Ma copie.SV4");
        QCOMPARE(form->savedFile(), job);
        // The file stores the method as a number: standard 0, mirror 1, synchronisation 2.
        const int methodValue = standard ? 0 : sync ? 2 : 1;
        QCOMPARE(value(job, "Copy", "Method"), QString::number(methodValue));
        // Synchronisation is stored with mode 1 whatever the combo says; the others store the
        // index chosen.
        QCOMPARE(value(job, "Copy", "Mode"), QString::number(sync ? 1 : mode));
        QCOMPARE(value(job, "Copy", "Source"), m_source);
        QCOMPARE(value(job, "Copy", "Destination"), destination);
        QCOMPARE(value(job, "Copy", "Recursive"), QStringLiteral("1"));
        QCOMPARE(value(job, "ZipOpt", "Use"), zip ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(value(job, "EncryptOpt", "Use"), encrypt ? QStringLiteral("1") : QStringLiteral("0"));
        // Restore information is switched on for every method but synchronisation.
        QCOMPARE(value(job, "RstOpt", "Use"), sync ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(value(job, "Infos", "Owner"), QString::fromUtf8("Propriétaire"));
        QVERIFY(JobFile::isGuid(value(job, "Infos", "GUID")));
        QVERIFY(!value(job, "Infos", "CreationDate").isEmpty());
        // A new job gets "Sauvegarde.zip" as archive name even when compression is off; the zip
        // row then finds that archive in the target.
        if (!sync)
            QCOMPARE(value(job, "ZipOpt", "ZFileName"), QStringLiteral("Sauvegarde.zip"));
        if (encrypt) {
            // A new job takes the strong method: an Argon2id verifier, no MD5 digest.
            QCOMPARE(value(job, "EncryptOpt", "Method"), QStringLiteral("3"));
            QCOMPARE(value(job, "EncryptOpt", "Hash"), QString());
            QVERIFY(sv::shared::PasswordMatchesVerifier(value(job, "EncryptOpt", "Verifier"), kPassword));
            // The stored key decodes with the job's own GUID back to the password typed.
            QCOMPARE(sv::shared::decodeStoredPassword(value(job, "EncryptOpt", "Key"),
                                                      value(job, "Infos", "GUID")),
                     kPassword);
        }

        // The saved file is handed to the engine as a user would run it, with -unattended; its
        // standard error is printed when it fails or does not finish.
        const SvkernelRun run = runSvkernel({job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));

        QString backup = target;
        // The run creates the dated folder under the target; the folders present are printed if
        // the expected name is missing.
        if (dynamic) {
            const QString month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
            const QStringList made = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QVERIFY2(made.contains(month), qPrintable(made.join(QLatin1Char(','))));
            backup = target + QLatin1Char('/') + month;
        }
        if (!zip && !encrypt) {
            // treeOf maps each file's path relative to the folder to its content, so the compare
            // covers names and bytes.
            QMap<QString, QByteArray> copied = treeOf(sync ? backup : backup + QStringLiteral("/Documents"));
            // Synchronisation copied the target-only file back into the source; it is then removed
            // so the source compare below holds and later cases see the source as initTestCase
            // made it.
            if (sync) {
                QCOMPARE(readFile(m_source + QStringLiteral("/disparu.txt")),
                         QByteArray("plus dans la source\n"));
                QVERIFY(QFile::remove(m_source + QStringLiteral("/disparu.txt")));
            }
            // The mirror must have deleted the file. Standard and synchronisation keep it, so
            // take() checks and removes it before comparing; in the dynamic row the file was put
            // in target/Documents, outside the dated folder, so it never appears.
            if (method == QLatin1String("mirrorMethod"))
                QVERIFY2(!copied.contains(QStringLiteral("disparu.txt")),
                         "the mirror kept a file the source lost");
            else if (!dynamic)
                QCOMPARE(copied.take(QStringLiteral("disparu.txt")), QByteArray("plus dans la source\n"));
            QCOMPARE(copied, treeOf(m_source));
        } else {
            // An archive or encrypted copy cannot be compared file by file, so the engine restores
            // it and the restored tree is compared instead.
            if (zip)
                QVERIFY(QFile::exists(backup + QStringLiteral("/Sauvegarde.zip")));
            QMap<QString, QString> env;
            // The restore password goes through the environment variable the restore command
            // reads; the zip row carries it too, unused or not.
            env.insert(QString::fromLatin1(sv::engine::kRestorePasswordVariable), kPassword);
            const SvkernelRun restore = runSvkernel(
                {job, QStringLiteral("/restoreto"), restored, QStringLiteral("-unattended")}, env);
            QVERIFY2(restore.finished && restore.exitCode == 0, qPrintable(restore.stderrText));
            QCOMPARE(treeOf(restored + QStringLiteral("/Documents")), treeOf(m_source));
        }
    }

    // Where the job goes: the save dialog when there is no folder, the folder and the typed name
    // otherwise, the overwrite question for an existing file.
    void saveDestination_data()
    {
        // mode is the call mode given as a number; folderExists decides whether call.folder points
        // at the jobs folder or an absent subfolder of it; typed is the name typed on the last
        // page.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<int>("answer");     // to the overwrite question, when asked
        QTest::addColumn<QString>("chosen"); // what the save dialog answers ("" cancels)
        QTest::addColumn<bool>("dialogAsked");
        QTest::addColumn<QString>("expected"); // file written, "" when the wizard stays
        QTest::addColumn<QString>("message");  // the box shown, if any
        // The overwrite question as written in the catalogue, with its "\r\n"; the comparison
        // helpers turn it into "\n".
        const QString overwrite = QString::fromUtf8("La copie existe déjà.\r\nL'écraser ?");
        // Mode 0 has no folder, so the save dialog is asked and its answer is the file written.
        QTest::newRow("no parameter: save dialog")
            << 0 << true << "Copie" << false << 0 << "choisie.sv4" << true << "choisie.sv4"
            << "";
        QTest::newRow("save dialog cancelled: the wizard stays")
            << 0 << true << "Copie" << false << 0 << "" << true << ""
            << "";
        // A folder that does not exist sends the save too to the dialog instead of creating the
        // folder.
        QTest::newRow("folder that does not exist: save dialog")
            << 1 << false << "Copie" << false << 0 << "ailleurs.sv4" << true << "ailleurs.sv4"
            << "";
        // A typed extension is replaced: "Rapport.txt" is written as "Rapport.SV4", and "Photos"
        // gains the extension.
        QTest::newRow("name typed with .txt")
            << 1 << true << "Rapport.txt" << false << 0 << "" << false << "Rapport.SV4"
            << "";
        QTest::newRow("name without extension")
            << 1 << true << "Photos" << false << 0 << "" << false << "Photos.SV4"
            << "";
        // An empty name raises a box and no file is written.
        QTest::newRow("blank name") << 1 << true << "" << false << 0 << "" << false << ""
                                    << QString::fromUtf8("Votre copie doit être nommée !");
        // With Photos.SV4 already present, No keeps the wizard open and the file as it was, Yes
        // replaces it.
        QTest::newRow("existing file, not replaced")
            << 1 << true << "Photos" << true << int(QMessageBox::No) << "" << false << "" << overwrite;
        QTest::newRow("existing file, replaced") << 1 << true << "Photos" << true << int(QMessageBox::Yes)
                                                 << "" << false << "Photos.SV4" << overwrite;
    }

    void saveDestination()
    {
        QFETCH(int, mode);
        QFETCH(bool, folderExists);
        QFETCH(QString, typed);
        QFETCH(bool, fileExists);
        QFETCH(int, answer);
        QFETCH(QString, chosen);
        QFETCH(bool, dialogAsked);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        // The folder for the job, and a separate one where the save dialog's choice goes, so the
        // test can tell which place the file went to.
        const QString jobs = fresh(QStringLiteral("Destination"));
        const QString elsewhere = fresh(QStringLiteral("Dialogue"));
        // An old file with an owner of its own, so a refused overwrite can be seen to leave it
        // untouched.
        if (fileExists)
            writeFile(jobs + QStringLiteral("/Photos.SV4"), "[Infos]\nOwner=ancien\n");
        TJobEditorCall call;
        call.mode = mode;
        // An absent subfolder stands for a folder that does not exist.
        call.folder = folderExists ? jobs : jobs + QStringLiteral("/absent");
        auto form = makeWizard(call);
        bool asked = false;
        // Replaces the null asker of makeWizard: it records that the dialog was asked, warns when
        // it was not handed the typed name, and answers with a file in the dialog's folder, or
        // with an empty string to cancel.
        form->setSaveFileAsker([&](QWidget *, const QString &name) {
            asked = true;
            if (name != typed)
                qWarning("the save dialog was not given the typed name");
            return chosen.isEmpty() ? QString() : elsewhere + QLatin1Char('/') + chosen;
        });
        form->startNewJob(QString(), {});
        form->show();
        walkToFinish(form.get(), m_dir.filePath(QStringLiteral("Cible")));
        type(form.get(), "jobName", typed);
        // The answer must be queued before the click that raises the box: the row's answer to the
        // overwrite question, or Ok for a box that only informs.
        if (answer)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        else if (!message.isEmpty())
            MessageBox::setNextAnswer(QMessageBox::Ok);
        next(form.get());

        // The dialog must be asked exactly in the rows that say so, and exactly the row's box
        // shown.
        QCOMPARE(asked, dialogAsked);
        QCOMPARE(errorsShown(), expectedBoxes(message));
        QCOMPARE(form->saved(), !expected.isEmpty());
        // A saved job closes the wizard; a refused save keeps it open on the last page.
        QCOMPARE(form->isVisible(), expected.isEmpty());
        if (expected.isEmpty()) {
            QCOMPARE(form->currentPage(), int(TJobWizardForm::PageFinish));
            // After No the old file must still hold its old owner.
            if (fileExists)
                QCOMPARE(value(jobs + QStringLiteral("/Photos.SV4"), "Infos", "Owner"),
                         QStringLiteral("ancien"));
            return;
        }
        // The file lands in the dialog's folder when the dialog was asked, in the jobs folder
        // otherwise.
        const QString file = (dialogAsked ? elsewhere : jobs) + QLatin1Char('/') + expected;
        QCOMPARE(form->savedFile(), file);
        QCOMPARE(value(file, "Copy", "Source"), m_source);
        QVERIFY(!value(file, "Infos", "CreationDate").isEmpty());
        // The jobs folder holds the expected file when the job was written there or replaced the
        // existing one; when the dialog sent it elsewhere the jobs folder stays empty.
        QCOMPARE(QDir(jobs).entryList(QDir::Files),
                 fileExists || !dialogAsked ? QStringList{expected} : QStringList());
    }

    // Editing writes back into the edited file, asks nothing, keeps the creation date and never
    // lets the name change.
    void editSavesIntoTheSameFile()
    {
        const QString jobs = fresh(QStringLiteral("Edition"));
        const QString file = jobs + QStringLiteral("/Documents du soir.sv4");
        // A job whose creation date and owner are set, so the save can be seen to keep them; the
        // name ends in lower-case ".sv4".
        writeJob(file, with(copyJob(m_source, m_dir.filePath(QStringLiteral("Cible"))),
                            {{QStringLiteral("Infos/CreationDate"), QStringLiteral("01/02/2003 04:05:06")},
                             {QStringLiteral("Infos/Owner"), QStringLiteral("Moi")}}));
        TJobEditorCall call;
        call.mode = TJobEditorCall::EditFile;
        call.file = file;
        auto form = makeWizard(call);
        bool asked = false;
        form->setSaveFileAsker([&](QWidget *, const QString &) {
            asked = true;
            return QString();
        });
        // Loading fills the wizard with the file's job; the edit mode of the call decides that the
        // save goes back into that file.
        QVERIFY(form->loadJob(file));
        form->show();
        // A null target keeps the loaded target and the loaded sources.
        walkToFinish(form.get(), QString());
        QLineEdit *name = find<QLineEdit>(form.get(), "jobName");
        // The name field shows the file's name without its extension, and read-only makes the key
        // clicks below change nothing.
        QCOMPARE(name->text(), QStringLiteral("Documents du soir"));
        QVERIFY(name->isReadOnly());
        QTest::keyClicks(name, QStringLiteral("xyz"));
        QCOMPARE(name->text(), QStringLiteral("Documents du soir"));
        type(form.get(), "description", QStringLiteral("changée"));
        next(form.get());
        QVERIFY(form->saved());
        QVERIFY(!asked);
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(form->savedFile(), file);
        // Only the one file: the save did not add a second file with an ".SV4" extension.
        QCOMPARE(QDir(jobs).entryList(QDir::Files), QStringList{QStringLiteral("Documents du soir.sv4")});
        QCOMPARE(value(file, "Infos", "Description"), QString::fromUtf8("changée"));
        QCOMPARE(value(file, "Infos", "CreationDate"), QStringLiteral("01/02/2003 04:05:06"));
        QCOMPARE(value(file, "Infos", "Owner"), QStringLiteral("Moi"));
    }

    // Opening a job and saving it without a change keeps every key: the wizard's file equals the
    // shared model's own load and save of it, key by key, and a file the model wrote comes back
    // unchanged.
    void editUnchangedKeepsEveryValue_data()
    {
        // fixture is a job file copied in as it is; an empty one means the rich job made by
        // richJob.
        QTest::addColumn<QString>("fixture"); // "" for the rich job made here
        QTest::addColumn<bool>("burner");
        QTest::newRow("every section filled") << "" << false;
        QTest::newRow("every section filled, burner present") << "" << true;
        // A job file with Windows encoding and line ends, kept in the shared job file tests' data
        // folder.
        QTest::newRow("made on Windows (cp1252, CRLF)")
            << QStringLiteral(SV_TEST_DATA_DIR "/../shared_jobfile/windows_job.sv4") << false;
    }

    void editUnchangedKeepsEveryValue()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, burner);
        // The edited file, and a reference copy that the shared model loads and saves, so the
        // wizard's result is measured against the model's own rewrite.
        const QString jobs = fresh(QStringLiteral("Inchange"));
        const QString file = jobs + QStringLiteral("/Complet.sv4");
        const QString baseline = jobs + QStringLiteral("/Reference.sv4");
        const QString staging = fresh(QStringLiteral("Gravure")) + QLatin1Char('/');
        if (fixture.isEmpty()) {
            JobFile rich = richJob(m_dir.filePath(QStringLiteral("Cible")));
            QVERIFY(rich.save(file));
        } else {
            QVERIFY(QFile::copy(fixture, file));
        }
        // The reference starts as a copy of the same file and is rewritten by the model, so it
        // holds what the model keeps and adds.
        QVERIFY(QFile::copy(file, baseline));
        JobFile model(Defaults::Editor);
        QVERIFY(model.load(baseline, Defaults::Editor));
        QVERIFY(model.save(baseline));

        TJobEditorCall call;
        call.mode = TJobEditorCall::EditFile;
        call.file = file;
        auto form = makeWizard(call);
        // With a burner present the burning options are enabled; going through the pages must
        // still leave every key as it was.
        if (burner)
            form->setBurnerProbe([staging] { return staging; });
        // The keys before the wizard touched the file, compared at the end for the rich job only.
        const QMap<QString, QString> before = keysOf(file);
        QVERIFY(form->loadJob(file));
        form->show();
        // Through every page and back, as a user looking at the job does.
        for (int guard = 0; guard < 8 && form->currentPage() != TJobWizardForm::PageFinish; ++guard)
            next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageFinish));
        // No guard here: back is expected to reach the first page.
        while (form->currentPage() != TJobWizardForm::PageGeneral)
            back(form.get());
        for (int guard = 0; guard < 8 && form->currentPage() != TJobWizardForm::PageFinish; ++guard)
            next(form.get());
        // Going through every page twice must not have raised any box.
        QVERIFY(MessageBox::shown().isEmpty());
        next(form.get());
        QVERIFY(form->saved());

        const QMap<QString, QString> after = keysOf(file);
        const QMap<QString, QString> expected = keysOf(baseline);
        // Each key is checked on its own so the output names the key and both values; a key absent
        // after the save reads as empty.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") + after.value(it.key()) +
                                QStringLiteral(" instead of ") + it.value()));
        // The key sets must match too, so the wizard writes no key the model would not.
        QCOMPARE(after.keys(), expected.keys());
        // The rich job was written by the model itself, so the wizard must also leave it as it
        // was; the Windows fixture is only compared with the model's rewrite.
        if (fixture.isEmpty())
            QCOMPARE(after, before);
    }

    // Fixed target without compression or encryption goes from 2 to 5 and back; the others stop
    // on the pages they need, both ways.
    void pageSkipping_data()
    {
        // boxes lists, comma-separated, the buttons clicked on the first page; forward and
        // backward list the pages passed through, numbered as currentPage() returns them: 2
        // target, 3 compression, 4 encryption, 5 copy options.
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QList<int>>("forward");
        QTest::addColumn<QList<int>>("backward");
        QTest::newRow("neither") << "" << QList<int>{2, 5} << QList<int>{5, 2};
        QTest::newRow("compression") << "standardCompress" << QList<int>{2, 3, 5} << QList<int>{5, 3, 2};
        QTest::newRow("encryption") << "standardEncrypt" << QList<int>{2, 4, 5} << QList<int>{5, 4, 2};
        QTest::newRow("both") << "standardCompress,standardEncrypt" << QList<int>{2, 3, 4, 5}
                              << QList<int>{5, 4, 3, 2};
        QTest::newRow("mirror with compression")
            << "mirrorMethod,mirrorCompress" << QList<int>{2, 3, 5} << QList<int>{5, 3, 2};
        QTest::newRow("synchronisation") << "syncMethod" << QList<int>{2, 5} << QList<int>{5, 2};
    }

    void pageSkipping()
    {
        QFETCH(QString, boxes);
        QFETCH(QList<int>, forward);
        QFETCH(QList<int>, backward);
        auto form = makeWizard(createIn(m_jobs));
        // Starting with a source lets the source page be left without a box.
        form->startNewJob(QString(), {m_source});
        form->show();
        for (const QString &box : boxes.split(QLatin1Char(','), Qt::SkipEmptyParts))
            click(form.get(), box.toLatin1().constData());
        // From the first page through the sources to the target page.
        next(form.get());
        next(form.get());
        type(form.get(), "targetEdit", m_dir.filePath(QStringLiteral("Cible")));
        // The encryption fields are filled in advance even though their page is not shown yet;
        // findChild reaches them, and the encryption page's check passes when the walk crosses it.
        type(form.get(), "encryptPassword", kPassword);
        type(form.get(), "encryptConfirm", kPassword);
        QList<int> pages{form->currentPage()};
        // Forward until the copy options page, at most eight pages recorded, so a wrong skip
        // cannot loop forever.
        while (form->currentPage() != TJobWizardForm::PageCopyOptions && pages.size() < 8) {
            next(form.get());
            pages << form->currentPage();
        }
        QCOMPARE(pages, forward);
        pages = {form->currentPage()};
        // Then backward until the target page, with the same bound.
        while (form->currentPage() != TJobWizardForm::PageTarget && pages.size() < 8) {
            back(form.get());
            pages << form->currentPage();
        }
        QCOMPARE(pages, backward);
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // The checks when leaving the source page.
    void sourcePageChecks_data()
    {
        // sync picks synchronisation before leaving; answer is queued for a question; message is
        // the box expected, empty for none; passes says whether the target page is reached.
        QTest::addColumn<bool>("sync");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("passes");
        // The box for two sources with the same name, as written in the catalogue with its "\r\n".
        const QString same = QString::fromUtf8(
            "Avertissement important : \r\nSarvio a détecté que les dossiers source à sauvegarder \r\n"
            "portaient le même nom. Leurs données seront fusionnées, et \r\ndans le cas de sauvegardes "
            "miroir, "
            "seront partiellement \r\nincohérentes.\r\nEtes vous sûr de vouloir continuer ?");
        QTest::newRow("no source") << false << QStringList() << 0
                                   << QStringLiteral("Vous n'avez choisi aucun dossier source.") << false;
        QTest::newRow("synchronisation with two sources")
            << true << QStringList{"/a/Un", "/b/Deux"} << 0
            << QStringLiteral("Le mode de copie choisi n'autorise pas plusieurs dossiers \r\nsources.\r\n"
                              "Enlevez des dossiers, puis recommencez.")
            << false;
        // "Photos" and "photos" differ only in case and still raise the question, so the names are
        // compared without case.
        QTest::newRow("same names, No stays")
            << false << QStringList{"/a/Photos", "/b/photos"} << int(QMessageBox::No) << same << false;
        QTest::newRow("same names, Yes goes on")
            << false << QStringList{"/a/Photos", "/b/photos"} << int(QMessageBox::Yes) << same << true;
        QTest::newRow("synchronisation with one source") << true << QStringList{"/a/Un"} << 0 << "" << true;
    }

    void sourcePageChecks()
    {
        QFETCH(bool, sync);
        QFETCH(QStringList, sources);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, passes);
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), sources);
        form->show();
        if (sync)
            click(form.get(), "syncMethod");
        // To the sources page; the next click tries to leave it.
        next(form.get());
        if (answer)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        else if (!message.isEmpty())
            MessageBox::setNextAnswer(QMessageBox::Ok);
        next(form.get());
        QCOMPARE(errorsShown(), expectedBoxes(message));
        QCOMPARE(form->currentPage(), int(passes ? TJobWizardForm::PageTarget : TJobWizardForm::PageSources));
        // The check never changes the list, whether it lets the wizard go on or not.
        QCOMPARE(form->sourceList(), sources);
    }

    // Folders dropped from a file manager: sources on page 1, the target on page 2; anything else
    // is refused with the message and changes nothing.
    void drops_data()
    {
        QTest::addColumn<int>("page");
        // item is a path under the test folder as raw bytes, so names that are not UTF-8 can be
        // written; folder makes it a folder before the drop; accepted says whether the wizard
        // takes it.
        QTest::addColumn<QByteArray>("item"); // relative to the test folder, as bytes
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file on the sources") << 1 << QByteArray("Documents/notes.txt") << false << false;
        QTest::newRow("folder on the sources") << 1 << QByteArray("Documents/Photos") << true << true;
        // These bytes are Latin-1 and not valid UTF-8, so the name exists on disk but not as a
        // UTF-8 string.
        QTest::newRow("folder named in Latin-1 on the sources")
            << 1 << QByteArray("Caf\xE9 cr\xE8me") << true << true;
        // Nothing of that name is created, so the drop names an item that does not exist.
        QTest::newRow("missing item on the sources") << 1 << QByteArray("absent") << false << false;
        QTest::newRow("folder on the target") << 2 << QByteArray("Documents/Photos") << true << true;
        QTest::newRow("folder named in Latin-1 on the target")
            << 2 << QByteArray("Cible caf\xE9") << true << true;
        QTest::newRow("file on the target") << 2 << QByteArray("Documents/notes.txt") << false << false;
    }

    void drops()
    {
        QFETCH(int, page);
        QFETCH(QByteArray, item);
        QFETCH(bool, folder);
        QFETCH(bool, accepted);
        // The full path as bytes, built from the encoded test folder and the row's bytes.
        const QByteArray bytes = QFile::encodeName(m_dir.path()) + '/' + item;
        if (folder)
            QVERIFY(::mkdir(bytes.constData(), 0755) == 0 || errno == EEXIST);
        // The QString the wizard will hold for those bytes; encodeFileName must give the same
        // bytes back, which is checked after the save.
        const QString path = sv::platform::decodeFileName(bytes);
        auto form = makeWizard(createIn(fresh(QStringLiteral("Depots"))));
        // The target row starts with a source so the sources page can be left on the way.
        form->startNewJob(QString(), page == 2 ? QStringList{m_source} : QStringList());
        form->show();
        while (form->currentPage() < page)
            next(form.get());
        // The path is dropped twice, and each refused item raises its own box, so two Ok answers
        // are queued.
        if (!accepted) {
            MessageBox::setNextAnswer(QMessageBox::Ok);
            MessageBox::setNextAnswer(QMessageBox::Ok);
        }
        // The same path twice: an accepted drop still leaves one entry in the list, or the path
        // alone in the target field.
        dropOn(form.get(), {path, path});
        const QString refused =
            QString::fromUtf8("L'élément \"") + sv::platform::displayFileName(path) +
            QString::fromUtf8("\" n'est pas un dossier, il ne peut donc pas être ajouté à la "
                              "liste des copies.");
        const QStringList expectedErrors = accepted ? QStringList() : QStringList{refused, refused};
        QCOMPARE(errorsShown(), expectedErrors);
        // A refused drop leaves the list empty or the target field blank.
        if (page == 1)
            QCOMPARE(form->sourceList(), accepted ? QStringList{path} : QStringList());
        else
            QCOMPARE(find<QLineEdit>(form.get(), "targetEdit")->text(), accepted ? path : QString());
        if (!accepted)
            return;
        // A name that is not UTF-8 cannot be written into the job file (it would come back as
        // another folder): the wizard stops on the page that holds it.
        if (QString::fromUtf8(item).toUtf8() != item) {
            // The boxes seen so far are cleared so only the box raised on leaving the page is
            // compared.
            MessageBox::clearShown();
            MessageBox::setNextAnswer(QMessageBox::Ok);
            next(form.get());
            QCOMPARE(errorsShown(),
                     QStringList{QString::fromUtf8("Le nom du dossier \"") +
                                 sv::platform::displayFileName(path) +
                                 QString::fromUtf8("\" contient des caractères qui ne peuvent pas être "
                                                   "enregistrés dans la copie.\nRenommez ce dossier, puis "
                                                   "recommencez.")});
            QCOMPARE(form->currentPage(), page);
            return;
        }
        // A source dropped on page 1 still needs a target before the walk can reach the last page.
        if (page == 1) {
            next(form.get());
            type(form.get(), "targetEdit", m_dir.filePath(QStringLiteral("Cible")));
        }
        walkToFinish(form.get(), QString());
        type(form.get(), "jobName", QStringLiteral("Deposee"));
        next(form.get());
        QVERIFY(form->saved());
        // The value the wizard's own record holds, source or destination as the row's page says.
        const QString stored = page == 1 ? form->job().copy.Source.value(0) : form->job().copy.Destination;
        QCOMPARE(sv::platform::encodeFileName(stored), bytes);
        // And the file holds it as it was dropped.
        sv::shared::JobFile reread;
        // A fresh load of the saved file must give the same string, so the file keeps the dropped
        // bytes.
        QVERIFY(reread.load(form->savedFile(), sv::shared::Defaults::Editor));
        QCOMPARE(page == 1 ? reread.copy.Source.value(0) : reread.copy.Destination, stored);
    }

    // A method's boxes belong to it: choosing another method clears and disables them, and the
    // other pages follow (restore information off for synchronisation, the boxes an archive
    // cannot honour, the recopy box only for a differential copy by date).
    void methodChangeClearsTheOtherMethods()
    {
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {});
        form->show();
        // A new job starts with the standard method, its mode combo on index 1, and the mirror's
        // combo disabled.
        QVERIFY(find<QRadioButton>(form.get(), "standardMethod")->isChecked());
        QCOMPARE(find<QComboBox>(form.get(), "standardMode")->currentIndex(), 1);
        QVERIFY(!find<QComboBox>(form.get(), "mirrorMode")->isEnabled());
        QCheckBox *deleteDest = find<QCheckBox>(form.get(), "deleteDest");
        // The label of the delete box names a folder; with compression on it names an archive
        // instead.
        QCOMPARE(deleteDest->text(), QString::fromUtf8("Supprimer répertoire cible avant copie"));
        click(form.get(), "standardCompress");
        click(form.get(), "standardEncrypt");
        click(form.get(), "deleteDest");
        QCOMPARE(deleteDest->text(), QString::fromUtf8("Supprimer archive cible avant copie"));
        // After compression and encryption are checked, the check-after box is disabled while the
        // recopy box stays enabled for the standard mode at index 1.
        QVERIFY(!find<QCheckBox>(form.get(), "checkAfter")->isEnabled());
        QVERIFY(find<QCheckBox>(form.get(), "recopyIfDestModified")->isEnabled());

        // Clicking the mirror's picture selects the mirror method just as its radio button does.
        click(form.get(), "mirrorPicture");
        QVERIFY(find<QRadioButton>(form.get(), "mirrorMethod")->isChecked());
        // Each box of the standard method that was checked is now both unchecked and disabled.
        for (const char *name : {"standardCompress", "standardEncrypt", "deleteDest"}) {
            QVERIFY2(!find<QCheckBox>(form.get(), name)->isChecked(), name);
            QVERIFY2(!find<QCheckBox>(form.get(), name)->isEnabled(), name);
        }
        // With compression gone the delete box names a folder again.
        QCOMPARE(deleteDest->text(), QString::fromUtf8("Supprimer répertoire cible avant copie"));
        QVERIFY(find<QCheckBox>(form.get(), "mirrorCompress")->isEnabled());
        QVERIFY(find<QCheckBox>(form.get(), "checkAfter")->isEnabled());
        // The mirror's mode at index 0 disables the recopy box.
        find<QComboBox>(form.get(), "mirrorMode")->setCurrentIndex(0);
        QVERIFY(!find<QCheckBox>(form.get(), "recopyIfDestModified")->isEnabled());

        click(form.get(), "mirrorEncrypt");
        // Switching to synchronisation unchecks the mirror's encryption and disables the restore
        // information and the recopy box.
        click(form.get(), "syncMethod");
        QVERIFY(!find<QCheckBox>(form.get(), "mirrorEncrypt")->isChecked());
        QVERIFY(!find<QCheckBox>(form.get(), "restoreInfo")->isEnabled());
        QVERIFY(!find<QCheckBox>(form.get(), "recopyIfDestModified")->isEnabled());
        // Back to the standard method the restore information box is enabled again.
        click(form.get(), "standardMethod");
        QVERIFY(find<QCheckBox>(form.get(), "restoreInfo")->isEnabled());
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // "Ne pas copier les répertoires et sous répertoires." asks first; No puts the second choice
    // back.
    void recursionQuestion_data()
    {
        // answer is queued for the question; stored is the combo index that must remain and be
        // written as Copy/Recursive.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("stored");
        QTest::newRow("No") << int(QMessageBox::No) << 1;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << 0;
    }

    void recursionQuestion()
    {
        QFETCH(int, answer);
        QFETCH(int, stored);
        const QString jobs = fresh(QStringLiteral("Recursion"));
        auto form = makeWizard(createIn(jobs));
        form->startNewJob(QString(), {});
        form->show();
        // One page forward from the first page; the combo is then used through key presses.
        next(form.get());
        QComboBox *recursive = find<QComboBox>(form.get(), "recursiveMode");
        // A new job starts at index 1; the up arrow moves it to index 0, which raises the
        // question.
        QCOMPARE(recursive->currentIndex(), 1);
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        recursive->setFocus();
        QTest::keyClick(recursive, Qt::Key_Up);
        QCOMPARE(errorsShown(),
                 expectedBoxes(QString::fromUtf8("Attention, en utilisant cette option, aucun "
                                                 "répertoire et/ou sous \r\nrépertoire ne seront "
                                                 "sauvegardés.\r\nEtes vous sur de vouloir continuer ?")));
        // No puts the combo back on index 1; Yes keeps index 0.
        QCOMPARE(recursive->currentIndex(), stored);
        walkToFinish(form.get(), m_dir.filePath(QStringLiteral("Cible")));
        type(form.get(), "jobName", QStringLiteral("Recursion"));
        next(form.get());
        QVERIFY(form->saved());
        // The value written is the combo index that remained.
        QCOMPARE(value(form->savedFile(), "Copy", "Recursive"), QString::number(stored));
    }

    // "Supprimer" takes the selected folder, or the whole list when none is selected; the Delete
    // key takes the selection.
    void removingSources()
    {
        auto form = makeWizard(createIn(m_jobs));
        // Three sources so each removal can be told apart.
        form->startNewJob(QString(), {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
        form->show();
        next(form.get());
        QListWidget *list = find<QListWidget>(form.get(), "sourceList");
        list->setCurrentRow(1);
        // The Delete key with row 1 current removes "/b" only.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(form->sourceList(), (QStringList{QStringLiteral("/a"), QStringLiteral("/c")}));
        list->setCurrentRow(0);
        // The button with row 0 current removes "/a" only.
        click(form.get(), "removeSourceButton");
        QCOMPARE(form->sourceList(), QStringList{QStringLiteral("/c")});
        // With no selection the button empties what is left of the list.
        list->clearSelection();
        click(form.get(), "removeSourceButton");
        QVERIFY(form->sourceList().isEmpty());
    }

    // "Calculer" sums the files below the sources off the window's thread: hidden files and names
    // that are not UTF-8 count, what a link points to does not.
    void sizeCount_data()
    {
        // selectedRow is the source row made current before the count, -1 for none; size is the
        // byte total expected; text is the message with %1 filled by FormatSize.
        QTest::addColumn<int>("selectedRow"); // -1: none
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // 1000 and 2000 for the visible files, 500 for the hidden one, 400 for the Latin-1 name,
        // and 100 in the second source: 4000 in all.
        QTest::newRow("all sources") << -1 << qint64(1000 + 2000 + 500 + 400 + 100)
                                     << QString::fromUtf8(
                                            "Les dossiers sélectionnés pour la copie pèsent environ %1.");
        // Row 1 is the second source, which holds only its 100-byte file.
        QTest::newRow("selected source")
            << 1 << qint64(100)
            << QString::fromUtf8("Le dossier et les éléments qu'il contient pèsent environ %1.");
    }

    void sizeCount()
    {
        QFETCH(int, selectedRow);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        const QString measured = fresh(QStringLiteral("Mesure"));
        const QString other = fresh(QStringLiteral("Autre"));
        // One file in the folder itself, one in a subfolder, and one hidden file, so the count
        // must recurse and include names starting with a dot.
        writeFile(measured + QStringLiteral("/a.bin"), QByteArray(1000, 'a'));
        writeFile(measured + QStringLiteral("/sous/b.bin"), QByteArray(2000, 'b'));
        writeFile(measured + QStringLiteral("/.cache"), QByteArray(500, 'c'));
        writeFile(other + QStringLiteral("/c.bin"), QByteArray(100, 'c'));
        // A name with Latin-1 bytes, written through the system calls since QFile cannot name it;
        // its 400 bytes must be counted.
        const QByteArray latin1 = QFile::encodeName(measured) + "/r\xE9sum\xE9.txt";
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, QByteArray(400, 'r').constData(), 400), ssize_t(400));
        ::close(fd);
        // A link to the whole test folder must not be walked.
        QVERIFY(QFile::link(m_dir.path(), measured + QStringLiteral("/lien")));

        // Two sources, measured and other, in that order.
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {measured, other});
        form->show();
        next(form.get());
        QListWidget *list = find<QListWidget>(form.get(), "sourceList");
        if (selectedRow >= 0)
            list->setCurrentRow(selectedRow);
        else
            list->clearSelection();
        // The spy is set before the click, so a count that ends before the next line is still
        // recorded.
        QSignalSpy finished(form.get(), &TJobWizardForm::countFinished);
        click(form.get(), "calculateButton");
        // Either the count is still running or it has already finished once.
        QVERIFY(form->isCounting() || finished.count() == 1);
        // Up to ten seconds for the result.
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        QVERIFY(!form->isCounting());
        // The count's busy cursor must be gone and the button enabled again once the result is
        // shown.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(find<QLineEdit>(form.get(), "sizeText")->text(), text.arg(sv::shared::FormatSize(size)));
        QVERIFY(find<QPushButton>(form.get(), "calculateButton")->isEnabled());
    }

    // Closing the wizard while it counts stops the count at once; the result of a count that
    // ends after the window is gone goes nowhere.
    void closingStopsTheCount()
    {
        // A stop flag already set: the count returns 0 at once and reports that it was stopped.
        std::atomic_bool stop(true);
        bool stopped = false;
        QCOMPARE(sv::editor::countFolderSizes({m_dir.path()}, stop, &stopped), qint64(0));
        QVERIFY(stopped);

        // Twenty rounds, each cancelling a count of the test folder and /usr right after it
        // starts, so the close meets a count still running.
        for (int round = 0; round < 20; ++round) {
            auto form = makeWizard(createIn(m_jobs));
            form->startNewJob(QString(), {m_dir.path(), QStringLiteral("/usr")});
            form->show();
            next(form.get());
            click(form.get(), "calculateButton");
            // Cancel closes the wizard, with no question since the close question setting is off.
            click(form.get(), "cancelButton");
            QVERIFY(!form->isVisible());
            QVERIFY(!form->isCounting());
            QVERIFY(!QApplication::overrideCursor());
        }
        // Lets any result still queued reach the event loop while the test runs, after the wizards
        // are gone.
        QTest::qWait(50);
    }

    // The close question, asked only when the setting wants it and the job is not saved.
    void closeQuestion_data()
    {
        // setting is written before the wizard is built; answer is queued for the question; closes
        // says whether the wizard must be gone afterwards.
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("asked, No") << true << int(QMessageBox::No) << false;
        QTest::newRow("asked, Yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("not asked") << false << 0 << true;
    }

    void closeQuestion()
    {
        QFETCH(bool, setting);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        // The setting is turned off right after the click so no later case meets the question.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::ShowWarnDlgOnCC, setting));
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {});
        form->show();
        if (answer)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        click(form.get(), "cancelButton");
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::ShowWarnDlgOnCC, false));
        QCOMPARE(errorsShown(),
                 expectedBoxes(setting ? QStringLiteral("Quitter le créateur de copie ?") : QString()));
        // No keeps the wizard open; Yes or no question closes it.
        QCOMPARE(form->isVisible(), !closes);
        QVERIFY(!form->saved());
    }

    // Once saved the wizard closes without the question, even when the setting wants it.
    void noCloseQuestionAfterSaving()
    {
        // The question is wanted here, yet the saved wizard must close without it.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::ShowWarnDlgOnCC, true));
        const QString jobs = fresh(QStringLiteral("Fermeture"));
        auto form = makeWizard(createIn(jobs));
        form->startNewJob(QString(), {});
        form->show();
        walkToFinish(form.get(), m_dir.filePath(QStringLiteral("Cible")));
        type(form.get(), "jobName", QStringLiteral("Fin"));
        next(form.get());
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::ShowWarnDlgOnCC, false));
        QVERIFY(form->saved());
        QVERIFY(!form->isVisible());
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // A job made from another (template) is a new job: its own GUID and creation date, the
    // template's settings.
    void jobFromTemplateIsANewJob()
    {
        // A job loaded into a wizard called to create in a folder is used as a template.
        const QString jobs = fresh(QStringLiteral("Modele"));
        const QString model = jobs + QStringLiteral("/Modele.sv4");
        // The template's GUID, owner and creation date are fixed, so the new job can be seen to
        // take the owner and not the other two.
        writeJob(
            model,
            with(copyJob(m_source, m_dir.filePath(QStringLiteral("Cible"))),
                 {{QStringLiteral("Infos/GUID"), QStringLiteral("{11111111-2222-3333-4444-555555555555}")},
                  {QStringLiteral("Infos/Owner"), QStringLiteral("Modeleur")},
                  {QStringLiteral("Infos/CreationDate"), QStringLiteral("01/02/2003 04:05:06")}}));
        auto form = makeWizard(createIn(jobs));
        QVERIFY(form->loadJob(model));
        form->show();
        walkToFinish(form.get(), QString());
        // A template does not lock the name, unlike an edited job.
        QVERIFY(!find<QLineEdit>(form.get(), "jobName")->isReadOnly());
        type(form.get(), "jobName", QStringLiteral("Nouvelle"));
        next(form.get());
        QVERIFY(form->saved());
        const QString file = jobs + QStringLiteral("/Nouvelle.SV4");
        QCOMPARE(form->savedFile(), file);
        QCOMPARE(value(file, "Infos", "Owner"), QStringLiteral("Modeleur"));
        QCOMPARE(value(file, "Copy", "Source"), m_source);
        QVERIFY(JobFile::isGuid(value(file, "Infos", "GUID")));
        // The new job has a GUID of its own and a new creation date.
        QVERIFY(value(file, "Infos", "GUID") != QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        QVERIFY(value(file, "Infos", "CreationDate") != QStringLiteral("01/02/2003 04:05:06"));
        // The template file is left as it was.
        QCOMPARE(value(model, "Infos", "GUID"), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    }

    // A new job that replaces another job's file does not inherit that job's bookkeeping: its
    // list of dated versions would make the version deletion of the new job remove the old
    // job's backups.
    void replacingAnotherJobStartsFromAnEmptyFile()
    {
        const QString jobs = fresh(QStringLiteral("Remplacement"));
        const QString file = jobs + QStringLiteral("/Photos.SV4");
        // A job with a dated target and the bookkeeping keys of earlier runs: last run, last
        // target, a dated entry in the copy list and the last copy name.
        writeJob(
            file,
            with(copyJob(QStringLiteral("/ancienne/source"), QStringLiteral("/ancienne/cible/%SV_DATE%")),
                 {{QStringLiteral("Infos/LastRun"), QStringLiteral("02/01/2010 08:05:00")},
                  {QStringLiteral("Cache/LastDestPath"), QStringLiteral("/ancienne/cible/2010")},
                  {QStringLiteral("CopyList/02/01/2010 08:05:00"), QStringLiteral("/ancienne/cible/2010")},
                  {QStringLiteral("SmartRelink/LastCopyName"), QStringLiteral("Photos.SV4")}}));
        // The copy list is read as present first, so its absence afterwards shows the replacing
        // save removed it.
        QVERIFY(!JobFile::readCopyList(file).isEmpty());
        auto form = makeWizard(createIn(jobs));
        form->startNewJob(QString(), {});
        form->show();
        walkToFinish(form.get(), m_dir.filePath(QStringLiteral("Cible")));
        type(form.get(), "jobName", QStringLiteral("Photos"));
        // Yes to the overwrite question that the existing Photos.SV4 raises.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        next(form.get());
        QVERIFY(form->saved());
        QVERIFY(JobFile::readCopyList(file).isEmpty());
        QVERIFY(value(file, "Cache", "LastDestPath").isEmpty());
        QVERIFY(value(file, "Infos", "LastRun").isEmpty());
        QVERIFY(value(file, "SmartRelink", "LastCopyName").isEmpty());
        QCOMPARE(value(file, "Copy", "Source"), m_source);
        QCOMPARE(QDir(jobs).entryList(QDir::Files), QStringList{QStringLiteral("Photos.SV4")});
    }

    // The option dialogs of the target page: a missing one says so; "Paramètres FTP" only with
    // the FTP box, whose check runs when the page is left.
    void targetPageDialogs()
    {
        // A wizard without option dialogs: both buttons raise the not-available box, each answered
        // with Ok.
        auto bare = makeWizard(createIn(m_jobs));
        bare->startNewJob(QString(), {m_source});
        bare->show();
        // The FTP box is on the first page; two clicks forward reach the target page.
        click(bare.get(), "ftpBox");
        next(bare.get());
        next(bare.get());
        QVERIFY(find<QPushButton>(bare.get(), "ftpButton")->isEnabled());
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(bare.get(), "ftpButton");
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(bare.get(), "lanButton");
        QCOMPARE(errorsShown(), QStringList(2, sv::editor::forms::TAdvancedOptionsForm::notAvailableText()));

        MessageBox::clearShown();
        EditorDialogs dialogs;
        int checks = 0;
        bool checkPasses = false;
        // The FTP dialog sets a server and hands back a target, which must become the target
        // field's text.
        dialogs.ftp = [](QWidget *, JobFile &job, QString *target) {
            job.ftpOptions.Server = QStringLiteral("ftp.example.org");
            *target = QStringLiteral("/mnt/ftp/copies");
            return true;
        };
        // Counts the checks and passes only once allowed and the server is the one the dialog set.
        dialogs.checkFtp = [&](QWidget *, JobFile &job) {
            ++checks;
            return checkPasses && job.ftpOptions.Server == QLatin1String("ftp.example.org");
        };
        dialogs.lan = [](QWidget *, JobFile &job) {
            job.copy.NetworkDstOpt = sv::shared::NetworkConnect;
            return true;
        };
        auto form = makeWizard(createIn(fresh(QStringLiteral("Ftp"))), dialogs);
        form->startNewJob(QString(), {m_source});
        form->show();
        next(form.get());
        next(form.get());
        // Without the FTP box the FTP button is disabled and leaving the target page runs no
        // check.
        QVERIFY(!find<QPushButton>(form.get(), "ftpButton")->isEnabled());
        type(form.get(), "targetEdit", m_dir.filePath(QStringLiteral("Cible")));
        next(form.get());
        QCOMPARE(checks, 0);
        // From the copy options page back to the first page: options, target, sources, first.
        back(form.get());
        back(form.get());
        back(form.get());
        click(form.get(), "ftpBox");
        next(form.get());
        next(form.get());
        QVERIFY(find<QPushButton>(form.get(), "ftpButton")->isEnabled());
        click(form.get(), "ftpButton");
        QCOMPARE(find<QLineEdit>(form.get(), "targetEdit")->text(), QStringLiteral("/mnt/ftp/copies"));
        click(form.get(), "lanButton");
        // The check runs once on leaving the target page and fails, so the wizard stays on it.
        next(form.get());
        QCOMPARE(checks, 1);
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageTarget));
        checkPasses = true;
        // The walk starts on the target page and calls the check again, which now passes.
        walkToFinish(form.get(), QString());
        type(form.get(), "jobName", QStringLiteral("Ftp"));
        next(form.get());
        QVERIFY(form->saved());
        QCOMPARE(value(form->savedFile(), "FTPOptions", "Use"), QStringLiteral("1"));
        QCOMPARE(value(form->savedFile(), "FTPOptions", "Server"), QStringLiteral("ftp.example.org"));
        QCOMPARE(value(form->savedFile(), "Copy", "NetworkDstOpt"), QStringLiteral("1"));
        QCOMPARE(value(form->savedFile(), "Copy", "Destination"), QStringLiteral("/mnt/ftp/copies"));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // "Répertoires dynamiques" starts from the fixed target with a separator added, and its
    // result becomes the target; its dynamic box leaves the target to the run.
    void dynamicDestination_data()
    {
        QTest::addColumn<bool>("chosenAtRun");
        QTest::newRow("variables") << false;
        QTest::newRow("chosen when the run starts") << true;
    }

    void dynamicDestination()
    {
        QFETCH(bool, chosenAtRun);
        // The dynamic expansion setting is switched off before the wizard is built.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::DynExpand, false));
        const QString fixed = m_dir.filePath(QStringLiteral("Cible"));
        auto form = makeWizard(createIn(fresh(QStringLiteral("Dynamique"))));
        form->startNewJob(QString(), {m_source});
        form->show();
        next(form.get());
        next(form.get());
        type(form.get(), "targetEdit", fixed);
        QString given;
        // Runs once the dialog's own event loop starts, so it finds the modal dialog and acts on
        // it before the click below returns.
        QTimer::singleShot(0, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog && dialog->objectName() == QLatin1String("DynamicDestinationForm"));
            QLineEdit *destination = find<QLineEdit>(dialog, "destination");
            given = destination->text();
            // At-run choice ticks the dialog's dynamic box; otherwise %SV_YEAR% is inserted after
            // the text given.
            if (chosenAtRun)
                click(dialog, "dynamicBox");
            else
                destination->insert(QStringLiteral("%SV_YEAR%"));
            click(dialog, "okButton");
        });
        click(form.get(), "dynamicButton");
        // The dialog starts from the typed target with a '/' added.
        QCOMPARE(given, fixed + QLatin1Char('/'));
        QLineEdit *target = find<QLineEdit>(form.get(), "targetEdit");
        // The dynamic box leaves the target field empty and disables it and the browse button;
        // otherwise the field takes the dialog's text.
        QCOMPARE(target->text(), chosenAtRun ? QString() : fixed + QStringLiteral("/%SV_YEAR%"));
        QCOMPARE(target->isEnabled(), !chosenAtRun);
        QCOMPARE(find<QPushButton>(form.get(), "browseButton")->isEnabled(), !chosenAtRun);
        walkToFinish(form.get(), QString());
        type(form.get(), "jobName", QStringLiteral("Dynamique"));
        next(form.get());
        QVERIFY(form->saved());
        // The saved destination is the field's text, empty when the target is chosen at run.
        QCOMPARE(value(form->savedFile(), "Copy", "Destination"), target->text());
    }

    // The burning options: offered only with a burner; checked, the target becomes the staging
    // folder; the disc name only for the third mode.
    void burning()
    {
        const QString staging = fresh(QStringLiteral("Zone")) + QLatin1Char('/');
        const QString fixed = m_dir.filePath(QStringLiteral("Cible"));
        auto without = makeWizard(createIn(m_jobs));
        without->startNewJob(QString(), {m_source});
        without->show();
        next(without.get());
        next(without.get());
        // With the null probe of makeWizard the burning box stays disabled.
        QVERIFY(!find<QCheckBox>(without.get(), "burnUse")->isEnabled());

        auto form = makeWizard(createIn(fresh(QStringLiteral("Gravure"))));
        // A probe naming a staging folder stands for a present burner.
        form->setBurnerProbe([staging] { return staging; });
        form->startNewJob(QString(), {m_source});
        form->show();
        next(form.get());
        next(form.get());
        type(form.get(), "targetEdit", fixed);
        QVERIFY(find<QCheckBox>(form.get(), "burnUse")->isEnabled());
        // The clean boxes are disabled until burning is checked.
        QVERIFY(!find<QCheckBox>(form.get(), "cleanBefore")->isEnabled());
        click(form.get(), "burnUse");
        QLineEdit *target = find<QLineEdit>(form.get(), "targetEdit");
        // Checking burning puts the staging folder in the target field and locks it.
        QCOMPARE(target->text(), staging);
        QVERIFY(!target->isEnabled());
        QVERIFY(find<QCheckBox>(form.get(), "cleanBefore")->isEnabled());
        QVERIFY(find<QCheckBox>(form.get(), "cleanAfter")->isEnabled());
        QVERIFY(!find<QLineEdit>(form.get(), "cdName")->isEnabled());
        // The disc name is enabled only with this mode, stored as 2.
        click(form.get(), "burnMode2");
        QVERIFY(find<QLineEdit>(form.get(), "cdName")->isEnabled());
        type(form.get(), "cdName", QStringLiteral("SAUVEGARDE"));
        click(form.get(), "cleanBefore");
        click(form.get(), "burnUse");
        // Unchecking burning puts back the target typed before it.
        QCOMPARE(target->text(), fixed);
        QVERIFY(target->isEnabled());
        // Checked again; the mode, disc name and clean-before choices made earlier survive the
        // uncheck and are saved.
        click(form.get(), "burnUse");
        walkToFinish(form.get(), QString());
        type(form.get(), "jobName", QStringLiteral("Gravure"));
        next(form.get());
        QVERIFY(form->saved());
        const QString file = form->savedFile();
        QCOMPARE(value(file, "BurnOpt", "Use"), QStringLiteral("1"));
        QCOMPARE(value(file, "BurnOpt", "Mode"), QStringLiteral("2"));
        QCOMPARE(value(file, "BurnOpt", "CDName"), QStringLiteral("SAUVEGARDE"));
        QCOMPARE(value(file, "BurnOpt", "CleanBurnZoneBefore"), QStringLiteral("1"));
        QCOMPARE(value(file, "BurnOpt", "CleanBurnZoneAfter"), QStringLiteral("0"));
        QCOMPARE(value(file, "Copy", "Destination"), staging);
    }

    // "Ajouter" hands the list to the source chooser and takes back what it gives; "Parcourir"
    // keeps the target when the target chooser is cancelled and takes its folder otherwise.
    void choosers()
    {
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {QStringLiteral("/a/Un")});
        form->show();
        next(form.get());
        // Schedules an action that runs inside the next modal dialog's event loop; a dialog of
        // another name is closed with a warning so the test cannot hang on it.
        const auto inModal = [this](const char *dialogName, std::function<void(QWidget *)> act) {
            QTimer::singleShot(0, this, [dialogName, act] {
                QWidget *dialog = QApplication::activeModalWidget();
                if (!dialog || dialog->objectName() != QLatin1String(dialogName)) {
                    qWarning("%s is not shown", dialogName);
                    if (dialog)
                        dialog->close();
                    return;
                }
                act(dialog);
            });
        };
        // A cancelled chooser leaves the list as it was.
        inModal("SourceChooserForm", [](QWidget *dialog) { click(dialog, "cancelButton"); });
        click(form.get(), "addSourceButton");
        QCOMPARE(form->sourceList(), QStringList{QStringLiteral("/a/Un")});

        // The inner action is scheduled before the manual button opens the input dialog, so it
        // fires inside that dialog's loop and types the folder.
        inModal("SourceChooserForm", [this, inModal](QWidget *dialog) {
            inModal("folderInput", [](QWidget *input) {
                static_cast<QInputDialog *>(input)->setTextValue(QStringLiteral("/b/Deux tapé"));
                static_cast<QInputDialog *>(input)->accept();
            });
            click(dialog, "manualButton");
        });
        click(form.get(), "addSourceButton");
        QCOMPARE(form->sourceList(), (QStringList{QStringLiteral("/a/Un"), QStringLiteral("/b/Deux tapé")}));

        // OK takes the chooser's list as it is; here the list it gives back is empty, and the
        // wizard's list becomes empty too.
        inModal("SourceChooserForm", [](QWidget *dialog) { click(dialog, "okButton"); });
        click(form.get(), "addSourceButton");
        QVERIFY(form->sourceList().isEmpty());

        // The same wizard started again with a new source, then taken to the target page.
        form->startNewJob(QString(), {m_source});
        next(form.get());
        next(form.get());
        type(form.get(), "targetEdit", QStringLiteral("/cible/fixe"));
        inModal("TargetChooserForm", [](QWidget *dialog) { click(dialog, "cancelButton"); });
        click(form.get(), "browseButton");
        // A cancelled target chooser keeps the typed target; a folder typed in it replaces the
        // target.
        QCOMPARE(find<QLineEdit>(form.get(), "targetEdit")->text(), QStringLiteral("/cible/fixe"));
        inModal("TargetChooserForm", [this, inModal](QWidget *dialog) {
            inModal("folderInput", [](QWidget *input) {
                static_cast<QInputDialog *>(input)->setTextValue(QStringLiteral("/cible/tapée"));
                static_cast<QInputDialog *>(input)->accept();
            });
            click(dialog, "manualButton");
        });
        click(form.get(), "browseButton");
        QCOMPARE(find<QLineEdit>(form.get(), "targetEdit")->text(), QStringLiteral("/cible/tapée"));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // Leaving the options page: a compressed job needs its archive's name and, when protected,
    // its password; a job without compression is not held for fields it never shows.
    void leavingTheOptionsPage_data()
    {
        // compress and protect set up the archive; blankName clears the archive name on the
        // options page; page is where the wizard must end: 3 compression, 5 copy options, 6
        // schedule.
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("protect");
        QTest::addColumn<bool>("blankName");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");
        QTest::newRow("archive without a name")
            << true << false << true << QStringLiteral("L'archive doit porter un nom.") << 5;
        QTest::newRow("protected archive without its password")
            << true << true << false << QStringLiteral("Vous devez entrer un mot de passe !") << 3;
        QTest::newRow("compressed, named") << true << false << false << "" << 6;
        // Without compression the blank archive name is ignored.
        QTest::newRow("no compression, blank archive name") << false << false << true << "" << 6;
    }

    void leavingTheOptionsPage()
    {
        QFETCH(bool, compress);
        QFETCH(bool, protect);
        QFETCH(bool, blankName);
        QFETCH(QString, message);
        QFETCH(int, page);
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {m_source});
        form->show();
        if (compress)
            click(form.get(), "standardCompress");
        next(form.get());
        next(form.get());
        type(form.get(), "targetEdit", m_dir.filePath(QStringLiteral("Cible")));
        next(form.get());
        if (compress) {
            QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCompression));
            if (protect) {
                // Protection with the same password twice lets the compression page be left.
                click(form.get(), "protectArchive");
                type(form.get(), "archivePassword", kPassword);
                type(form.get(), "archiveConfirm", kPassword);
            }
            next(form.get());
        }
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCopyOptions));
        QVERIFY(MessageBox::shown().isEmpty());
        // The field is cleared through findChild; the page showing it need not be current.
        if (blankName)
            find<QLineEdit>(form.get(), "archiveName")->clear();
        if (protect)
            find<QLineEdit>(form.get(), "archivePassword")->clear();
        if (!message.isEmpty())
            MessageBox::setNextAnswer(QMessageBox::Ok);
        next(form.get());
        QCOMPARE(errorsShown(), expectedBoxes(message));
        QCOMPARE(form->currentPage(), page);
    }

    // A new job that protects its archive protects it with AES-256 unless the user picks the
    // compatible cipher; either choice is what the saved job file says.
    void newProtectedJobCipher_data()
    {
        // choose is the cipher combo index picked, -1 to keep what the page proposes; written is
        // the ZEncryption value saved.
        QTest::addColumn<int>("choose");      // -1: the page's proposal
        QTest::addColumn<QString>("written"); // empty: absent, which reads as the compatible cipher
        QTest::newRow("proposed") << -1 << QStringLiteral("1");
        QTest::newRow("compatible chosen") << 0 << QString();
    }
    void newProtectedJobCipher()
    {
        QFETCH(int, choose);
        QFETCH(QString, written);
        auto form = makeWizard(createIn(fresh(QStringLiteral("Chiffre"))));
        form->startNewJob(QString(), {m_source});
        form->show();
        click(form.get(), "standardCompress");
        next(form.get());
        next(form.get());
        type(form.get(), "targetEdit", m_dir.filePath(QStringLiteral("Cible")));
        next(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCompression));
        auto *cipher = find<QComboBox>(form.get(), "archiveCipher");
        // The cipher combo is enabled only with protection.
        QVERIFY(!cipher->isEnabled());
        click(form.get(), "protectArchive");
        QVERIFY(cipher->isEnabled());
        QCOMPARE(cipher->currentText(), QStringLiteral("AES-256 (recommandé)"));
        if (choose >= 0)
            cipher->setCurrentIndex(choose);
        type(form.get(), "archivePassword", kPassword);
        type(form.get(), "archiveConfirm", kPassword);
        walkToFinish(form.get(), QString());
        type(form.get(), "jobName", QStringLiteral("Chiffre"));
        next(form.get());
        QVERIFY(form->saved());
        // The proposal is stored as "1"; index 0 leaves the key out, which reads as empty.
        QCOMPARE(value(form->savedFile(), "ZipOpt", "ZEncryption"), written);
    }

    // "Paramètres avancés" edits the wizard's own record: what it stores is saved with the job.
    void advancedOptionsEditTheJob()
    {
        // The option dialogs the wizard is given reach the advanced options too.
        EditorDialogs dialogs;
        int mailOpened = 0;
        // Counts how often the mail dialog opens and sets a server, so the test can see the
        // advanced options reached the dialogs given to the wizard.
        dialogs.mail = [&mailOpened](QWidget *, sv::shared::JobFile &job) {
            ++mailOpened;
            job.reportOpt.MailSMTP = QStringLiteral("smtp.exemple.fr");
            return true;
        };
        auto form = makeWizard(createIn(fresh(QStringLiteral("Avance"))), dialogs);
        form->startNewJob(QString(), {m_source});
        form->show();
        walkToFinish(form.get(), m_dir.filePath(QStringLiteral("Cible")));
        // From the last page back over the schedule page to the copy options page.
        back(form.get());
        back(form.get());
        QCOMPARE(form->currentPage(), int(TJobWizardForm::PageCopyOptions));
        // Runs inside the advanced options dialog's loop: ticks the trace box, opens the mail
        // dialog through its button, and closes.
        QTimer::singleShot(0, this, [] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("AdvancedOptionsForm")) {
                qWarning("the advanced options are not shown");
                return;
            }
            find<QCheckBox>(dialog, "miscTrace")->setChecked(true);
            click(dialog, "mailButton");
            click(dialog, "closeButton");
        });
        QVERIFY(!form->job().miscOpt.Trace);
        // job() gives the wizard's own record; a value set here must survive the advanced options,
        // showing they edit that record and not a copy that replaces it.
        form->job().errorOpt.CmdLine = QStringLiteral("avant");
        click(form.get(), "advancedOptions");
        // The dialog's changes are in the record as soon as it closes.
        QVERIFY(form->job().miscOpt.Trace);
        QCOMPARE(mailOpened, 1);
        QCOMPARE(form->job().reportOpt.MailSMTP, QStringLiteral("smtp.exemple.fr"));
        QCOMPARE(form->job().errorOpt.CmdLine, QStringLiteral("avant"));
        walkToFinish(form.get(), QString());
        type(form.get(), "jobName", QStringLiteral("Avance"));
        next(form.get());
        QVERIFY(form->saved());
        // Both the value set before and the box ticked in the dialog reach the file.
        QCOMPARE(value(form->savedFile(), "ErrorOpt", "CmdLine"), QStringLiteral("avant"));
        QCOMPARE(value(form->savedFile(), "MiscOpt", "Trace"), QStringLiteral("1"));
    }

    void loadingAMissingJobFails()
    {
        TJobEditorCall call;
        call.mode = TJobEditorCall::EditFile;
        call.file = m_dir.filePath(QStringLiteral("absent.sv4"));
        auto form = makeWizard(call);
        QString error;
        // A missing file fails the load with an error text and is not created.
        QVERIFY(!form->loadJob(call.file, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(call.file));
    }

    // After the write the console, when it runs, is told to rebuild its list of copies.
    void consoleToldAfterTheSave()
    {
        // Without a session bus there is nothing to test.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus.");
        ConsoleStandIn console;
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("console"));
        QVERIFY(bus.registerObject(QLatin1String(sv::platform::kConsoleInstancePath), &console,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QLatin1String(sv::platform::kConsoleInstanceName)));
        // A non-zero window handle in the settings; it is reset to 0 at the end.
        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::MainWinHandle, 4242));

        auto form = makeWizard(createIn(fresh(QStringLiteral("Console"))));
        form->startNewJob(QString(), {});
        form->show();
        walkToFinish(form.get(), m_dir.filePath(QStringLiteral("Cible")));
        type(form.get(), "jobName", QStringLiteral("Console"));
        // A moment for any early message; none may arrive before the save.
        QTest::qWait(100);
        QVERIFY(console.messages.isEmpty());
        next(form.get());
        QVERIFY(form->saved());
        // The bus call is asynchronous, so the list is polled; exactly one call with 10 and 0 is
        // expected.
        QTRY_COMPARE(console.messages, (QList<QPair<int, int>>{{10, 0}}));

        QVERIFY(sv::shared::writeSetting(sv::shared::Setting::MainWinHandle, 0));
        bus.unregisterService(QLatin1String(sv::platform::kConsoleInstanceName));
        QDBusConnection::disconnectFromBus(QStringLiteral("console"));
    }

    // "Aide" opens the help, or says it is missing. The build lays the manual out beside the
    // programs; an empty help folder stands for an installation without it.
    void help_data()
    {
        // installed uses the manual laid out by the build; otherwise the help folder setting
        // points at an empty folder.
        QTest::addColumn<bool>("installed");
        QTest::newRow("manual of the build") << true;
        QTest::newRow("no manual") << false;
    }

    void help()
    {
        QFETCH(bool, installed);
        QTemporaryDir emptyHelp;
        if (!installed)
            QVERIFY(sv::shared::RegWriteString(sv::shared::kSetupKey, sv::shared::SetupValue::HelpDir,
                                               emptyHelp.path()));
        QStringList opened;
        // The hook records the path instead of opening it, and answers that it was opened.
        sv::platform::setOpenWithDesktopHook([&](const QString &path) {
            opened << path;
            return true;
        });
        auto form = makeWizard(createIn(m_jobs));
        form->show();
        // Ok is queued for the missing-help box; when no box appears it stays unused.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(form.get(), "helpButton");
        // Hook and setting are removed before the checks, so a failed check leaves neither behind.
        sv::platform::setOpenWithDesktopHook({});
        sv::shared::RegDeleteValue(sv::shared::kSetupKey, sv::shared::SetupValue::HelpDir);
        if (installed) {
            QCOMPARE(MessageBox::shown().size(), 0);
            // The manual opened is help.pdf joined directly to the help folder, and it must be a
            // file.
            QCOMPARE(opened, QStringList{sv::shared::GetHelpDir() + QStringLiteral("help.pdf")});
            QVERIFY(QFileInfo(opened.constFirst()).isFile());
        } else {
            QCOMPARE(opened, QStringList());
            // One box, whose text contains "introuvable".
            QCOMPARE(MessageBox::shown().size(), 1);
            QVERIFY(MessageBox::shown().constFirst().text.contains(QStringLiteral("introuvable")));
        }
        // The wizard stays open either way.
        QVERIFY(form->isVisible());
    }

    // A right click on a source offers "&Voir" and "&Supprimer".
    void sourceContextMenu()
    {
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {QStringLiteral("/a"), QStringLiteral("/b")});
        form->show();
        next(form.get());
        QListWidget *list = find<QListWidget>(form.get(), "sourceList");
        QStringList offered;
        // Runs inside the menu's loop: records the action texts, triggers the last one and closes
        // the menu.
        QTimer::singleShot(0, this, [&offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                offered << action->text();
            menu->actions().constLast()->trigger();
            menu->close();
        });
        // The event is sent to the viewport at the centre of row 1, so the menu acts on "/b".
        const QPoint at = list->visualItemRect(list->item(1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        QCOMPARE(offered, (QStringList{QStringLiteral("&Voir"), QStringLiteral("&Supprimer")}));
        // The last action removed "/b" and left "/a".
        QCOMPARE(form->sourceList(), QStringList{QStringLiteral("/a")});
    }

    // Drops are taken on the source and target pages only.
    void dropsRefusedElsewhere()
    {
        auto form = makeWizard(createIn(m_jobs));
        form->startNewJob(QString(), {m_source});
        form->show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_source)});
        // On the first page a drag-enter with a folder is refused.
        QDragEnterEvent onMethods(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &onMethods);
        QVERIFY(!onMethods.isAccepted());
        // Paths handed straight to the wizard's drop handling on the first page change nothing and
        // raise no box.
        form->dropPaths({m_dir.filePath(QStringLiteral("Cible"))});
        QCOMPARE(form->sourceList(), QStringList{m_source});
        QVERIFY(MessageBox::shown().isEmpty());
    }
};

// Builds the application and runs the private slots in the order declared, with init before each
// and its _data slot feeding each data-driven case.
QTEST_MAIN(TestEditorWizard)
#include "TestEditorWizard.moc"
