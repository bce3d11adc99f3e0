/*
 * Drives the editor's LAN options, pre- and post-copy program, version cleanup, serial reader and
 * group creator dialogs through child widgets found by object name. Each test then checks the
 * record the dialog stored, the job or group file saved from it, and a fresh dialog built from the
 * reloaded file. Modal dialogs opened by a static edit or read call are handled by whenShown,
 * which must be queued before that call. Message boxes take answers queued with
 * MessageBox::setNextAnswer and are recorded for later comparison, and file and folder choices go
 * through settable hooks. init resets the answer queue, the recorded boxes and the hooks before
 * every test. One group test also owns the console's D-Bus name and runs the real svkernel process
 * on the saved group.
 */
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "editor/forms/GroupCreatorForm.h"
#include "editor/forms/LanOptionsForm.h"
#include "editor/forms/ProgramForm.h"
#include "editor/forms/SerialForm.h"
#include "editor/forms/VersionsForm.h"
#include "engine/core/DuvarelRec.h"
#include "engine/storage/Removable.h"
#include "platform/DBusHelpers.h"
#include "platform/DriveLetters.h"
#include "platform/IniFile.h"
#include "shared/FastReg.h"
#include "shared/GroupFile.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <unistd.h>

using namespace sv;
using namespace sv::editor::forms;
using shared::JobFile;
using shared::MessageBox;

namespace {

// Looks up a descendant by object name and returns null when none matches, after logging the name
// so a misspelt one can be found in the output before the caller uses the pointer.
template <class T> T *child(QWidget *parent, const char *name)
{
    // findChild searches recursively, so widgets nested in group boxes or layouts are found as
    // well.
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

// Runs `act` on the modal dialog of type T once the call under test has shown it.
template <class T> void whenShown(std::function<void(T *)> act)
{
    // A zero-delay timer fires only once an event loop runs. The edit or read call that follows
    // whenShown starts the dialog's loop, so the action runs with the dialog already on screen.
    QTimer::singleShot(0, [act] {
        // The active modal widget is tried first. The scan below finds a visible top-level of type
        // T that is not the active modal one.
        T *form = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!form) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // The assignment in the condition sets form for every widget. If the widget is not
                // a visible T, form is reset to null, so a hidden T or a later mismatch never
                // leaves a stale match when the loop ends.
                if ((form = qobject_cast<T *>(w)) && w->isVisible())
                    break;
                form = nullptr;
            }
        }
        // A failure here only returns from the lambda, so act is skipped and the test is marked
        // failed.
        QVERIFY2(form, "the dialog was not shown");
        act(form);
    });
}

// Presses a named button with a real left click, so its clicked signal and everything tied to it
// run as they would for a user.
void click(QWidget *parent, const char *name)
{
    auto *button = child<QAbstractButton>(parent, name);
    // A missing button makes click return before any click is attempted.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Collects the text of every box recorded since init cleared the list, in the order shown, so one
// comparison checks both how many boxes appeared and what they said.
QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBox::Shown &s : MessageBox::shown())
        texts << s.text;
    return texts;
}

// A catalogue text as the box shows it: "\r\n" becomes "\n".
QString boxed(QString text)
{
    // The argument is taken by value, so the replace works on a copy; for example "a\r\nb" comes
    // back as "a\nb".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Reads one key with "<absent>" as the fallback, so a test can tell a missing key from an empty
// value; the versions rows expect "<absent>" for keys that must not be written.
QString iniValue(const QString &file, const QString &section, const QString &key)
{
    return platform::IniFile(file).readString(section, key, QStringLiteral("<absent>"));
}

// Stands in for the console: owns its bus name and records the messages it gets.
class ConsoleStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.IMessage")

public:
    // Every (p1, p2) pair delivered over the bus, in arrival order; the group test expects exactly
    // one pair.
    QList<QPair<int, int>> received;

public slots:
    // Q_SCRIPTABLE together with ExportScriptableSlots at registration is what puts this slot on
    // the bus.
    Q_SCRIPTABLE void Message(int p1, int p2) { received.append({p1, p2}); }
};

} // namespace

// Each private slot is one Qt Test case, run in declaration order. m_dir holds every file the
// cases write for the whole run and is removed with the object.
class TestEditorMisc : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // All tests share one directory, so each uses its own file names or removes a file before
    // reuse.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A job whose source holds one file named after it, copied into its own target.
    QString makeJob(const QString &name)
    {
        // Each job gets its own source folder holding one file whose content is the job name, so
        // after svkernel runs each target can be told apart by content.
        const QString source = path(QStringLiteral("src-") + name);
        test::writeFile(source + QStringLiteral("/fichier.txt"), name.toUtf8());
        // The job file sits next to its source, for example "un.sv4" beside "src-un".
        const QString jobFile = path(name + QStringLiteral(".sv4"));
        JobFile job;
        // Standard method, all files and full recursion make the run copy the source folder with
        // its file into the destination.
        job.copy.Method = shared::MethodStandard;
        job.copy.Mode = shared::ModeAllFiles;
        job.copy.Recursive = shared::RecursiveAll;
        job.copy.Source = QStringList{source};
        job.copy.Destination = path(QStringLiteral("dst-") + name);
        // Owner and description carry the job name, so the group creator's columns can be checked
        // per row.
        job.infos.Owner = QStringLiteral("Propriétaire ") + name;
        job.infos.Description = QStringLiteral("Copie ") + name;
        job.rstOpt.Use = false;
        job.reportOpt.Use = false;
        QString error;
        // A failed save only logs the error; the path is still returned, so the failure shows up
        // in the later step that reads the file.
        if (!job.save(jobFile, {}, &error))
            qWarning("%s", qPrintable(error));
        return jobFile;
    }

private slots:
    void initTestCase()
    {
        // Without a valid directory every path() built from it would point nowhere.
        QVERIFY(m_dir.isValid());
        // Set before any form is built; the texts the tests compare against are the French ones.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void init()
    {
        // Answers left over from a test that did not use them would otherwise be consumed by the
        // next test's first box.
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
        // Each hook is reset to an empty function, so a hook that captured a test's locals by
        // reference, such as askedTitle or folders, is never called after that test has returned.
        TGroupCreatorForm::setOpenFilesHook({});
        TGroupCreatorForm::setSaveFileHook({});
        TProgramForm::setBrowseHook({});
        shared::setBrowseForFolderHook({});
    }

    // Undoes the mount source the serial tests installed, after all tests have run.
    void cleanupTestCase() { platform::setMountSource({}); }

    // --- Options LAN -----------------------------------------------------------------------

    // Fields go into the record, through the job file (the passwords scrambled) and back into a
    // new dialog.
    void lanFieldsToFileAndBack()
    {
        // Starts with a target on drive C: so the drive swap done by storeInto can be seen below.
        JobFile job;
        job.copy.Destination = QStringLiteral("C:\\Sauvegardes\\Travail");
        TLanOptionsForm form(job);
        // Defaults of a new record: both blocks off, the target's path disabled, unmount ticked,
        // the first drive chosen, and the password hidden.
        QVERIFY(!child<QCheckBox>(&form, "targetCheck")->isChecked());
        QVERIFY(!child<QLineEdit>(&form, "targetPath")->isEnabled());
        QVERIFY(child<QCheckBox>(&form, "targetUnmount")->isChecked());
        QCOMPARE(child<QComboBox>(&form, "targetDrive")->currentIndex(), 0);
        QCOMPARE(child<QLineEdit>(&form, "targetPassword")->echoMode(), QLineEdit::Password);

        child<QCheckBox>(&form, "targetCheck")->setChecked(true);
        QVERIFY(child<QLineEdit>(&form, "targetPath")->isEnabled());
        // A key press on a closed combo box selects the first entry starting with that letter,
        // here "F:\\".
        QTest::keyClick(child<QComboBox>(&form, "targetDrive"), Qt::Key_F);
        QCOMPARE(child<QComboBox>(&form, "targetDrive")->currentText(), QStringLiteral("F:\\"));
        child<QLineEdit>(&form, "targetPath")->setText(QStringLiteral("\\\\serveur\\partage"));
        child<QLineEdit>(&form, "targetPassword")->setText(QStringLiteral("mot-de-passe-cible"));
        child<QCheckBox>(&form, "targetManual")->setChecked(true);
        child<QCheckBox>(&form, "targetUnmount")->setChecked(false);
        child<QCheckBox>(&form, "sourceCheck")->setChecked(true);
        QTest::keyClick(child<QComboBox>(&form, "sourceDrive"), Qt::Key_G);
        child<QLineEdit>(&form, "sourcePath")->setText(QStringLiteral("\\\\autre\\donnees"));
        child<QLineEdit>(&form, "sourcePassword")->setText(QStringLiteral("secret-source"));
        // storeInto is only reached once checkAll has accepted the fields.
        QVERIFY(form.checkAll());
        form.storeInto(job);

        // A ticked "manual" box gives NetworkConnectOrAsk and an unticked one NetworkConnect; the
        // file below stores them as 2 and 1.
        QCOMPARE(job.copy.NetworkDstOpt, int(shared::NetworkConnectOrAsk));
        QCOMPARE(job.copy.NetworkDstDrive, QLatin1Char('F'));
        QCOMPARE(job.copy.NetworkDstPwd, QStringLiteral("mot-de-passe-cible"));
        // The target's unmount was unticked; the source kept its default ticked box, as the check
        // of NetworkSrcUnmount shows.
        QVERIFY(!job.copy.NetworkDstUnmount);
        QCOMPARE(job.copy.NetworkSrcOpt, int(shared::NetworkConnect));
        QCOMPARE(job.copy.NetworkSrcDrive, QLatin1Char('G'));
        QVERIFY(job.copy.NetworkSrcUnmount);
        // Storing with the target block on moves the destination onto the chosen drive, from
        // "C:\\Sauvegardes\\Travail" to "F:\\...", following the rules tabulated in
        // lanTargetOnDrive.
        QCOMPARE(job.copy.Destination, QStringLiteral("F:\\Sauvegardes\\Travail"));

        const QString file = path(QStringLiteral("lan.sv4"));
        QVERIFY(job.save(file));
        const QByteArray bytes = test::readFile(file);
        // Neither password appears verbatim in the saved bytes, yet both read back in full into
        // the reloaded dialog.
        QVERIFY(!bytes.contains("mot-de-passe-cible"));
        QVERIFY(!bytes.contains("secret-source"));
        QCOMPARE(iniValue(file, QStringLiteral("Copy"), QStringLiteral("NetworkDstOpt")),
                 QStringLiteral("2"));
        QCOMPARE(iniValue(file, QStringLiteral("Copy"), QStringLiteral("NetworkSrcOpt")),
                 QStringLiteral("1"));

        JobFile reloaded;
        // The file is loaded with the editor's defaults, the same way the editor opens a job.
        QVERIFY(reloaded.load(file, shared::Defaults::Editor));
        TLanOptionsForm back(reloaded);
        QVERIFY(child<QCheckBox>(&back, "targetCheck")->isChecked());
        QCOMPARE(child<QComboBox>(&back, "targetDrive")->currentText(), QStringLiteral("F:\\"));
        QCOMPARE(child<QLineEdit>(&back, "targetPath")->text(), QStringLiteral("\\\\serveur\\partage"));
        QCOMPARE(child<QLineEdit>(&back, "targetPassword")->text(), QStringLiteral("mot-de-passe-cible"));
        QVERIFY(child<QCheckBox>(&back, "targetManual")->isChecked());
        QVERIFY(!child<QCheckBox>(&back, "targetUnmount")->isChecked());
        QCOMPARE(child<QComboBox>(&back, "sourceDrive")->currentText(), QStringLiteral("G:\\"));
        QCOMPARE(child<QLineEdit>(&back, "sourcePassword")->text(), QStringLiteral("secret-source"));
        // An unticked source "manual" box was stored as NetworkConnect and reads back unticked.
        QVERIFY(!child<QCheckBox>(&back, "sourceManual")->isChecked());
    }

    // "&OK" with the target block on moves the job's target onto the chosen drive.
    void lanTargetOnDrive_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        // An empty target becomes the bare root of the chosen drive.
        QTest::newRow("empty") << QString() << QStringLiteral("H:\\");
        // A target holding only a letter and colon becomes the root, with a backslash added.
        QTest::newRow("short") << QStringLiteral("C:") << QStringLiteral("H:\\");
        // Only the drive letter changes; the rest of the path is kept.
        QTest::newRow("other drive") << QStringLiteral("D:\\Sauve\\Lundi")
                                     << QStringLiteral("H:\\Sauve\\Lundi");
        QTest::newRow("same drive") << QStringLiteral("H:\\Sauve") << QStringLiteral("H:\\Sauve");
        // A lower-case letter with a forward slash is still recognised as a drive, and the result
        // uses a backslash.
        QTest::newRow("slash root") << QStringLiteral("e:/Sauve") << QStringLiteral("H:\\Sauve");
        // A letter and colon without a separator get one inserted: "E:Sauve" becomes "H:\\Sauve".
        QTest::newRow("no separator") << QStringLiteral("E:Sauve") << QStringLiteral("H:\\Sauve");
        // Nothing to swap: the target names no drive.
        QTest::newRow("native folder")
            << QStringLiteral("/home/moi/sauve") << QStringLiteral("/home/moi/sauve");
        // A target starting with an environment variable has no drive to swap and stays as it was.
        QTest::newRow("variable") << QStringLiteral("%SV_WINMYDOCS%\\Sauve")
                                  << QStringLiteral("%SV_WINMYDOCS%\\Sauve");
    }
    void lanTargetOnDrive()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        JobFile job;
        job.copy.Destination = target;
        whenShown<TLanOptionsForm>([](TLanOptionsForm *form) {
            child<QCheckBox>(form, "targetCheck")->setChecked(true);
            // Index 7 is "H:\\", the drive every expected value uses.
            child<QComboBox>(form, "targetDrive")->setCurrentIndex(7);
            child<QLineEdit>(form, "targetPath")->setText(QStringLiteral("\\\\nas\\sauve"));
            click(form, "okButton");
        });
        // edit returns true when the dialog is closed with OK, and the record passed in is updated
        // in place.
        QVERIFY(TLanOptionsForm::edit(nullptr, job));
        QCOMPARE(job.copy.Destination, expected);
        // The typed network path is stored whatever form the destination had.
        QCOMPARE(job.copy.NetworkDstPath, QStringLiteral("\\\\nas\\sauve"));
    }

    // A checked block needs a network resource; the dialog stays open.
    void lanRefusals_data()
    {
        // Each row names a block, which selects its controls by prefix, and the text typed into
        // that block's path.
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("typed");
        QTest::newRow("target empty") << QStringLiteral("target") << QString();
        // A path of blanks only is refused like an empty one.
        QTest::newRow("target blanks") << QStringLiteral("target") << QStringLiteral("   ");
        QTest::newRow("source empty") << QStringLiteral("source") << QString();
    }
    void lanRefusals()
    {
        QFETCH(QString, block);
        QFETCH(QString, typed);
        JobFile job;
        TLanOptionsForm form(job);
        // The form is shown so that isVisible afterwards tells whether the refusal kept it open.
        form.show();
        // Object names are built from the block name, for example "targetCheck" and "targetPath".
        form.findChild<QCheckBox *>(block + QStringLiteral("Check"))->setChecked(true);
        form.findChild<QLineEdit *>(block + QStringLiteral("Path"))->setText(typed);
        // The answer is queued before the click, so the error box returns at once instead of
        // waiting for input.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(&form, "okButton");
        // boxed turns the catalogue text into the form the box shows, so the comparison holds
        // whatever line breaks the catalogue uses.
        QCOMPARE(shownTexts(), QStringList{boxed(TLanOptionsForm::missingPathText())});
        QCOMPARE(MessageBox::shown().first().kind, MessageBox::Kind::Error);
        QVERIFY(form.isVisible());
        // A refused OK leaves the result at Rejected, since the dialog was never accepted.
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    // "&Annuler" after unticking a block and changing its fields leaves the record (and so the
    // next opening) as it was.
    void lanCancelRestores()
    {
        // The record starts with a complete target block on drive K, which the dialog shows
        // ticked.
        JobFile job;
        job.copy.NetworkDstOpt = shared::NetworkConnect;
        job.copy.NetworkDstDrive = QLatin1Char('K');
        job.copy.NetworkDstPath = QStringLiteral("\\\\nas\\k");
        job.copy.NetworkDstPwd = QStringLiteral("pwd");
        job.copy.Destination = QStringLiteral("K:\\Sauve");
        // Kept as a copy, so each field can be compared after the cancelled edit.
        const JobFile before = job;
        whenShown<TLanOptionsForm>([](TLanOptionsForm *form) {
            child<QCheckBox>(form, "targetCheck")->setChecked(false);
            child<QLineEdit>(form, "targetPath")->setText(QStringLiteral("\\\\ailleurs\\x"));
            child<QComboBox>(form, "targetDrive")->setCurrentIndex(1);
            click(form, "cancelButton");
        });
        // edit returns false on "&Annuler", and none of the fields changed in the dialog reach the
        // record.
        QVERIFY(!TLanOptionsForm::edit(nullptr, job));
        QCOMPARE(job.copy.NetworkDstOpt, before.copy.NetworkDstOpt);
        QCOMPARE(job.copy.NetworkDstDrive, before.copy.NetworkDstDrive);
        QCOMPARE(job.copy.NetworkDstPath, before.copy.NetworkDstPath);
        QCOMPARE(job.copy.NetworkDstPwd, before.copy.NetworkDstPwd);
        QCOMPARE(job.copy.Destination, before.copy.Destination);
        // A dialog built from the record afterwards still shows the original block.
        TLanOptionsForm again(job);
        QVERIFY(child<QCheckBox>(&again, "targetCheck")->isChecked());
        QCOMPARE(child<QLineEdit>(&again, "targetPath")->text(), QStringLiteral("\\\\nas\\k"));
        QVERIFY(MessageBox::shown().isEmpty());

        // A record whose checked block has no path (a file written by hand) can still be left
        // with "&Annuler": nothing is stored, so there is nothing to check.
        job.copy.NetworkDstPath.clear();
        // Only a cancel is performed, so no check runs and no box appears even though the path is
        // empty.
        whenShown<TLanOptionsForm>([](TLanOptionsForm *form) { click(form, "cancelButton"); });
        QVERIFY(!TLanOptionsForm::edit(nullptr, job));
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // "Voir réseau..." puts the chosen name into the block's path.
    void lanBrowse()
    {
        // The hook records the title it was called with and returns a fixed folder; its second
        // argument is ignored.
        QString askedTitle;
        shared::setBrowseForFolderHook([&askedTitle](const QString &title, const QString &) {
            askedTitle = title;
            return QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=sauve");
        });
        JobFile job;
        TLanOptionsForm form(job);
        child<QCheckBox>(&form, "sourceCheck")->setChecked(true);
        // The browse result is written as returned into the source's path field.
        click(&form, "sourceBrowse");
        QCOMPARE(askedTitle, QStringLiteral("Sélectionnez un ordinateur :"));
        QCOMPARE(child<QLineEdit>(&form, "sourcePath")->text(),
                 QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=sauve"));
    }

    // --- Programs ----------------------------------------------------------------------------

    void programBeforeToFileAndBack()
    {
        // The second argument true builds the before-copy variant, which the title confirms.
        JobFile job;
        TProgramForm form(job, true);
        QCOMPARE(form.windowTitle(), QStringLiteral("Programme pré-copie"));
        // The program path stays disabled until "useCheck" is ticked.
        QVERIFY(!child<QLineEdit>(&form, "pathEdit")->isEnabled());
        // Defaults of a new record: parallel run, abort on an equal code, and an empty code field.
        QVERIFY(child<QRadioButton>(&form, "parallelRadio")->isChecked());
        QVERIFY(child<QRadioButton>(&form, "abortEqualRadio")->isChecked());
        QCOMPARE(child<QLineEdit>(&form, "codeEdit")->text(), QString());

        child<QCheckBox>(&form, "useCheck")->setChecked(true);
        child<QLineEdit>(&form, "pathEdit")->setText(QStringLiteral("/usr/bin/avant"));
        child<QLineEdit>(&form, "parametersEdit")->setText(QStringLiteral("--vite \"a b\""));
        // Combo index 3 is saved as ShowMode 0, so the combo's order is not the stored numbering;
        // the post-copy test maps index 1 to ShowMinimised.
        child<QComboBox>(&form, "showModeCombo")->setCurrentIndex(3); // "Caché"
        // The return code box is enabled only in wait-end mode, and the seconds only in timed
        // mode; the code field follows the code box.
        QVERIFY(!child<QCheckBox>(&form, "useCodeCheck")->isEnabled());
        child<QRadioButton>(&form, "waitEndRadio")->setChecked(true);
        QVERIFY(!child<QLineEdit>(&form, "secondsEdit")->isEnabled());
        QVERIFY(child<QCheckBox>(&form, "useCodeCheck")->isEnabled());
        QVERIFY(!child<QLineEdit>(&form, "codeEdit")->isEnabled());
        child<QCheckBox>(&form, "useCodeCheck")->setChecked(true);
        QVERIFY(child<QLineEdit>(&form, "codeEdit")->isEnabled());
        child<QRadioButton>(&form, "abortGreaterRadio")->setChecked(true);
        child<QLineEdit>(&form, "codeEdit")->setText(QStringLiteral("3"));
        QVERIFY(form.checkAll());
        // Stored only after checkAll has accepted the fields.
        form.storeInto(job);

        const QString file = path(QStringLiteral("avant.sv4"));
        QVERIFY(job.save(file));
        // Every pre-copy field is read from the "LinkBefore" section.
        const QString s = QStringLiteral("LinkBefore");
        QCOMPARE(iniValue(file, s, QStringLiteral("Use")), QStringLiteral("1"));
        QCOMPARE(iniValue(file, s, QStringLiteral("Path")), QStringLiteral("/usr/bin/avant"));
        QCOMPARE(iniValue(file, s, QStringLiteral("Parameters")), QStringLiteral("--vite \"a b\""));
        QCOMPARE(iniValue(file, s, QStringLiteral("ShowMode")), QStringLiteral("0"));
        // Wait-end is stored as RunMode 2 and abort-if-greater as CodeAction 2.
        QCOMPARE(iniValue(file, s, QStringLiteral("RunMode")), QStringLiteral("2"));
        QCOMPARE(iniValue(file, s, QStringLiteral("UseCodeOpt")), QStringLiteral("1"));
        QCOMPARE(iniValue(file, s, QStringLiteral("CodeAction")), QStringLiteral("2"));
        QCOMPARE(iniValue(file, s, QStringLiteral("RetCode")), QStringLiteral("3"));

        JobFile reloaded;
        QVERIFY(reloaded.load(file, shared::Defaults::Editor));
        // A new dialog built from the reloaded file shows every control as it was set.
        TProgramForm back(reloaded, true);
        QVERIFY(child<QCheckBox>(&back, "useCheck")->isChecked());
        QCOMPARE(child<QLineEdit>(&back, "pathEdit")->text(), QStringLiteral("/usr/bin/avant"));
        QCOMPARE(child<QLineEdit>(&back, "parametersEdit")->text(), QStringLiteral("--vite \"a b\""));
        QCOMPARE(child<QComboBox>(&back, "showModeCombo")->currentIndex(), 3);
        QVERIFY(child<QRadioButton>(&back, "waitEndRadio")->isChecked());
        QVERIFY(child<QCheckBox>(&back, "useCodeCheck")->isChecked());
        QVERIFY(child<QRadioButton>(&back, "abortGreaterRadio")->isChecked());
        QCOMPARE(child<QLineEdit>(&back, "codeEdit")->text(), QStringLiteral("3"));
    }

    // The seconds are kept as typed and stored for the timed mode; the return code box, ticked
    // but disabled by another mode, is not stored.
    void programBeforeTimedMode()
    {
        // The record starts with the code box ticked in wait-end mode and RetCode 4, so the test
        // can see that a mode switch drops it.
        JobFile job;
        job.linkBefore.UseCodeOpt = true;
        job.linkBefore.RunMode = shared::RunWaitEnd;
        job.linkBefore.RetCode = 4;
        TProgramForm form(job, true);
        child<QCheckBox>(&form, "useCheck")->setChecked(true);
        child<QLineEdit>(&form, "pathEdit")->setText(QStringLiteral("avant.sh"));
        child<QRadioButton>(&form, "waitTimeRadio")->setChecked(true);
        QVERIFY(child<QLineEdit>(&form, "secondsEdit")->isEnabled());
        // Timed mode enables the seconds and disables the code box, which stays ticked.
        QVERIFY(!child<QCheckBox>(&form, "useCodeCheck")->isEnabled());
        child<QLineEdit>(&form, "secondsEdit")->setText(QStringLiteral("12"));
        QVERIFY(form.checkAll());
        form.storeInto(job);
        QCOMPARE(job.linkBefore.RunMode, int(shared::RunWaitTime));
        // The seconds are kept as the typed text "12", not as a number.
        QCOMPARE(job.linkBefore.TimerValue, QStringLiteral("12"));
        // A ticked but disabled code box is stored as false, and saved as "0".
        QVERIFY(!job.linkBefore.UseCodeOpt);
        const QString file = path(QStringLiteral("minute.sv4"));
        QVERIFY(job.save(file));
        QCOMPARE(iniValue(file, QStringLiteral("LinkBefore"), QStringLiteral("TimerValue")),
                 QStringLiteral("12"));
        QCOMPARE(iniValue(file, QStringLiteral("LinkBefore"), QStringLiteral("UseCodeOpt")),
                 QStringLiteral("0"));
    }

    void programAfterToFileAndBack()
    {
        JobFile job;
        // false builds the after-copy variant, which has no run mode radios at all.
        TProgramForm form(job, false);
        QCOMPARE(form.windowTitle(), QStringLiteral("Programme post-copie"));
        QVERIFY(!form.findChild<QRadioButton *>(QStringLiteral("waitEndRadio")));
        child<QCheckBox>(&form, "useCheck")->setChecked(true);
        // The hook is called by the browse button and its result fills pathEdit.
        TProgramForm::setBrowseHook([](const QString &) { return QStringLiteral("/opt/apres/lancer"); });
        click(&form, "browseButton");
        child<QLineEdit>(&form, "parametersEdit")->setText(QStringLiteral("-q"));
        // Combo index 1 is stored as ShowMinimised and reads back as index 1.
        child<QComboBox>(&form, "showModeCombo")->setCurrentIndex(1); // "Minimisé"
        QVERIFY(form.checkAll());
        form.storeInto(job);
        QCOMPARE(job.linkAfter.Path, QStringLiteral("/opt/apres/lancer"));
        QCOMPARE(job.linkAfter.ShowMode, int(shared::ShowMinimised));
        const QString file = path(QStringLiteral("apres.sv4"));
        QVERIFY(job.save(file));
        JobFile reloaded;
        QVERIFY(reloaded.load(file, shared::Defaults::Editor));
        TProgramForm back(reloaded, false);
        QVERIFY(child<QCheckBox>(&back, "useCheck")->isChecked());
        QCOMPARE(child<QLineEdit>(&back, "pathEdit")->text(), QStringLiteral("/opt/apres/lancer"));
        QCOMPARE(child<QLineEdit>(&back, "parametersEdit")->text(), QStringLiteral("-q"));
        QCOMPARE(child<QComboBox>(&back, "showModeCombo")->currentIndex(), 1);
    }

    // Every refusal of "OK", and the cases that pass; a refused dialog stays open.
    void programChecks_data()
    {
        // One row per case: the variant, the state of each control, and the expected error text,
        // or an empty text when OK must be accepted.
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("use");
        QTest::addColumn<QString>("programPath");
        QTest::addColumn<QString>("runMode"); // radio name
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<bool>("useCode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        // The before-copy and after-copy dialogs use different texts for a missing path.
        const QString noPath = QStringLiteral("Une adresse de programme est requise.");
        const QString badSeconds = QStringLiteral("Le nombre de secondes entré est invalide.");
        const QString badCode = QStringLiteral("Le code de retour entré est invalide.");
        const QString noAfterPath = QStringLiteral("Un chemin de programme doit être donné !");
        const QString p = QStringLiteral("/bin/true");
        const QString parallel = QStringLiteral("parallelRadio");
        const QString timed = QStringLiteral("waitTimeRadio");
        const QString waitEnd = QStringLiteral("waitEndRadio");

        QTest::newRow("before empty path")
            << true << true << QString() << parallel << "1" << false << "" << noPath;
        QTest::newRow("before blank path")
            << true << true << "   " << parallel << "1" << false << "" << noPath;
        // With the program unticked nothing is validated, not even the invalid "x" seconds.
        QTest::newRow("before off, nothing checked") << true << false << "" << timed << "x" << false << ""
                                                     << "";
        // Seconds must be plain digits: letters, blanks, a sign, an empty field or too large a
        // value are refused.
        QTest::newRow("seconds 2a") << true << true << p << timed << "2a" << false << "" << badSeconds;
        QTest::newRow("seconds blank") << true << true << p << timed << "" << false << "" << badSeconds;
        QTest::newRow("seconds signed") << true << true << p << timed << "-3" << false << "" << badSeconds;
        QTest::newRow("seconds with blank")
            << true << true << p << timed << " 3" << false << "" << badSeconds;
        QTest::newRow("seconds too large")
            << true << true << p << timed << "99999999999" << false << "" << badSeconds;
        QTest::newRow("seconds ok") << true << true << p << timed << "30" << false << ""
                                    << "";
        // The seconds are checked only in timed mode; in parallel mode "x" passes.
        QTest::newRow("seconds ignored in parallel") << true << true << p << parallel << "x" << false << ""
                                                     << "";
        // The code is checked only when its box is ticked and enabled; blank, signed, non-digit
        // and too large codes are refused, while "255" passes.
        QTest::newRow("code blank") << true << true << p << waitEnd << "" << true << "" << badCode;
        QTest::newRow("code signed") << true << true << p << waitEnd << "" << true << "-1" << badCode;
        QTest::newRow("code letters") << true << true << p << waitEnd << "" << true << "1b" << badCode;
        QTest::newRow("code too large")
            << true << true << p << waitEnd << "" << true << "4294967296" << badCode;
        QTest::newRow("code ok") << true << true << p << waitEnd << "" << true << "255"
                                 << "";
        QTest::newRow("code unchecked") << true << true << p << waitEnd << "" << false << "zz"
                                        << "";
        // In timed mode the ticked code box is disabled, so "zz" is not checked and the valid
        // seconds "5" let OK through.
        QTest::newRow("code box of another mode") << true << true << p << timed << "5" << true << "zz"
                                                  << "";
        QTest::newRow("after empty path") << false << true << ""
                                          << ""
                                          << "" << false << "" << noAfterPath;
        // Blanks pass after the copy, while the dialog before the copy refuses them.
        QTest::newRow("after blank path") << false << true << "   "
                                          << ""
                                          << "" << false << ""
                                          << "";
        QTest::newRow("after off") << false << false << ""
                                   << ""
                                   << "" << false << ""
                                   << "";
    }
    // Sets the controls of one row, clicks OK, and checks either that the dialog was accepted or
    // that exactly the expected error was shown and the dialog stayed.
    void programChecks()
    {
        QFETCH(bool, before);
        QFETCH(bool, use);
        QFETCH(QString, programPath);
        QFETCH(QString, runMode);
        QFETCH(QString, seconds);
        QFETCH(bool, useCode);
        QFETCH(QString, code);
        QFETCH(QString, refusal);

        JobFile job;
        TProgramForm form(job, before);
        // Shown, so visibility after a refusal means the dialog stayed open.
        form.show();
        child<QCheckBox>(&form, "useCheck")->setChecked(use);
        child<QLineEdit>(&form, "pathEdit")->setText(programPath);
        // The run mode and code controls exist only in the before-copy variant.
        if (before) {
            form.findChild<QRadioButton *>(runMode)->setChecked(true);
            child<QLineEdit>(&form, "secondsEdit")->setText(seconds);
            child<QCheckBox>(&form, "useCodeCheck")->setChecked(useCode);
            child<QLineEdit>(&form, "codeEdit")->setText(code);
        }
        // An answer is queued only for refusal rows; an accepted row must show no box at all.
        if (!refusal.isEmpty())
            MessageBox::setNextAnswer(QMessageBox::Ok);
        click(&form, "okButton");
        if (refusal.isEmpty()) {
            QVERIFY(MessageBox::shown().isEmpty());
            QCOMPARE(form.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(shownTexts(), QStringList{refusal});
            QCOMPARE(MessageBox::shown().first().kind, MessageBox::Kind::Error);
            QVERIFY(form.isVisible());
        }
    }

    void programCancelLeavesRecord_data()
    {
        QTest::addColumn<bool>("before");
        QTest::newRow("before") << true;
        QTest::newRow("after") << false;
    }
    void programCancelLeavesRecord()
    {
        QFETCH(bool, before);
        JobFile job;
        // Both links are filled, so the test can check that an edit touches only its own side.
        job.linkBefore.Use = job.linkAfter.Use = true;
        job.linkBefore.Path = job.linkAfter.Path = QStringLiteral("/bin/echo");
        job.linkBefore.RunMode = shared::RunWaitTime;
        job.linkBefore.TimerValue = QStringLiteral("7");
        whenShown<TProgramForm>([](TProgramForm *form) {
            child<QCheckBox>(form, "useCheck")->setChecked(false);
            child<QLineEdit>(form, "pathEdit")->setText(QStringLiteral("/bin/autre"));
            child<QComboBox>(form, "showModeCombo")->setCurrentIndex(2);
            // The radio exists only in the before-copy variant, hence the null check.
            if (QRadioButton *r = form->findChild<QRadioButton *>(QStringLiteral("parallelRadio")))
                r->setChecked(true);
            click(form, "cancelButton");
        });
        // Cancelled, so neither link changes, whichever variant was opened.
        QVERIFY(!TProgramForm::edit(nullptr, job, before));
        QVERIFY(job.linkBefore.Use && job.linkAfter.Use);
        QCOMPARE(job.linkBefore.Path, QStringLiteral("/bin/echo"));
        QCOMPARE(job.linkAfter.Path, QStringLiteral("/bin/echo"));
        QCOMPARE(job.linkBefore.RunMode, int(shared::RunWaitTime));
        // ShowMode was never set on the record; its value after construction must still be there
        // after the cancel.
        QCOMPARE(job.linkBefore.ShowMode, int(shared::ShowNormal));
        QCOMPARE(job.linkAfter.ShowMode, int(shared::ShowNormal));

        // The second edit is accepted with OK and changes only the path of the variant opened.
        whenShown<TProgramForm>([](TProgramForm *form) {
            child<QLineEdit>(form, "pathEdit")->setText(QStringLiteral("/bin/autre"));
            click(form, "okButton");
        });
        QVERIFY(TProgramForm::edit(nullptr, job, before));
        QCOMPARE(before ? job.linkBefore.Path : job.linkAfter.Path, QStringLiteral("/bin/autre"));
        QCOMPARE(before ? job.linkAfter.Path : job.linkBefore.Path, QStringLiteral("/bin/echo"));
    }

    // --- Versions -----------------------------------------------------------------------------

    void versionsToFileAndBack_data()
    {
        // Each row gives the rule radio and both fields to set, the moment, the destination, and
        // the expected Use, Mode and Param values in the file.
        QTest::addColumn<QString>("rule"); // radio name
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<bool>("beforeCopy");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("param");
        // A destination holding a variable; with the fixed one below, Use is written as 0 even
        // with a rule chosen.
        const QString dynamic = QStringLiteral("/sauve/%SV_DATE%");
        QTest::newRow("by count") << "byCountRadio"
                                  << "9"
                                  << "72" << true << dynamic << "1"
                                  << "0"
                                  << "9";
        QTest::newRow("by age, after") << "byAgeRadio"
                                       << "5"
                                       << "48" << false << dynamic << "1"
                                       << "1"
                                       << "48";
        // A blank count is saved as the default 5, and a blank hours field as 72.
        QTest::newRow("count left blank") << "byCountRadio"
                                          << ""
                                          << "72" << true << dynamic << "1"
                                          << "0"
                                          << "5";
        QTest::newRow("hours left blank") << "byAgeRadio"
                                          << "5"
                                          << "" << true << dynamic << "1"
                                          << "1"
                                          << "72";
        // With no rule, Use is 0 and Mode and Param are not written at all.
        QTest::newRow("none") << "noneRadio"
                              << "9"
                              << "10" << true << dynamic << "0"
                              << "<absent>"
                              << "<absent>";
        QTest::newRow("fixed target") << "byCountRadio"
                                      << "3"
                                      << "72" << true << "/sauve/fixe"
                                      << "0"
                                      << "<absent>"
                                      << "<absent>";
    }
    void versionsToFileAndBack()
    {
        QFETCH(QString, rule);
        QFETCH(QString, count);
        QFETCH(QString, hours);
        QFETCH(bool, beforeCopy);
        QFETCH(QString, destination);
        QFETCH(QString, use);
        QFETCH(QString, mode);
        QFETCH(QString, param);

        JobFile job;
        job.copy.Destination = destination;
        // The lambda captures the row's values by copy.
        whenShown<TVersionsForm>([=](TVersionsForm *form) {
            form->findChild<QRadioButton *>(rule)->setChecked(true);
            child<QLineEdit>(form, "countEdit")->setText(count);
            child<QLineEdit>(form, "hoursEdit")->setText(hours);
            child<QRadioButton>(form, beforeCopy ? "beforeRadio" : "afterRadio")->setChecked(true);
            // "Fermer" accepts the dialog, so edit returns true.
            click(form, "closeButton");
        });
        QVERIFY(TVersionsForm::edit(nullptr, job));
        const QString file = path(QStringLiteral("versions.sv4"));
        // Rows share one file name, so the file is removed first and the "<absent>" checks see
        // only what this row wrote.
        QFile::remove(file);
        QVERIFY(job.save(file));
        const QString s = QStringLiteral("AutoDelete");
        QCOMPARE(iniValue(file, s, QStringLiteral("Use")), use);
        // Reloading is only checked for rows where the rule is in use.
        if (use == QStringLiteral("1")) {
            QCOMPARE(iniValue(file, s, QStringLiteral("Mode")), mode);
            QCOMPARE(iniValue(file, s, QStringLiteral("Param")), param);
            QCOMPARE(iniValue(file, s, QStringLiteral("BeforeCopy")),
                     beforeCopy ? QStringLiteral("1") : QStringLiteral("0"));

            JobFile reloaded;
            QVERIFY(reloaded.load(file, shared::Defaults::Editor));
            TVersionsForm back(reloaded);
            QVERIFY(back.findChild<QRadioButton *>(rule)->isChecked());
            // The stored Param reads back into the field of the chosen rule: the count for
            // by-count, the hours for by-age.
            QCOMPARE(
                child<QLineEdit>(&back, rule == QStringLiteral("byCountRadio") ? "countEdit" : "hoursEdit")
                    ->text(),
                param);
            QVERIFY(child<QRadioButton>(&back, beforeCopy ? "beforeRadio" : "afterRadio")->isChecked());
        }
    }

    void versionsDefaultsAndStates()
    {
        JobFile job;
        TVersionsForm form(job);
        // Defaults of a new record: no rule, a count of 5, 72 hours, before the copy, and every
        // dependent control disabled.
        QVERIFY(child<QRadioButton>(&form, "noneRadio")->isChecked());
        QCOMPARE(child<QLineEdit>(&form, "countEdit")->text(), QStringLiteral("5"));
        QCOMPARE(child<QLineEdit>(&form, "hoursEdit")->text(), QStringLiteral("72"));
        QVERIFY(child<QRadioButton>(&form, "beforeRadio")->isChecked());
        QVERIFY(!child<QGroupBox>(&form, "momentBox")->isEnabled());
        QVERIFY(!child<QLineEdit>(&form, "countEdit")->isEnabled());
        QVERIFY(!child<QLineEdit>(&form, "hoursEdit")->isEnabled());

        // The hours field is emptied while disabled; choosing by-age refills it with 72.
        child<QLineEdit>(&form, "hoursEdit")->clear();
        child<QRadioButton>(&form, "byAgeRadio")->setChecked(true);
        QVERIFY(child<QGroupBox>(&form, "momentBox")->isEnabled());
        QVERIFY(child<QLineEdit>(&form, "hoursEdit")->isEnabled());
        QVERIFY(!child<QLineEdit>(&form, "countEdit")->isEnabled());
        QCOMPARE(child<QLineEdit>(&form, "hoursEdit")->text(), QStringLiteral("72"));
        // Only digits can be typed: the run reads the number as an integer.
        child<QLineEdit>(&form, "hoursEdit")->clear();
        // "4x8" is typed key by key and the "x" is rejected, leaving "48".
        QTest::keyClicks(child<QLineEdit>(&form, "hoursEdit"), QStringLiteral("4x8"));
        QCOMPARE(child<QLineEdit>(&form, "hoursEdit")->text(), QStringLiteral("48"));
    }

    // Closing the window without "Fermer" leaves the record as it was.
    void versionsEscapeLeavesRecord()
    {
        JobFile job;
        // A destination holding a variable, so the by-age rule is in use for the dialog.
        job.copy.Destination = QStringLiteral("%SV_DATE%");
        job.autoDelete.Use = true;
        job.autoDelete.Mode = shared::AutoDeleteByAge;
        job.autoDelete.Param = QStringLiteral("24");
        whenShown<TVersionsForm>([](TVersionsForm *form) {
            child<QRadioButton>(form, "noneRadio")->setChecked(true);
            // Escape rejects the dialog, so the change to "noneRadio" is dropped.
            QTest::keyClick(form, Qt::Key_Escape);
        });
        QVERIFY(!TVersionsForm::edit(nullptr, job));
        QVERIFY(job.autoDelete.Use);
        QCOMPARE(job.autoDelete.Mode, int(shared::AutoDeleteByAge));
        QCOMPARE(job.autoDelete.Param, QStringLiteral("24"));
    }

    // --- Serial reader -----------------------------------------------------------------------

    // The number inserted is the engine's own reading of the volume mapped to the letter, and
    // the run's serial check passes with it.
    void serialMatchesEngine_data()
    {
        // Each row gives the file system type and identifier of the mounted medium, and the
        // decimal number the dialog must insert.
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ext4") << "ext4"
                              << "1234abcd-5678-90ef-1234-567890abcdef"
                              << "305441741";
        // Above 2^31: written without a sign.
        QTest::newRow("vfat") << "vfat"
                              << "F00D-BEEF"
                              << "4027432687";
    }
    void serialMatchesEngine()
    {
        QFETCH(QString, fsType);
        QFETCH(QString, uuid);
        QFETCH(QString, expected);
        // A real folder is needed so that drive letter M can be mapped onto it.
        const QString medium = path(QStringLiteral("medium-") + fsType);
        QVERIFY(QDir().mkpath(medium));
        // The mount source lists a root volume and the medium mounted on the folder, with this
        // row's type and identifier.
        platform::setMountSource([=] {
            return QList<platform::MountedVolume>{
                {QStringLiteral("/dev/root"), QStringLiteral("/"), QStringLiteral("ext4"), QString(),
                 QStringLiteral("00000000-1111")},
                {QStringLiteral("/dev/sdz1"), medium, fsType, QStringLiteral("CLE"), uuid}};
        });
        platform::DriveLetters drives;
        // The letter is mapped before the dialog opens, so the dialog can read the medium at once.
        QVERIFY(drives.setLetter(QLatin1Char('M'), medium));

        whenShown<TSerialForm>([](TSerialForm *form) {
            QCOMPARE(form->driveCombo()->currentText(), QStringLiteral("M:\\"));
            click(form, "insertButton");
        });
        // Seeded with a marker, so a value that was never written would show in the comparison.
        QString serial = QStringLiteral("inchangé");
        QVERIFY(TSerialForm::readSerial(nullptr, QStringLiteral("M:\\"), &serial));
        QCOMPARE(serial, expected);
        // The dialog and the engine agree on the number read for letter M.
        QCOMPARE(serial, QString::number(engine::VolumeSerial(QLatin1Char('M'))));

        engine::TRemovableOptions options;
        // With the serial just read the removable check returns an empty text, meaning it passed;
        // with "1" it returns a message.
        options.bySerial = {true, QLatin1Char('M'), serial, false};
        QCOMPARE(engine::RemovableCheck(options), QString());
        options.bySerial.serial = QStringLiteral("1");
        QVERIFY(!engine::RemovableCheck(options).isEmpty());
    }

    // A drive without a medium reads 0, and 0 is not inserted: the run's check would pass on an
    // empty drive with it.
    void serialOfEmptyDrive()
    {
        // With no mounted volumes, the folder mapped to N holds no medium.
        platform::setMountSource({});
        platform::DriveLetters drives;
        QVERIFY(drives.setLetter(QLatin1Char('N'), path(QStringLiteral("pas-de-disque"))));
        const QString medium = path(QStringLiteral("medium-ext4"));
        QVERIFY(QDir().mkpath(medium));
        // "n:" is accepted in lower case and without a backslash; the combo shows "N:\\".
        TSerialForm form(QStringLiteral("n:"));
        form.show();
        QCOMPARE(form.driveCombo()->currentText(), QStringLiteral("N:\\"));
        QCOMPARE(form.serialText(), QStringLiteral("0"));
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // Inserting 0 is refused with the unreadable text naming the drive, and the dialog stays
        // open.
        click(&form, "insertButton");
        QCOMPARE(shownTexts(), QStringList{TSerialForm::unreadableText().arg(QStringLiteral("N:\\"))});
        QVERIFY(form.isVisible());
        // Choosing another drive shows its number at once.
        QTest::keyClick(form.driveCombo(), Qt::Key_C);
        QCOMPARE(form.driveCombo()->currentText(), QStringLiteral("C:\\"));
        QCOMPARE(form.serialText(), QString::number(engine::VolumeSerial(QLatin1Char('C'))));
    }

    void serialCancel()
    {
        // Cancel makes readSerial return false and leaves the caller's string untouched.
        whenShown<TSerialForm>([](TSerialForm *form) { click(form, "cancelButton"); });
        QString serial = QStringLiteral("1234");
        QVERIFY(!TSerialForm::readSerial(nullptr, QStringLiteral("C:\\"), &serial));
        QCOMPARE(serial, QStringLiteral("1234"));
    }

    // --- Group creator -----------------------------------------------------------------------

    // A new group: three jobs, the second unchecked, saved through the save dialog under a name
    // without extension, the console told; the real svkernel then runs all three jobs.
    void groupCreatedThenRunBySvkernel()
    {
        // Three jobs named "un", "deux" and "trois", each with its own source and destination.
        const QStringList jobs{makeJob(QStringLiteral("un")), makeJob(QStringLiteral("deux")),
                               makeJob(QStringLiteral("trois"))};
        ConsoleStandIn console;
        // Each test runs on a session bus of its own: the console's name is free to take.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        // The object is exported at the console's path with its scriptable slot, then the
        // console's name is taken.
        QVERIFY(bus.registerObject(QLatin1String(platform::kConsoleInstancePath), &console,
                                   QDBusConnection::ExportScriptableSlots));
        QVERIFY(platform::ownName(QLatin1String(platform::kConsoleInstanceName)));
        // This process id is written under MainWinHandle; it is reset to 0 after the message
        // arrives.
        QVERIFY(shared::writeSetting(shared::Setting::MainWinHandle, int(getpid())));

        editor::TGroupMakerCall call;
        call.folder = path(QStringLiteral("groupes"));
        QVERIFY(QDir().mkpath(call.folder));
        // A new group: the save goes through the save hook with call.folder as the starting
        // folder.
        TGroupCreatorForm form(call);
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio - Créateur de groupes"));
        QVERIFY(child<QRadioButton>(&form, "withoutMessageRadio")->isChecked());
        QCOMPARE(child<QComboBox>(&form, "actionAfterCombo")->currentIndex(), 0);
        // addFiles returns how many files were added: here all three.
        QCOMPARE(form.addFiles(jobs), 3);
        QTreeWidget *list = form.list();
        // The order column reads "n° " and the position from 1, so the third row reads "n° 3".
        QCOMPARE(list->topLevelItem(2)->text(TGroupCreatorForm::OrderColumn), QStringLiteral("n° 3"));
        QCOMPARE(list->topLevelItem(0)->text(TGroupCreatorForm::NameColumn), jobs.at(0));
        QCOMPARE(list->topLevelItem(0)->text(TGroupCreatorForm::SourceColumn),
                 path(QStringLiteral("src-un")));
        QCOMPARE(list->topLevelItem(0)->text(TGroupCreatorForm::DestinationColumn),
                 path(QStringLiteral("dst-un")));
        QCOMPARE(list->topLevelItem(0)->text(TGroupCreatorForm::OwnerColumn),
                 QStringLiteral("Propriétaire un"));
        QCOMPARE(list->topLevelItem(0)->text(TGroupCreatorForm::DescriptionColumn),
                 QStringLiteral("Copie un"));
        // The unchecked second entry is written with value 0, the others with 1.
        list->topLevelItem(1)->setCheckState(TGroupCreatorForm::OrderColumn, Qt::Unchecked);
        child<QCheckBox>(&form, "onCloseCheck")->setChecked(true);

        QString askedIn;
        TGroupCreatorForm::setSaveFileHook([&](const QString &folder) {
            askedIn = folder;
            // The hook returns a name without extension; the saved file gets ".sg4" added.
            return folder + QStringLiteral("/soir");
        });
        form.show();
        click(&form, "saveButton");
        const QString group = call.folder + QStringLiteral("/soir.sg4");
        QCOMPARE(askedIn, call.folder);
        QCOMPARE(form.savedFile(), group);
        // A successful save closes the window and shows no box.
        QVERIFY(!form.isVisible());
        QVERIFY(MessageBox::shown().isEmpty());

        platform::IniFile ini(group);
        // Keys are written in list order, one per job.
        QCOMPARE(ini.keys(QStringLiteral("GroupFiles")), jobs);
        QCOMPARE(iniValue(group, QStringLiteral("GroupFiles"), jobs.at(0)), QStringLiteral("1"));
        QCOMPARE(iniValue(group, QStringLiteral("GroupFiles"), jobs.at(1)), QStringLiteral("0"));
        QCOMPARE(iniValue(group, QStringLiteral("GroupFiles"), jobs.at(2)), QStringLiteral("1"));
        // "withoutMessageRadio" is saved as ShowWin 0; the ticked close box as OnClose 1.
        QCOMPARE(iniValue(group, QStringLiteral("GroupFilesInfo"), QStringLiteral("ShowWin")),
                 QStringLiteral("0"));
        QCOMPARE(iniValue(group, QStringLiteral("GroupFilesInfo"), QStringLiteral("ActionAfter")),
                 QStringLiteral("0"));
        QCOMPARE(iniValue(group, QStringLiteral("StaticSchdl"), QStringLiteral("OnLaunch")),
                 QStringLiteral("0"));
        QCOMPARE(iniValue(group, QStringLiteral("StaticSchdl"), QStringLiteral("OnClose")),
                 QStringLiteral("1"));

        // QTRY_COMPARE keeps processing events until the pair arrives or the timeout passes, since
        // the message comes in over the bus.
        QTRY_COMPARE(console.received, (QList<QPair<int, int>>{{10, 0}}));
        (void)platform::releaseName(QLatin1String(platform::kConsoleInstanceName));
        bus.unregisterObject(QLatin1String(platform::kConsoleInstancePath));
        QVERIFY(shared::writeSetting(shared::Setting::MainWinHandle, 0));

        // Without the window before the copies, the engine runs every entry, checked or not.
        const test::SvkernelRun run = test::runSvkernel({group}, {}, 120000);
        QVERIFY2(run.finished, qPrintable(run.stderrText));
        QCOMPARE(run.exitCode, 0);
        // Each destination holds the copied source folder, and the file in it has the job name as
        // its content.
        for (const QString &name : {QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("trois")})
            QCOMPARE(test::readFileOrMissing(path(QStringLiteral("dst-%1/src-%1/fichier.txt").arg(name))),
                     name.toUtf8());
    }

    // A file already in the list (compared trimmed, without regard to case) is refused, and the
    // files chosen after it are not added; so is a name that a group file cannot hold.
    void groupAddRefusals_data()
    {
        // Each row gives a path to add after "a.sv4" is in the list, and whether it is refused as
        // a duplicate or as a name a group file cannot hold.
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("same path") << path(QStringLiteral("a.sv4")) << true;
        // Leading blanks and upper case still match "a.sv4".
        QTest::newRow("other case, blanks") << QStringLiteral("  ") + path(QStringLiteral("A.SV4")) << true;
        QTest::newRow("equals sign") << path(QStringLiteral("x=y.sv4")) << false;
        QTest::newRow("line break") << path(QStringLiteral("x\ny.sv4")) << false;
        QTest::newRow("byte not UTF-8")
            << path(QStringLiteral("x")) + QChar(0xDCE9) + QStringLiteral(".sv4") << false;
        // A name starting with "[" is refused.
        QTest::newRow("section-like") << QStringLiteral("[x].sv4") << false;
    }
    void groupAddRefusals()
    {
        QFETCH(QString, refused);
        QFETCH(bool, duplicate);
        editor::TGroupMakerCall call;
        TGroupCreatorForm form(call);
        // "a.sv4" is in the list before each row's batch is added.
        QCOMPARE(form.addFiles({path(QStringLiteral("a.sv4"))}), 1);
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // In the batch b, refused, c, only b goes in: the refusal stops the batch, so c is dropped
        // and the count is 1.
        QCOMPARE(form.addFiles({path(QStringLiteral("b.sv4")), refused, path(QStringLiteral("c.sv4"))}), 1);
        const QString text =
            duplicate ? TGroupCreatorForm::alreadyInGroupText() : TGroupCreatorForm::unstorableNameText();
        QCOMPARE(shownTexts(), QStringList{text.arg(refused)});
        QCOMPARE(MessageBox::shown().first().kind, MessageBox::Kind::Error);
        const QList<shared::GroupEntry> entries = form.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).path, path(QStringLiteral("b.sv4")));
        // b is numbered second, after a.
        QCOMPARE(form.list()->topLevelItem(1)->text(TGroupCreatorForm::OrderColumn), QStringLiteral("n° 2"));
    }

    // "Ajouter" opens in the copies folder first, then where the last files came from.
    void groupAddButton()
    {
        QStringList folders;
        // The hook records each starting folder and returns one file in "sous", numbered by call:
        // j1.sv4, then j2.sv4.
        TGroupCreatorForm::setOpenFilesHook([&](const QString &folder) {
            folders << folder;
            return QStringList{path(QStringLiteral("sous/j%1.sv4").arg(folders.size()))};
        });
        editor::TGroupMakerCall call;
        TGroupCreatorForm form(call);
        click(&form, "addButton");
        click(&form, "addButton");
        // The first dialog starts in the copies folder; the second starts in "sous", where j1.sv4
        // came from.
        QCOMPARE(folders, (QStringList{shared::GetCopiesDir(), path(QStringLiteral("sous"))}));
        QCOMPARE(form.entries().size(), 2);
        // New entries are added checked.
        QVERIFY(form.entries().at(0).selected);
    }

    // Dragging the last entry onto the first puts it first: every number follows and the keys
    // of the saved file come in the new order.
    void groupReorderByDrop()
    {
        const QString group = path(QStringLiteral("ordre.sg4"));
        editor::TGroupMakerCall call;
        TGroupCreatorForm form(call);
        form.show();
        const QStringList files{path(QStringLiteral("1.sv4")), path(QStringLiteral("2.sv4")),
                                path(QStringLiteral("3.sv4")), path(QStringLiteral("4.sv4"))};
        QCOMPARE(form.addFiles(files), 4);
        QTreeWidget *list = form.list();
        // The window must be on screen so that visualItemRect gives real row positions for the
        // drop.
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        list->clearSelection();
        // Dropping 4.sv4 onto the first row gives the order 4, 1, 2, 3, and the numbers are
        // rewritten "n° 1" to "n° 4".
        list->topLevelItem(3)->setSelected(true);
        form.dropSelectedAt(list->visualItemRect(list->topLevelItem(0)).center());
        QStringList numbers;
        for (int i = 0; i < 4; ++i)
            numbers << list->topLevelItem(i)->text(TGroupCreatorForm::OrderColumn);
        QCOMPARE(numbers, (QStringList{"n° 1", "n° 2", "n° 3", "n° 4"}));

        // Two entries dropped below the last one go to the end, in their order.
        list->clearSelection();
        // From 4, 1, 2, 3, rows 0 and 2 hold 4.sv4 and 2.sv4; dropped at the end, they give 1, 3,
        // 4, 2.
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        // A point 5 pixels in and 2 above the viewport's bottom edge lies below the last of the
        // four rows.
        form.dropSelectedAt(QPoint(5, list->viewport()->height() - 2));

        // The hook returns a full path, so the save goes there without adding anything.
        TGroupCreatorForm::setSaveFileHook([group](const QString &) { return group; });
        QVERIFY(form.save());
        QCOMPARE(platform::IniFile(group).keys(QStringLiteral("GroupFiles")),
                 (QStringList{files.at(0), files.at(2), files.at(3), files.at(1)}));
    }

    // "Supprimer" renumbers and moves to the entry above; the Delete key removes every selected
    // entry and leaves the numbers alone.
    void groupRemove()
    {
        editor::TGroupMakerCall call;
        TGroupCreatorForm form(call);
        form.show();
        QCOMPARE(form.addFiles({path("1.sv4"), path("2.sv4"), path("3.sv4"), path("4.sv4"), path("5.sv4")}),
                 5);
        QTreeWidget *list = form.list();
        // Row 2 holds 3.sv4; after "Supprimer" the current row is 2.sv4, above it, and 4.sv4 moves
        // up to row 2 as "n° 3".
        list->setCurrentItem(list->topLevelItem(2));
        click(&form, "removeButton");
        QCOMPARE(form.entries().size(), 4);
        QCOMPARE(list->currentItem()->text(TGroupCreatorForm::NameColumn), path("2.sv4"));
        QCOMPARE(list->topLevelItem(2)->text(TGroupCreatorForm::OrderColumn), QStringLiteral("n° 3"));

        list->clearSelection();
        // From 1, 2, 4, 5, rows 0 and 2 are 1.sv4 and 4.sv4; Delete leaves 2.sv4 and 5.sv4, and
        // 5.sv4 keeps "n° 4".
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(form.entries().size(), 2);
        QCOMPARE(form.entries().at(0).path, path("2.sv4"));
        QCOMPARE(form.entries().at(1).path, path("5.sv4"));
        QCOMPARE(list->topLevelItem(1)->text(TGroupCreatorForm::OrderColumn), QStringLiteral("n° 4"));
    }

    // Editing sets every control from the file, and saving writes it back without a question.
    void groupEdit()
    {
        const QString group = path(QStringLiteral("existant.sg4"));
        // The file checks a, unchecks b, gives c an empty value, sets ActionAfter to 3 and
        // OnLaunch, and has no ShowWin or OnClose key.
        test::writeFile(group,
                        QStringLiteral("[GroupFiles]\n%1=1\n%2=0\n%3=\n[GroupFilesInfo]\nActionAfter=3\n"
                                       "[StaticSchdl]\nOnLaunch=1\n")
                            .arg(path("a.sv4"), path("b.sv4"), path("c.sv4"))
                            .toUtf8());
        bool asked = false;
        // Editing saves to the file it was opened from, so the save hook must never be called.
        TGroupCreatorForm::setSaveFileHook([&](const QString &) {
            asked = true;
            return QString();
        });
        editor::TGroupMakerCall call;
        call.edit = true;
        call.file = group;
        TGroupCreatorForm form(call);
        const QList<shared::GroupEntry> entries = form.entries();
        QCOMPARE(entries.size(), 3);
        QVERIFY(entries.at(0).selected);
        QVERIFY(!entries.at(1).selected);
        QVERIFY(entries.at(2).selected); // empty value: checked
        QCOMPARE(form.list()->topLevelItem(2)->text(TGroupCreatorForm::OrderColumn), QStringLiteral("n° 3"));
        // With ShowWin absent the window option is chosen, and it is saved as ShowWin 1.
        QVERIFY(child<QRadioButton>(&form, "withWindowRadio")->isChecked()); // ShowWin absent
        // ActionAfter 3 selects this combo entry; index 5 chosen below is saved as 5.
        QCOMPARE(child<QComboBox>(&form, "actionAfterCombo")->currentText(),
                 QStringLiteral("Déconnecter l'utilisateur activé"));
        QVERIFY(child<QCheckBox>(&form, "onLaunchCheck")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "onCloseCheck")->isChecked());

        child<QComboBox>(&form, "actionAfterCombo")->setCurrentIndex(5);
        form.show();
        click(&form, "saveButton");
        QVERIFY(!asked);
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(form.savedFile(), group);
        QCOMPARE(iniValue(group, "GroupFiles", path("b.sv4")), QStringLiteral("0"));
        // c's empty value was read as checked and is written back as 1.
        QCOMPARE(iniValue(group, "GroupFiles", path("c.sv4")), QStringLiteral("1"));
        QCOMPARE(iniValue(group, "GroupFilesInfo", "ShowWin"), QStringLiteral("1"));
        QCOMPARE(iniValue(group, "GroupFilesInfo", "ActionAfter"), QStringLiteral("5"));
        QCOMPARE(iniValue(group, "StaticSchdl", "OnLaunch"), QStringLiteral("1"));
    }

    // A new group over an existing file asks first; "Non" writes nothing and keeps the window.
    void groupOverwriteQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void groupOverwriteQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        const QString group = path(QStringLiteral("deja.sg4"));
        // An existing group holding one other entry.
        test::writeFile(group, "[GroupFiles]\n/ancien.sv4=1\n");
        TGroupCreatorForm::setSaveFileHook([group](const QString &) { return group; });
        editor::TGroupMakerCall call;
        TGroupCreatorForm form(call);
        form.show();
        QCOMPARE(form.addFiles({path("neuf.sv4")}), 1);
        // The answer given to the overwrite question.
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        QCOMPARE(form.save(), written);
        // The question names the file by its name alone, "deja.sg4".
        QCOMPARE(shownTexts(),
                 QStringList{boxed(TGroupCreatorForm::overwriteText().arg(QStringLiteral("deja.sg4")))});
        // "Oui" replaces the old entry with the new one; "Non" leaves the old file as it was.
        QCOMPARE(platform::IniFile(group).keys(QStringLiteral("GroupFiles")),
                 written ? QStringList{path("neuf.sv4")} : QStringList{QStringLiteral("/ancien.sv4")});
        // The window closes only after a write.
        QCOMPARE(form.isVisible(), !written);
    }

    // A cancelled save dialog writes nothing; a file that cannot be written is reported and the
    // window stays.
    void groupSaveCancelledOrFailing()
    {
        editor::TGroupMakerCall call;
        call.folder = path(QStringLiteral("rien"));
        TGroupCreatorForm form(call);
        form.show();
        QCOMPARE(form.addFiles({path("x.sv4")}), 1);
        // An empty path means the save dialog was cancelled: save returns false, shows no box and
        // keeps the window.
        TGroupCreatorForm::setSaveFileHook([](const QString &) { return QString(); });
        QVERIFY(!form.save());
        QVERIFY(form.isVisible());
        QVERIFY(MessageBox::shown().isEmpty());

        // A regular file; the path below treats it as a folder, so the group cannot be written
        // there.
        const QString blocked = path(QStringLiteral("fichier-simple"));
        test::writeFile(blocked, "x");
        TGroupCreatorForm::setSaveFileHook(
            [blocked](const QString &) { return blocked + QStringLiteral("/g.sg4"); });
        MessageBox::setNextAnswer(QMessageBox::Ok);
        QVERIFY(!form.save());
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().first().kind, MessageBox::Kind::Error);
        QVERIFY(!MessageBox::shown().first().text.isEmpty());
        QVERIFY(form.isVisible());
        // The failed save leaves the regular file's content untouched.
        QCOMPARE(test::readFile(blocked), QByteArray("x"));
    }

    // --- Screenshots (when SV_SCREENSHOT_DIR is set) ----------------------------------------

    void screenshots()
    {
        // The test is skipped unless the variable names a folder for the images.
        const QString dir = qEnvironmentVariable("SV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("SV_SCREENSHOT_DIR not set");
        // Shows the widget, waits until it is on screen, sizes it to its contents and waits
        // briefly before grabbing it into a PNG named after the dialog.
        const auto shoot = [&dir](QWidget *w, const QString &name) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            w->adjustSize();
            QTest::qWait(50);
            QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        };
        // The record is filled so the dialogs show enabled fields rather than their defaults.
        JobFile job;
        job.copy.NetworkDstOpt = shared::NetworkConnect;
        job.copy.NetworkDstPath = QStringLiteral("\\\\serveur\\partage");
        job.linkBefore.Use = true;
        job.linkBefore.Path = QStringLiteral("/usr/local/bin/avant-copie");
        job.linkBefore.RunMode = shared::RunWaitEnd;
        job.linkBefore.UseCodeOpt = true;
        TLanOptionsForm lan(job);
        shoot(&lan, QStringLiteral("lan"));
        TProgramForm before(job, true);
        shoot(&before, QStringLiteral("program-before"));
        TProgramForm after(job, false);
        shoot(&after, QStringLiteral("program-after"));
        // Turned on before the versions dialog is built from the record.
        job.autoDelete.Use = true;
        TVersionsForm versions(job);
        shoot(&versions, QStringLiteral("versions"));
        TSerialForm serial(QStringLiteral("C:\\"));
        shoot(&serial, QStringLiteral("serial"));
        editor::TGroupMakerCall call;
        // The group window gets two real jobs and is grabbed without adjustSize.
        TGroupCreatorForm group(call);
        (void)group.addFiles({makeJob(QStringLiteral("photos")), makeJob(QStringLiteral("documents"))});
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        QVERIFY(group.grab().save(dir + QStringLiteral("/group.png")));
    }
};

// Creates the application and runs every private slot of the test class; the moc include after it
// is needed because Q_OBJECT classes are declared in this file.
QTEST_MAIN(TestEditorMisc)
#include "TestEditorMisc.moc"
