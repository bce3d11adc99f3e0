/*
 * Drives the editor's filter library, mail report and FTP dialogs through their widgets, found by
 * object name, and checks what they show, store in job files and profiles, and report in message
 * boxes. Dialogs opened by blocking static entry points are handled by a polling timer that
 * `whenModal` registers before the call and that acts once the named dialog is the active modal
 * widget. Several kinds of state are shared across tests: the message box recorder with its queue
 * of answers, static hooks that replace input boxes, file choosers, console starts and the mailer
 * start, the configuration folder, and registry settings. `init()` resets that state before every
 * test, and `cleanup()` checks that every queued answer was used before it removes the hooks and
 * the drive connections key.
 */
#include "SmtpSink.h"
#include "TestFiles.h"
#include "editor/forms/FilterLibraryForm.h"
#include "editor/forms/FtpForm.h"
#include "editor/forms/MailForm.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/MailSecurity.h"
#include "shared/ProfileFile.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/WebDrive.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

using sv::editor::forms::TFilterLibraryForm;
using sv::editor::forms::TFtpForm;
using sv::editor::forms::TMailForm;
using sv::platform::IniFile;
using sv::platform::Registry;
using sv::platform::RegRoot;
using sv::platform::RegValue;
using sv::shared::Defaults;
using sv::shared::JobFile;
using sv::shared::MessageBox;

namespace {

// Looks a child widget up by object name and type and stops the whole run with qFatal when none
// matches, so callers may use the pointer without a null check. A widget with the right name but
// another type counts as missing too.
template <typename T> T *find(QWidget *form, const char *name)
{
    T *widget = form->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

QLineEdit *edit(QWidget *form, const char *name)
{
    return find<QLineEdit>(form, name);
}

// Checks the button is enabled before clicking, because QAbstractButton::click does nothing on a
// disabled button and the test would otherwise go on as if the click had happened.
void click(QWidget *form, const char *name)
{
    QAbstractButton *button = find<QAbstractButton>(form, name);
    QVERIFY2(button->isEnabled(), name);
    button->click();
}

// Replaces a line edit's text roughly as a user would: it clears the field, then sends key events,
// so the dialog's validators and handlers react as they do to typing. "Mot-dé-passe secret" holds
// 'é' (code 233, not below 128), so that text goes through insert() instead.
void type(QWidget *form, const char *name, const QString &text)
{
    QLineEdit *line = edit(form, name);
    line->clear();
    // Key clicks carry ASCII only; other characters are typed as an input method would.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(line, text);
    else
        line->insert(text);
}

// Runs `action` on the modal dialog named `objectName` as soon as it is on screen (the dialogs
// under test are opened by their static entry points, which block in exec()).
void whenModal(const QString &objectName, std::function<void(QDialog *)> action)
{
    // The timer has no parent and removes itself with deleteLater once it finds the dialog or
    // gives up. It starts before the caller enters the blocking exec(), and its timeouts then fire
    // inside that dialog's event loop.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Tick counter shared by the lambda's copies. At 10 ms a tick, 500 tries give up after about
    // five seconds, so a dialog that never opens does not leave a timer polling during later
    // tests.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action, tries] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Only the active modal widget with the expected object name counts, so a message box or
        // input box opened meanwhile does not trigger the action early.
        if (dialog && dialog->objectName() == objectName && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            // The action runs while the dialog is open and usually ends by clicking "ok" or
            // "cancel", which closes it and lets the blocking entry point return.
            action(dialog);
            // A failed check inside the action must not leave the test waiting on the dialog.
            if (dialog->isVisible())
                dialog->reject();
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Texts of the message boxes recorded since the last clearShown(), gathered into one list so a
// test can compare the whole sequence with QCOMPARE.
QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBox::Shown &s : MessageBox::shown())
        texts << s.text;
    return texts;
}

QString boxText(const QString &text)
{
    // The copy is needed because replace() changes the string in place. CRLF becomes LF, and every
    // expected box text built from a dialog's text function is compared in this form.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString filtersPath()
{
    // init() deletes this file before each test, so a test that needs filters writes it first.
    return TFilterLibraryForm::libraryPath();
}

// A job file's keys as stored, for a job record saved by the editor's writer.
IniFile *savedJob(QTemporaryDir &dir, JobFile &job)
{
    // The file has a fixed name in the test's temporary folder and is removed first, so the file
    // read back holds only what this save wrote.
    const QString path = dir.filePath(QStringLiteral("job.sv4"));
    QFile::remove(path);
    if (!job.save(path))
        qFatal("job not saved");
    // The caller owns the returned IniFile, and the tests hold it in a unique_ptr.
    return new IniFile(path);
}

bool fileHolds(const QString &path, const QString &text)
{
    const QByteArray bytes = sv::test::readFile(path);
    // Both encodings are searched because an accented letter such as 'é' is encoded differently in
    // UTF-8 and Latin-1, and a plain copy of the password in either one must be found.
    return bytes.contains(text.toUtf8()) || bytes.contains(text.toLatin1());
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies rows for the slot of
// the same name without the suffix, and that slot then runs once per row.
class TestEditorDialogs : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before the first test, and calls init and cleanup around
    // every test function, once for each data row.
    void initTestCase();
    void init();
    void cleanup();

    // Filter library.
    void filtersListedInFileOrderAndUsed_data();
    void filtersListedInFileOrderAndUsed();
    void addFilter_data();
    void addFilter();
    void modifyFilter_data();
    void modifyFilter();
    void deleteFilter();
    void filterSaveFailureIsReported();

    // Mail dialog.
    void mailDefaultsAndEnabling();
    void mailFieldsToKeysAndBack();
    void mailRefusals_data();
    void mailRefusals();
    void mailCancelRestores();
    void mailPortTakesDigitsOnly();
    void mailShowsItsSecurity();
    void mailProfileRoundTrip();
    void mailProfileRefusals();
    void mailTestMessageDelivered();
    void mailTestMessageFailures();

    // FTP dialog.
    void ftpFieldsToKeysAndBack();
    void ftpRefusals_data();
    void ftpRefusals();
    void ftpWebDriveNotConfigured_data();
    void ftpWebDriveNotConfigured();
    void ftpWizardCheck();
    void ftpConnections();
    void ftpCancelRestores();
    void ftpProfiles();

    // Skipped unless SV_SCREENSHOT_DIR is set, so ordinary runs produce no pictures.
    void screenshots();

private:
    // Temporary folder for job files and profiles, shared by all tests and removed with the
    // object. Tests use distinct file names, or savedJob removes the old file first.
    QTemporaryDir m_dir;
    // Arguments passed to the console starter by the FTP dialog, recorded by the hook set in
    // init() so that no process is started. The list is cleared before each test.
    QStringList m_consoleStarts;
};

void TestEditorDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The texts compared throughout the tests are French, and the default locale is set to French
    // for the whole run.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Points the installation folder setting at the build's binaries, with a trailing slash.
    // mailTestMessageDelivered expects the mailer at SV_BIN_DIR "/qmsv", and
    // mailTestMessageFailures changes this value and then restores it to exactly this.
    QVERIFY(sv::shared::RegWriteString(sv::shared::kSetupKey, sv::shared::SetupValue::BinDir,
                                       QStringLiteral(SV_BIN_DIR "/")));
}

void TestEditorDialogs::init()
{
    // Clears the queued answers and the recorded boxes, so the counts in each test start at zero.
    MessageBox::clearNextAnswers();
    MessageBox::clearShown();
    QFile::remove(filtersPath());
    // Marks the drive tool as configured so the FTP check asks no question.
    // ftpWebDriveNotConfigured turns the setting off, and this line turns it back on for the next
    // test.
    QVERIFY(sv::shared::writeSetting(sv::shared::Setting::WebDriveConfigured, true));
    m_consoleStarts.clear();
    // Stands in for starting the console: the hook records the argument and reports success, so
    // ftpWebDriveNotConfigured can check for "/ConfigWd" without launching anything.
    TFtpForm::setConsoleStarter([this](const QString &arg) {
        m_consoleStarts << arg;
        return true;
    });
}

void TestEditorDialogs::cleanup()
{
    // Every answer queued with setNextAnswer must have been taken by a box. A leftover answer
    // means an expected box never appeared, and it would otherwise answer some box in a later
    // test.
    QCOMPARE(MessageBox::pendingAnswers(), 0);
    // Empty functions remove the hooks, so the dialogs use their own input boxes and file dialogs
    // again; screenshots relies on those real dialogs appearing.
    TFilterLibraryForm::setInputHook({});
    TMailForm::setProfilePathHook({});
    TMailForm::setMailerStartedHook({});
    TFtpForm::setProfilePathHook({});
    TFtpForm::setConsoleStarter({});
    // Connections written by ftpConnections and screenshots are deleted here, so the first part of
    // ftpConnections, which expects an empty list, does not depend on the order the tests run in.
    Registry reg;
    if (reg.keyExists(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey))
        QVERIFY(reg.deleteKey(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey));
}

// --- filter library ------------------------------------------------------------------------------

void TestEditorDialogs::filtersListedInFileOrderAndUsed_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("button") << false;
    QTest::newRow("double click") << true;
}

void TestEditorDialogs::filtersListedInFileOrderAndUsed()
{
    // Two rows: the filter is used through the button or by a double click on its row, and both
    // must replace the memo's selection in the same way.
    QFETCH(bool, doubleClick);
    // The keys are out of alphabetical order and one has an accent, so the list must show them as
    // the file stores them, not sorted.
    sv::test::writeFile(filtersPath(),
                        "[Filters]\r\nVidéos=*.avi;*.mkv;\r\nImages=*.jpg;*.png;\r\nArchives=*.zip;\r\n");

    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("*.tmp\nREMPLACE\n*.bak"));
    QTextCursor cursor = memo.textCursor();
    // Positions 6 to 14 select "REMPLACE": "*.tmp" takes positions 0 to 4 and its newline position
    // 5.
    cursor.setPosition(6);
    cursor.setPosition(14, QTextCursor::KeepAnchor); // "REMPLACE"
    memo.setTextCursor(cursor);

    // Registered before the blocking call to useFilterLibrary below, and run inside that dialog's
    // event loop.
    whenModal(QStringLiteral("FilterLibraryForm"), [doubleClick](QDialog *form) {
        auto *list = find<QListWidget>(form, "filterList");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Vidéos"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Images"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Archives"));
        // No row is current when the dialog opens, so the masks field starts empty.
        QCOMPARE(edit(form, "filterMasks")->text(), QString());
        // Nothing chosen: "Utiliser" does nothing, the dialog stays.
        click(form, "useFilter");
        QVERIFY(form->isVisible());
        // Choosing a row shows its stored masks, including the final ';'.
        list->setCurrentRow(1);
        QCOMPARE(edit(form, "filterMasks")->text(), QStringLiteral("*.jpg;*.png;"));
        if (doubleClick)
            emit list->itemDoubleClicked(list->item(1));
        else
            click(form, "useFilter");
    });
    TFilterLibraryForm::useFilterLibrary(nullptr, &memo);
    // The selection is replaced by one line per mask: "*.jpg;*.png;" gives "*.jpg\n*.png\n", and
    // its last newline next to the one already before "*.bak" makes the blank line.
    QCOMPARE(memo.toPlainText(), QStringLiteral("*.tmp\n*.jpg\n*.png\n\n*.bak"));
}

void TestEditorDialogs::addFilter_data()
{
    QTest::addColumn<QStringList>("answers"); // "<cancel>" cancels that box
    QTest::addColumn<QByteArray>("expected"); // the file afterwards; "<missing>" when none
    QTest::addColumn<QString>("refusal");

    // The expected refusal text, with line ends normalised the same way shownTexts() results are
    // compared.
    const QString bad = boxText(TFilterLibraryForm::badDescriptionText());
    // Typed "*.jpg;*.png" is stored as "*.jpg;*.png;", with a ';' added at the end.
    QTest::newRow("final separator added") << QStringList{"Images", "*.jpg;*.png"}
                                           << QByteArray("[Filters]\r\nImages=*.jpg;*.png;\r\n") << QString();
    QTest::newRow("separator kept") << QStringList{"Docs", "*.doc;"}
                                    << QByteArray("[Filters]\r\nDocs=*.doc;\r\n") << QString();
    // Blanks around both the description and the masks are trimmed before writing.
    QTest::newRow("blanks around") << QStringList{"  Docs ", " *.doc; "}
                                   << QByteArray("[Filters]\r\nDocs=*.doc;\r\n") << QString();
    // Cancelling the first box ends the add before the masks are asked for, and no file is
    // written.
    QTest::newRow("description cancelled") << QStringList{"<cancel>"} << QByteArray("<missing>") << QString();
    QTest::newRow("masks cancelled") << QStringList{"Images", "<cancel>"} << QByteArray("<missing>")
                                     << QString();
    // Four refused descriptions: blank once trimmed, holding '=', starting with ';', and in
    // brackets, which the row names tie to key separators, comments and section headers in the INI
    // file.
    QTest::newRow("blank description") << QStringList{"   "} << QByteArray("<missing>") << bad;
    QTest::newRow("equals sign") << QStringList{"a=b"} << QByteArray("<missing>") << bad;
    QTest::newRow("comment") << QStringList{";Images"} << QByteArray("<missing>") << bad;
    QTest::newRow("section") << QStringList{"[Images]"} << QByteArray("<missing>") << bad;
}

void TestEditorDialogs::addFilter()
{
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, expected);
    QFETCH(QString, refusal);

    QStringList labels;
    // Stands in for the input box: it records the label, takes the next planned answer, and
    // returns false for "<cancel>" as a cancelled box would.
    TFilterLibraryForm::setInputHook([&](const QString &label, QString *text) {
        labels << label;
        const QString answer = answers.takeFirst();
        if (answer == QLatin1String("<cancel>"))
            return false;
        *text = answer;
        return true;
    });
    // A refusal shows an error box, which takes one queued answer; cleanup() checks that it was
    // used.
    if (!refusal.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);

    QPlainTextEdit memo;
    TFilterLibraryForm form(&memo);
    click(&form, "addFilter");
    // Every planned answer must have been used: a cancel or a refused description stops before the
    // masks box, and the rows plan answers to match.
    QVERIFY(answers.isEmpty());
    QCOMPARE(labels.value(0), QStringLiteral("Entrez une description de filtre :"));
    // The second label is checked only when the masks box was shown, and its trailing spaces are
    // part of the expected text.
    if (labels.size() > 1)
        QCOMPARE(labels.value(1), QStringLiteral("Filtre (séparés par des \";\") :  "));
    QCOMPARE(sv::test::readFileOrMissing(filtersPath()), expected);
    QCOMPARE(shownTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});

    auto *list = find<QListWidget>(&form, "filterList");
    // Nothing was stored, so the list read from the file is still empty.
    if (expected == "<missing>") {
        QCOMPARE(list->count(), 0);
        return;
    }
    // The list is read again, with the new filter chosen; using it gives one line per mask.
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->currentRow(), 0);
    // With the new filter current, "useFilter" accepts the dialog even though exec() was never
    // called, which result() then shows.
    click(&form, "useFilter");
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const QString masks = IniFile(filtersPath()).readString(QStringLiteral("Filters"), list->item(0)->text());
    // The expected memo text is the stored masks with each ';' turned into a newline, so
    // "*.jpg;*.png;" gives "*.jpg\n*.png\n", and that is why the text must end with a newline.
    QCOMPARE(memo.toPlainText(), QString(masks).replace(QLatin1Char(';'), QLatin1Char('\n')));
    QVERIFY(memo.toPlainText().endsWith(QLatin1Char('\n')));
}

void TestEditorDialogs::modifyFilter_data()
{
    // Row -1 means no filter is chosen.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray start = "[Filters]\r\nImages=*.jpg;\r\nDocs=*.doc;\r\nSons=*.wav;\r\n";
    QTest::newRow("masks changed")
        << 1 << QStringList{"Docs", "*.doc;*.odt"}
        << QByteArray("[Filters]\r\nImages=*.jpg;\r\nDocs=*.doc;*.odt;\r\nSons=*.wav;\r\n");
    // Names are matched without regard to case, so "DOCS" replaces "Docs" in the same place
    // instead of adding a key, and the new spelling is stored.
    QTest::newRow("renamed by case: one key, same place")
        << 1 << QStringList{"DOCS", "*.doc;"}
        << QByteArray("[Filters]\r\nImages=*.jpg;\r\nDOCS=*.doc;\r\nSons=*.wav;\r\n");
    // A new name removes the old key and appends the new one at the end of the section.
    QTest::newRow("renamed") << 0 << QStringList{"Photos", "*.jpg;"}
                             << QByteArray("[Filters]\r\nDocs=*.doc;\r\nSons=*.wav;\r\nPhotos=*.jpg;\r\n");
    // "sons" matches the existing "Sons": the Images key goes, and Sons takes Images' masks while
    // keeping its own spelling, so two keys remain.
    QTest::newRow("renamed onto another")
        << 0 << QStringList{"sons", "*.jpg;"} << QByteArray("[Filters]\r\nDocs=*.doc;\r\nSons=*.jpg;\r\n");
    QTest::newRow("description cancelled") << 1 << QStringList{"<cancel>"} << start;
    QTest::newRow("masks cancelled") << 1 << QStringList{"Autre", "<cancel>"} << start;
    // With no selection, "modifyFilter" asks nothing, so the answer list starts empty and the file
    // stays as written.
    QTest::newRow("no selection") << -1 << QStringList{} << start;
}

void TestEditorDialogs::modifyFilter()
{
    QFETCH(int, row);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, expected);
    sv::test::writeFile(filtersPath(), "[Filters]\r\nImages=*.jpg;\r\nDocs=*.doc;\r\nSons=*.wav;\r\n");

    QStringList prefilled;
    // Records the text each box was filled with before the hook replaces it, so the test can check
    // what was filled in beforehand.
    TFilterLibraryForm::setInputHook([&](const QString &, QString *text) {
        prefilled << *text;
        const QString answer = answers.takeFirst();
        if (answer == QLatin1String("<cancel>"))
            return false;
        *text = answer;
        return true;
    });
    TFilterLibraryForm form(nullptr);
    auto *list = find<QListWidget>(&form, "filterList");
    // setCurrentRow(-1) leaves no row current.
    list->setCurrentRow(row);
    click(&form, "modifyFilter");
    QVERIFY(answers.isEmpty());
    if (row >= 0) {
        // The boxes come filled with the description and its stored masks.
        const QStringList keys{"Images", "Docs", "Sons"};
        const QStringList masks{"*.jpg;", "*.doc;", "*.wav;"};
        QCOMPARE(prefilled.value(0), keys[row]);
        // The masks box appears only when the description box was accepted.
        if (prefilled.size() > 1)
            QCOMPARE(prefilled.value(1), masks[row]);
    }
    QCOMPARE(sv::test::readFile(filtersPath()), expected);
    // After any change the list is read again from the file, so its length follows the number of
    // keys.
    QCOMPARE(list->count(), IniFile(filtersPath()).keys(QStringLiteral("Filters")).size());
}

void TestEditorDialogs::deleteFilter()
{
    const QByteArray start = "[Filters]\r\nImages=*.jpg;\r\nDocs=*.doc;\r\n";
    sv::test::writeFile(filtersPath(), start);
    TFilterLibraryForm form(nullptr);
    auto *list = find<QListWidget>(&form, "filterList");

    // The button is enabled with nothing chosen, but it then leaves the file untouched.
    click(&form, "deleteFilter"); // nothing chosen
    QCOMPARE(sv::test::readFile(filtersPath()), start);

    list->setCurrentRow(0);
    // The filter is deleted at once, without a confirmation box, as shownTexts() checks below.
    click(&form, "deleteFilter");
    QCOMPARE(sv::test::readFile(filtersPath()), QByteArray("[Filters]\r\nDocs=*.doc;\r\n"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Docs"));
    // The masks of the deleted filter are not left in the field.
    QCOMPARE(edit(&form, "filterMasks")->text(), QString());
    QVERIFY(shownTexts().isEmpty()); // no confirmation
}

void TestEditorDialogs::filterSaveFailureIsReported()
{
    // The configuration folder cannot be made (a file holds its name): the write fails, the user
    // is told, nothing else happens.
    const QString configDir = sv::shared::GetConfigDir();
    // Removes the configuration folder and everything in it, so that a plain file can take its
    // name.
    QVERIFY(QDir(configDir).removeRecursively());
    sv::test::writeFile(configDir, "pas un dossier");
    // The label starting with "Entrez" belongs to the description box, and any other label gets
    // the masks.
    TFilterLibraryForm::setInputHook([](const QString &label, QString *text) {
        *text =
            label.startsWith(QStringLiteral("Entrez")) ? QStringLiteral("Images") : QStringLiteral("*.jpg");
        return true;
    });
    // One answer for the error box that reports the failed write.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    TFilterLibraryForm form(nullptr);
    click(&form, "addFilter");
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBox::Kind::Error);
    // The failed write leaves the list empty, so no filter is shown that was never stored.
    QCOMPARE(find<QListWidget>(&form, "filterList")->count(), 0);
    // Removes the file that stands where the folder should be, so later tests can create the
    // configuration folder and write the filter library.
    QVERIFY(QFile::remove(configDir));
}

// --- mail dialog ---------------------------------------------------------------------------------

void TestEditorDialogs::mailDefaultsAndEnabling()
{
    TMailForm form;
    QVERIFY(!find<QCheckBox>(&form, "sendMail")->isChecked());
    QCOMPARE(edit(&form, "mailSender")->text(), QString());
    QCOMPARE(edit(&form, "mailRecipient")->text(), QString());
    QCOMPARE(edit(&form, "mailServer")->text(), QString());
    QCOMPARE(edit(&form, "mailSubject")->text(), QStringLiteral("Sarvio - Rapport de sauvegarde"));
    // The default port is shown as the text "25".
    QCOMPARE(edit(&form, "mailPort")->text(), QStringLiteral("25"));
    QVERIFY(!find<QCheckBox>(&form, "mailUseAuth")->isChecked());
    QCOMPARE(edit(&form, "mailPassword")->echoMode(), QLineEdit::Password);

    // These five fields follow the "sendMail" box, while the login and password fields follow only
    // the authentication box.
    const char *mailFields[] = {"mailSender", "mailRecipient", "mailServer", "mailSubject", "mailPort"};
    for (const char *name : mailFields)
        QVERIFY2(!edit(&form, name)->isEnabled(), name);
    QVERIFY(!edit(&form, "mailUser")->isEnabled());
    QVERIFY(!edit(&form, "mailPassword")->isEnabled());

    click(&form, "sendMail");
    for (const char *name : mailFields)
        QVERIFY2(edit(&form, name)->isEnabled(), name);
    QVERIFY(!edit(&form, "mailUser")->isEnabled());
    // Ticking authentication enables the login and password fields.
    click(&form, "mailUseAuth");
    QVERIFY(edit(&form, "mailUser")->isEnabled());
    QVERIFY(edit(&form, "mailPassword")->isEnabled());
    click(&form, "sendMail");
    QVERIFY(!edit(&form, "mailSender")->isEnabled());
    QVERIFY(edit(&form, "mailUser")->isEnabled()); // the login follows only its own box
}

void TestEditorDialogs::mailFieldsToKeysAndBack()
{
    // The password is stored encoded with the job's GUID, and decodeStoredPassword below is given
    // the same GUID to get it back.
    JobFile job(Defaults::Editor);
    job.infos.GUID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    job.reportOpt.Use = true;
    const QString password = QStringLiteral("Mot-dé-passe secret");

    // Fills every field through type(), so validators apply as for a user; the password holds an
    // accented letter and goes in through insert().
    whenModal(QStringLiteral("MailForm"), [&](QDialog *form) {
        click(form, "sendMail");
        type(form, "mailSender", "moi@example.org");
        type(form, "mailRecipient", "toi@example.org");
        type(form, "mailServer", "smtp.example.org");
        type(form, "mailSubject", "Rapport du soir");
        type(form, "mailPort", "587");
        click(form, "mailUseAuth");
        type(form, "mailUser", "moi");
        type(form, "mailPassword", password);
        click(form, "ok");
    });
    // edit() blocks until the action above clicks "ok", and returns true when the dialog was
    // accepted and the job updated.
    QVERIFY(TMailForm::edit(nullptr, job));

    std::unique_ptr<IniFile> ini(savedJob(m_dir, job));
    const QString s = QStringLiteral("ReportOpt");
    // Check boxes are stored as "1", and the port as decimal text.
    QCOMPARE(ini->readString(s, "SendMail"), QStringLiteral("1"));
    QCOMPARE(ini->readString(s, "MailSender"), QStringLiteral("moi@example.org"));
    QCOMPARE(ini->readString(s, "MailRcpt"), QStringLiteral("toi@example.org"));
    QCOMPARE(ini->readString(s, "MailSMTP"), QStringLiteral("smtp.example.org"));
    QCOMPARE(ini->readString(s, "MailSubject"), QStringLiteral("Rapport du soir"));
    QCOMPARE(ini->readString(s, "MailPort"), QStringLiteral("587"));
    QCOMPARE(ini->readString(s, "MailUseAuth"), QStringLiteral("1"));
    QCOMPARE(ini->readString(s, "MailUser"), QStringLiteral("moi"));
    // A password value is stored, but neither a UTF-8 nor a Latin-1 copy of the plain password is
    // anywhere in the file.
    QVERIFY(!ini->readString(s, "MailPasswd").isEmpty());
    QVERIFY(!fileHolds(ini->path(), password));
    QCOMPARE(sv::shared::decodeStoredPassword(ini->readString(s, "MailPasswd"), job.infos.GUID), password);

    // And back: the saved job shows the same fields.
    JobFile loaded;
    // Loading the saved file and filling a fresh form shows the same values, including the decoded
    // password.
    QVERIFY(loaded.load(ini->path(), Defaults::Editor));
    TMailForm form;
    form.loadFrom(loaded.reportOpt);
    QVERIFY(find<QCheckBox>(&form, "sendMail")->isChecked());
    QCOMPARE(edit(&form, "mailSender")->text(), QStringLiteral("moi@example.org"));
    QCOMPARE(edit(&form, "mailPort")->text(), QStringLiteral("587"));
    QVERIFY(find<QCheckBox>(&form, "mailUseAuth")->isChecked());
    QCOMPARE(edit(&form, "mailUser")->text(), QStringLiteral("moi"));
    QCOMPARE(edit(&form, "mailPassword")->text(), password);
}

void TestEditorDialogs::mailRefusals_data()
{
    QTest::addColumn<bool>("sendMail");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    // Refusal texts are compared literally with what the error box showed.
    const QString sender = QStringLiteral("E-mail de l'envoyeur invalide.");
    const QString recipient = QStringLiteral("E-mail du destinataire invalide.");
    const QString server = QStringLiteral("Serveur SMTP invalide.");
    const QString port = QStringLiteral("Port invalide.");
    QTest::newRow("all right") << true << "a@b.fr"
                               << "c@d.fr"
                               << "smtp"
                               << "25" << QString();
    QTest::newRow("sender without at sign") << true << "ab.fr"
                                            << "c@d.fr"
                                            << "smtp"
                                            << "25" << sender;
    QTest::newRow("blank sender") << true << "  "
                                  << "c@d.fr"
                                  << "smtp"
                                  << "25" << sender;
    // Several fields are wrong but only the sender is reported: the checks run sender, recipient,
    // server, port and stop at the first failure, showing one box.
    QTest::newRow("sender checked first") << true << "ab.fr"
                                          << ""
                                          << ""
                                          << "" << sender;
    QTest::newRow("recipient without at sign") << true << "a@b.fr"
                                               << "cd.fr"
                                               << "smtp"
                                               << "25" << recipient;
    // With the sender valid, the empty recipient is reported before the empty server and port.
    QTest::newRow("recipient before server") << true << "a@b.fr"
                                             << ""
                                             << ""
                                             << "" << recipient;
    QTest::newRow("blank server") << true << "a@b.fr"
                                  << "c@d.fr"
                                  << " "
                                  << "25" << server;
    QTest::newRow("blank port") << true << "a@b.fr"
                                << "c@d.fr"
                                << "smtp"
                                << "" << port;
    // Accepted ports run from 1 to 65535, so 0 and 65536 are both refused.
    QTest::newRow("port zero") << true << "a@b.fr"
                               << "c@d.fr"
                               << "smtp"
                               << "0" << port;
    QTest::newRow("port beyond the last") << true << "a@b.fr"
                                          << "c@d.fr"
                                          << "smtp"
                                          << "65536" << port;
    // With mailing off, no field is checked and the invalid values are accepted.
    QTest::newRow("not mailed: nothing checked") << false << "ab.fr"
                                                 << ""
                                                 << ""
                                                 << "" << QString();
}

void TestEditorDialogs::mailRefusals()
{
    QFETCH(bool, sendMail);
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, refusal);

    JobFile job;
    job.reportOpt.SendMail = sendMail;
    // Port 465 as the starting value shows whether a refused dialog wrote anything, and an
    // accepted dialog with an empty port field keeps it.
    job.reportOpt.MailPort = 465;
    const JobFile before = job;
    bool stayedOpen = false;
    if (!refusal.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);
    // setText places each value directly, without going through the keyboard. After "ok" a refused
    // dialog stays visible, so it is cancelled to let edit() return.
    whenModal(QStringLiteral("MailForm"), [&](QDialog *form) {
        edit(form, "mailSender")->setText(sender);
        edit(form, "mailRecipient")->setText(recipient);
        edit(form, "mailServer")->setText(server);
        edit(form, "mailPort")->setText(port);
        click(form, "ok");
        stayedOpen = form->isVisible();
        if (stayedOpen)
            click(form, "cancel");
    });
    const bool validated = TMailForm::edit(nullptr, job);
    QCOMPARE(validated, refusal.isEmpty());
    QCOMPARE(stayedOpen, !refusal.isEmpty());
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    QCOMPARE(shownTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    // Any refusal is shown as an error box.
    if (!shown.isEmpty())
        QCOMPARE(shown[0].kind, MessageBox::Kind::Error);
    if (!validated) {
        QCOMPARE(job.reportOpt.MailSender, before.reportOpt.MailSender);
        QCOMPARE(job.reportOpt.MailPort, 465);
    } else {
        QCOMPARE(job.reportOpt.MailSender, sender);
        // An unmailed report keeps its port when the field holds none.
        QCOMPARE(job.reportOpt.MailPort, port.isEmpty() ? 465 : port.toInt());
    }
}

void TestEditorDialogs::mailCancelRestores()
{
    JobFile job;
    job.reportOpt.SendMail = true;
    job.reportOpt.MailSender = QStringLiteral("a@b.fr");
    job.reportOpt.MailRcpt = QStringLiteral("c@d.fr");
    job.reportOpt.MailSMTP = QStringLiteral("smtp.b.fr");
    job.reportOpt.MailPort = 2525;
    job.reportOpt.MailUseAuth = true;
    job.reportOpt.MailUser = QStringLiteral("moi");
    job.reportOpt.MailPasswd = QStringLiteral("pw");
    const sv::shared::ReportOpt before = job.reportOpt;

    TMailForm form;
    // loadFrom fills the fields, and cancelling returns the form to this state.
    form.loadFrom(job.reportOpt);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Changes several fields and both check boxes; unchecking "sendMail" disables the mailing
    // fields, and the checks below expect them back.
    type(&form, "mailSender", "autre@x.fr");
    type(&form, "mailServer", "ailleurs");
    type(&form, "mailPort", "99");
    type(&form, "mailPassword", "autre");
    click(&form, "mailUseAuth");
    click(&form, "sendMail"); // the mailing box comes back too
    click(&form, "cancel");
    // Cancel hides the form and puts back every loaded value, both check boxes, and the enabling
    // of the mailing fields.
    QVERIFY(!form.isVisible());
    QVERIFY(find<QCheckBox>(&form, "sendMail")->isChecked());
    QCOMPARE(edit(&form, "mailSender")->text(), QStringLiteral("a@b.fr"));
    QCOMPARE(edit(&form, "mailServer")->text(), QStringLiteral("smtp.b.fr"));
    QCOMPARE(edit(&form, "mailPort")->text(), QStringLiteral("2525"));
    QVERIFY(find<QCheckBox>(&form, "mailUseAuth")->isChecked());
    QCOMPARE(edit(&form, "mailPassword")->text(), QStringLiteral("pw"));
    QVERIFY(edit(&form, "mailSender")->isEnabled());

    // Through the editor's entry point the job stays as it was.
    whenModal(QStringLiteral("MailForm"), [](QDialog *dialog) {
        click(dialog, "sendMail");
        type(dialog, "mailRecipient", "x@y.fr");
        click(dialog, "cancel");
    });
    // Through edit(), a cancelled dialog returns false and leaves the job's options as they were.
    QVERIFY(!TMailForm::edit(nullptr, job));
    QCOMPARE(job.reportOpt.SendMail, before.SendMail);
    QCOMPARE(job.reportOpt.MailRcpt, before.MailRcpt);
}

// The line under the login tells what the sending will do; it follows every field it depends on.
void TestEditorDialogs::mailShowsItsSecurity()
{
    TMailForm form;
    click(&form, "sendMail");
    type(&form, "mailServer", "smtp.example.org");
    auto *security = find<QLabel>(&form, "mailSecurity");
    // The label is compared with mailSecurityText for the same server, port and authentication
    // flag, so only the two fragments checked with contains() tie the test to fixed wording.
    QCOMPARE(security->text(), sv::shared::mailSecurityText(QStringLiteral("smtp.example.org"), 25, false));
    QVERIFY(security->text().contains(QStringLiteral("sinon envoi en clair")));

    click(&form, "mailUseAuth");
    type(&form, "mailUser", "moi");
    QCOMPARE(security->text(), sv::shared::mailSecurityText(QStringLiteral("smtp.example.org"), 25, true));
    QVERIFY(security->text().contains(QStringLiteral("obligatoire")));

    // setText changes the label too, so it follows changes made in code as well as typing.
    edit(&form, "mailServer")->setText(QStringLiteral("127.0.0.1"));
    QCOMPARE(security->text(), sv::shared::mailSecurityText(QStringLiteral("127.0.0.1"), 25, true));

    edit(&form, "mailPort")->setText(QStringLiteral("465"));
    QCOMPARE(security->text(), sv::shared::mailSecurityText(QStringLiteral("127.0.0.1"), 465, true));
    click(&form, "mailUseAuth"); // the login box off: no login goes out
    edit(&form, "mailPort")->setText(QStringLiteral("587"));
    // Authentication is off, so the flag is false even though the login text is still there.
    QCOMPARE(security->text(), sv::shared::mailSecurityText(QStringLiteral("127.0.0.1"), 587, false));
}

void TestEditorDialogs::mailPortTakesDigitsOnly()
{
    TMailForm form;
    click(&form, "sendMail");
    QLineEdit *port = edit(&form, "mailPort");
    port->clear();
    // Typing "2a5 -b" drops the letters, the space and the minus, leaving "25".
    QTest::keyClicks(port, "2a5 -b");
    QCOMPARE(port->text(), QStringLiteral("25"));
    QTest::keyClick(port, Qt::Key_Backspace);
    QCOMPARE(port->text(), QStringLiteral("2"));
    // After "2", only four more digits of "1234567" are kept, giving "21234": five digits, enough
    // for 65535, the largest port.
    QTest::keyClicks(port, "1234567");
    QCOMPARE(port->text(), QStringLiteral("21234")); // five digits hold every port
}

void TestEditorDialogs::mailProfileRoundTrip()
{
    const QString password = QStringLiteral("Très-secret");
    const QString path = m_dir.filePath(QStringLiteral("courrier")); // the extension is added
    // Stands in for the file chooser: saving is given the name without extension and loading the
    // name with ".svc", so the test checks that saving adds ".svc" and that loading finds that
    // file.
    TMailForm::setProfilePathHook([&](bool save) { return save ? path : path + QStringLiteral(".svc"); });

    TMailForm form;
    click(&form, "sendMail");
    type(&form, "mailSender", "a@b.fr");
    type(&form, "mailRecipient", "c@d.fr");
    type(&form, "mailServer", "smtp.b.fr");
    type(&form, "mailSubject", "Sujet");
    type(&form, "mailPort", "587");
    click(&form, "mailUseAuth");
    type(&form, "mailUser", "moi");
    type(&form, "mailPassword", password);
    click(&form, "saveProfile");
    QCOMPARE(edit(&form, "mailPassword")->text(), password); // read back and matched

    const QString file = path + QStringLiteral(".svc");
    const IniFile ini(file);
    // The type field tells mail profiles from FTP profiles; mailProfileRefusals shows that loading
    // checks it.
    QCOMPARE(ini.readString("ConfigType", "Type"), QStringLiteral("maildata"));
    QCOMPARE(ini.readString("Data", "Sender"), QStringLiteral("a@b.fr"));
    QCOMPARE(ini.readString("Data", "Recipients"), QStringLiteral("c@d.fr"));
    QCOMPARE(ini.readString("Data", "Server"), QStringLiteral("smtp.b.fr"));
    QCOMPARE(ini.readString("Data", "Port"), QStringLiteral("587"));
    QCOMPARE(ini.readString("Data", "Subject"), QStringLiteral("Sujet"));
    QCOMPARE(ini.readString("Data", "UseAuth"), QStringLiteral("1"));
    QCOMPARE(ini.readString("Data", "Login"), QStringLiteral("moi"));
    // Only a digest of the password is stored under PassVfy; the password itself is not in the
    // file in plain form, yet it loads back in the second form.
    QCOMPARE(ini.readString("Data", "PassVfy"), sv::shared::PasswordDigest(password));
    QVERIFY(!fileHolds(file, password));

    TMailForm other;
    // The second form loads through the same hook, so it reads the file just saved.
    click(&other, "loadProfile");
    QCOMPARE(edit(&other, "mailSender")->text(), QStringLiteral("a@b.fr"));
    QCOMPARE(edit(&other, "mailRecipient")->text(), QStringLiteral("c@d.fr"));
    QCOMPARE(edit(&other, "mailServer")->text(), QStringLiteral("smtp.b.fr"));
    QCOMPARE(edit(&other, "mailSubject")->text(), QStringLiteral("Sujet"));
    QCOMPARE(edit(&other, "mailPort")->text(), QStringLiteral("587"));
    QVERIFY(find<QCheckBox>(&other, "mailUseAuth")->isChecked());
    QCOMPARE(edit(&other, "mailUser")->text(), QStringLiteral("moi"));
    QCOMPARE(edit(&other, "mailPassword")->text(), password);
    QVERIFY(shownTexts().isEmpty());

    // Without authentication the profile holds neither the login nor a password.
    const QString plain = m_dir.filePath(QStringLiteral("sans-auth.svc"));
    // Unticks authentication and calls saveProfile with a full path directly, without the hook.
    click(&form, "mailUseAuth");
    QVERIFY(form.saveProfile(plain));
    const IniFile noAuth(plain);
    QCOMPARE(noAuth.readString("Data", "UseAuth"), QStringLiteral("0"));
    QVERIFY(!noAuth.valueExists("Data", "Login"));
    QVERIFY(!noAuth.valueExists("Data", "Password"));
    QVERIFY(!noAuth.valueExists("Data", "PassVfy"));
}

void TestEditorDialogs::mailProfileRefusals()
{
    // An FTP profile, a file that is not a profile, and a tampered digest.
    const QString ftp = m_dir.filePath(QStringLiteral("ftp.svc"));
    sv::shared::FtpProfile ftpProfile;
    ftpProfile.server = QStringLiteral("ftp.x.fr");
    QVERIFY(sv::shared::writeFtpProfile(ftp, ftpProfile));
    const QString junk = m_dir.filePath(QStringLiteral("junk.svc"));
    sv::test::writeFile(junk, "rien d'utile\n");

    TMailForm form;
    type(&form, "mailServer", "inchangé");
    // An FTP profile, a file that is not a profile, and a file that does not exist all give the
    // same type-mismatch box and leave the fields alone; one answer is queued per round.
    for (const QString &path : {ftp, junk, m_dir.filePath(QStringLiteral("absent.svc"))}) {
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        QVERIFY(!form.loadProfile(path));
        QCOMPARE(shownTexts(), QStringList{boxText(sv::shared::Txt::ConfigTypeMismatch)});
        QCOMPARE(edit(&form, "mailServer")->text(), QStringLiteral("inchangé"));
    }

    const QString tampered = m_dir.filePath(QStringLiteral("tampered.svc"));
    sv::shared::MailProfile mail;
    mail.sender = QStringLiteral("a@b.fr");
    mail.useAuth = true;
    mail.login = QStringLiteral("moi");
    mail.password = QStringLiteral("juste");
    QVERIFY(sv::shared::writeMailProfile(tampered, mail));
    IniFile ini(tampered);
    // Replaces the digest with that of another password, so the stored password no longer matches
    // it.
    ini.writeString("Data", "PassVfy", sv::shared::PasswordDigest(QStringLiteral("autre")));
    QVERIFY(ini.save());
    MessageBox::clearShown();
    // Loading still succeeds and fills the other fields, but the password field stays empty
    // because the stored password fails the digest check.
    QVERIFY(form.loadProfile(tampered));
    QCOMPARE(edit(&form, "mailSender")->text(), QStringLiteral("a@b.fr"));
    QCOMPARE(edit(&form, "mailUser")->text(), QStringLiteral("moi"));
    QCOMPARE(edit(&form, "mailPassword")->text(), QString());
}

void TestEditorDialogs::mailTestMessageDelivered()
{
    // A local SMTP receiver started from SV_SMTP_SINK; it records each message it gets as a JSON
    // object, read further down. A port above zero means it is listening.
    SmtpSink sink(QStringLiteral(SV_SMTP_SINK));
    QVERIFY(sink.port() > 0);
    const QString password = QStringLiteral("pw-Qui-Ne-Doit-Pas-Se-Voir");

    TMailForm form;
    click(&form, "sendMail");
    type(&form, "mailSender", "sarvio@example.org");
    type(&form, "mailRecipient", "admin@example.org");
    type(&form, "mailServer", "127.0.0.1");
    type(&form, "mailPort", QString::number(sink.port()));
    click(&form, "mailUseAuth");
    type(&form, "mailUser", "compte");
    type(&form, "mailPassword", password);

    // The command the dialog builds: the password only on standard input.
    const TMailForm::MailerCommand command = form.testMailCommand(QStringLiteral("/tmp/corps.txt"));
    QCOMPARE(command.program, QStringLiteral(SV_BIN_DIR "/qmsv"));
    QVERIFY(command.args.contains(QStringLiteral("-pw:-")));
    for (const QString &arg : command.args)
        QVERIFY2(!arg.contains(password), qPrintable(arg));
    // Standard input carries exactly the password's UTF-8 bytes and a newline, which the "-pw:-"
    // argument points the mailer to.
    QCOMPARE(command.input, password.toUtf8() + '\n');

    // And the mailer that runs: while it waits for its password, no command line of any process
    // holds it.
    qint64 mailerPid = 0;
    QStringList cmdlineHits;
    // Called with the pid once the mailer has started. It first scans every /proc/<n>/cmdline for
    // the password, then waits for the mailer's own command line.
    TMailForm::setMailerStartedHook([&](qint64 pid) {
        mailerPid = pid;
        const QStringList procs = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &proc : procs) {
            const QByteArray cmdline = sv::test::readFile(QStringLiteral("/proc/%1/cmdline").arg(proc));
            if (cmdline.contains(password.toUtf8()))
                cmdlineHits << proc;
        }
        // On a loaded machine the new process may still show the command line it was forked
        // with for a moment: wait for the mailer's own.
        QByteArray own;
        // Up to 5000 ms in 20 ms steps, so at most 250 reads of the mailer's command line.
        for (int waited = 0; waited < 5000; waited += 20) {
            own = sv::test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (own.contains("qmsv"))
                break;
            QThread::msleep(20);
        }
        if (own.contains(password.toUtf8()))
            cmdlineHits << QStringLiteral("qmsv");
        // An empty or foreign command line is flagged too, so a failed read cannot pass as a line
        // free of the password.
        if (!own.contains("-pw:-") || !own.contains("qmsv"))
            cmdlineHits << QStringLiteral("qmsv's command line unreadable");
    });

    // One answer for the information box that reports the sent message.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(form.sendTestMail());
    QVERIFY(mailerPid > 0);
    QCOMPARE(cmdlineHits, QStringList());
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBox::Kind::Information);
    QCOMPARE(shown[0].text, TMailForm::testSentText().arg(QStringLiteral("admin@example.org")));

    // QTRY_COMPARE polls, because the receiver may record the message after sendTestMail has
    // returned.
    QTRY_COMPARE(sink.messages().size(), 1);
    const QJsonObject message = sink.messages().constFirst();
    QCOMPARE(message.value("mail_from").toString(), QStringLiteral("sarvio@example.org"));
    QCOMPARE(message.value("rcpt_tos").toArray().first().toString(), QStringLiteral("admin@example.org"));
    QCOMPARE(message.value("subject").toString(), TMailForm::testSubject());
    QVERIFY(message.value("body").toString().contains(QStringLiteral("Ceci est un message de test")));
    QCOMPARE(message.value("login").toString(), QStringLiteral("compte"));
    // The password reached the server as the login password, although no command line held it.
    QCOMPARE(message.value("password").toString(), password);
    QVERIFY(form.isEnabled());
}

void TestEditorDialogs::mailTestMessageFailures()
{
    TMailForm form;
    click(&form, "sendMail");
    type(&form, "mailSender", "sarvio@example.org");
    type(&form, "mailRecipient", "admin@example.org");
    type(&form, "mailServer", "127.0.0.1");
    // Port 1 on the local address has nothing listening, so the connection is refused.
    type(&form, "mailPort", "1"); // nothing listens there

    // The fields are checked first, as "OK" checks them.
    type(&form, "mailRecipient", "personne");
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!form.sendTestMail());
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("E-mail du destinataire invalide.")});
    type(&form, "mailRecipient", "admin@example.org");

    // A server that refuses the connection: the mailer's reason, in French.
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!form.sendTestMail());
    QList<MessageBox::Shown> shown = MessageBox::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBox::Kind::Error);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("L'envoi du message de test a échoué :\n")),
             qPrintable(shown[0].text));
    // Something must follow the prefix: the mailer's reason for the failure.
    QVERIFY(shown[0].text.size() > QStringLiteral("L'envoi du message de test a échoué :\n").size());

    // No mailer in the installation folder.
    QTemporaryDir empty;
    // Points the installation folder at an empty temporary folder, so no mailer can be found
    // there.
    QVERIFY(sv::shared::RegWriteString(sv::shared::kSetupKey, sv::shared::SetupValue::BinDir,
                                       empty.path() + "/"));
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!form.sendTestMail());
    // Restored before the checks, because a failed QCOMPARE returns from the test and would leave
    // the setting pointing at a folder removed at the end of this scope.
    QVERIFY(sv::shared::RegWriteString(sv::shared::kSetupKey, sv::shared::SetupValue::BinDir,
                                       QStringLiteral(SV_BIN_DIR "/")));
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown()[0].text.startsWith(
        QStringLiteral("Impossible de trouver l'application d'envoi")));
}

// --- FTP dialog ----------------------------------------------------------------------------------

void TestEditorDialogs::ftpFieldsToKeysAndBack()
{
    JobFile job(Defaults::Editor);
    job.infos.GUID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    job.ftpOptions.Use = true;
    const QString password = QStringLiteral("Compte-ftp-secret");
    QString target = QStringLiteral("/ancienne/cible");

    whenModal(QStringLiteral("FtpForm"), [&](QDialog *form) {
        // On opening: the first method, a dynamic connection, and the letter "X".
        QCOMPARE(find<QComboBox>(form, "method")->currentIndex(), 0);
        QCOMPARE(find<QComboBox>(form, "method")->currentText(), QStringLiteral("Sauvegarder avec WebDrive"));
        QVERIFY(find<QRadioButton>(form, "dynamicConnection")->isChecked());
        QCOMPARE(edit(form, "disk")->text(), QStringLiteral("X"));
        type(form, "server", "ftp.example.org");
        type(form, "directory", "/Data/Backup");
        type(form, "user", "compte");
        type(form, "password", password);
        type(form, "disk", "y");
        click(form, "ok");
    });
    // On "ok", edit() rewrites the target from the drive letter and the directory.
    QVERIFY(TFtpForm::edit(nullptr, job, &target));
    // The letter "y" is uppercased and followed by a colon, and the slashes of "/Data/Backup"
    // become backslashes, giving "Y:\Data\Backup".
    QCOMPARE(target, QStringLiteral("Y:\\Data\\Backup"));
    QVERIFY(MessageBox::shown().isEmpty());

    std::unique_ptr<IniFile> ini(savedJob(m_dir, job));
    const QString s = QStringLiteral("FTPOptions");
    // Mode "0" is the first method and UseCreated "0" the dynamic connection; Disk keeps the
    // letter as typed, lowercase.
    QCOMPARE(ini->readString(s, "Mode"), QStringLiteral("0"));
    QCOMPARE(ini->readString(s, "Server"), QStringLiteral("ftp.example.org"));
    QCOMPARE(ini->readString(s, "Directory"), QStringLiteral("/Data/Backup"));
    QCOMPARE(ini->readString(s, "User"), QStringLiteral("compte"));
    QCOMPARE(ini->readString(s, "Disk"), QStringLiteral("y"));
    QCOMPARE(ini->readString(s, "UseCreated"), QStringLiteral("0"));
    QVERIFY(!fileHolds(ini->path(), password));
    QCOMPARE(sv::shared::decodeStoredPassword(ini->readString(s, "Password"), job.infos.GUID), password);

    JobFile loaded;
    QVERIFY(loaded.load(ini->path(), Defaults::Editor));
    TFtpForm form;
    form.loadFrom(loaded.ftpOptions);
    QCOMPARE(edit(&form, "server")->text(), QStringLiteral("ftp.example.org"));
    QCOMPARE(edit(&form, "directory")->text(), QStringLiteral("/Data/Backup"));
    QCOMPARE(edit(&form, "user")->text(), QStringLiteral("compte"));
    QCOMPARE(edit(&form, "password")->text(), password);
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("y"));
    QCOMPARE(edit(&form, "password")->echoMode(), QLineEdit::Password);
}

void TestEditorDialogs::ftpRefusals_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("kind");

    // Box kinds go in the rows as ints; the accepted row's 0 is never compared.
    const int error = int(MessageBox::Kind::Error);
    const int warning = int(MessageBox::Kind::Warning);
    const QString drive = boxText(TFtpForm::badDriveText());
    // A blank server is refused with an error, while bad letters get a warning.
    QTest::newRow("blank server") << "  "
                                  << "X" << TFtpForm::noServerText() << error;
    QTest::newRow("two letters") << "ftp.x.fr"
                                 << "XY" << drive << warning;
    QTest::newRow("no letter") << "ftp.x.fr"
                               << " " << drive << warning;
    QTest::newRow("a digit") << "ftp.x.fr"
                             << "1" << drive << warning;
    // " q " is trimmed to one letter and accepted; "q" is stored, and the target becomes
    // "Q:\Data\Backup", with a backslash put between the colon and the directory given without a
    // leading slash.
    QTest::newRow("letter with blanks") << "ftp.x.fr"
                                        << " q " << QString() << 0;
}

void TestEditorDialogs::ftpRefusals()
{
    QFETCH(QString, server);
    QFETCH(QString, disk);
    QFETCH(QString, refusal);
    QFETCH(int, kind);

    JobFile job;
    // The starting target shows whether a refused dialog changed it.
    QString target = QStringLiteral("/cible");
    bool stayedOpen = false;
    if (!refusal.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);
    whenModal(QStringLiteral("FtpForm"), [&](QDialog *form) {
        edit(form, "server")->setText(server);
        edit(form, "disk")->setText(disk);
        edit(form, "directory")->setText(QStringLiteral("Data/Backup"));
        click(form, "ok");
        stayedOpen = form->isVisible();
        if (stayedOpen)
            click(form, "cancel");
    });
    const bool validated = TFtpForm::edit(nullptr, job, &target);
    QCOMPARE(validated, refusal.isEmpty());
    QCOMPARE(stayedOpen, !refusal.isEmpty());
    QCOMPARE(shownTexts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    if (!refusal.isEmpty()) {
        QCOMPARE(int(MessageBox::shown()[0].kind), kind);
        QCOMPARE(target, QStringLiteral("/cible")); // a refused dialog changes no target
        QCOMPARE(job.ftpOptions.Server, QString());
    } else {
        QCOMPARE(target, QStringLiteral("Q:\\Data\\Backup"));
        QCOMPARE(job.ftpOptions.Disk, QStringLiteral("q"));
    }
}

void TestEditorDialogs::ftpWebDriveNotConfigured_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void TestEditorDialogs::ftpWebDriveNotConfigured()
{
    QFETCH(int, answer);
    // Turns the setting off for this test only; init() turns it back on.
    QVERIFY(sv::shared::writeSetting(sv::shared::Setting::WebDriveConfigured, false));
    JobFile job;
    job.ftpOptions.Server = QStringLiteral("ftp.x.fr");
    job.ftpOptions.Disk = QStringLiteral("X");
    MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
    // check() only warns here: it passes whether the question is answered Yes or No.
    QVERIFY(TFtpForm::check(nullptr, job)); // the check passes either way
    QCOMPARE(shownTexts(), QStringList{boxText(TFtpForm::webDriveNotConfiguredText())});
    QCOMPARE(MessageBox::shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes starts the console once with "/ConfigWd", and No starts nothing.
    QCOMPARE(m_consoleStarts,
             answer == QMessageBox::Yes ? QStringList{QStringLiteral("/ConfigWd")} : QStringList());
}

void TestEditorDialogs::ftpWizardCheck()
{
    // All there: the check passes without showing anything.
    JobFile job;
    // Server and letter are both set, so nothing is missing.
    job.ftpOptions.Server = QStringLiteral("ftp.x.fr");
    job.ftpOptions.Disk = QStringLiteral("W");
    QVERIFY(TFtpForm::check(nullptr, job));
    QVERIFY(MessageBox::shown().isEmpty());

    // A missing server: the message, then the dialog to complete it; the check fails all the
    // same, and what the dialog validated is in the job.
    job.ftpOptions.Server.clear();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    bool shown = false;
    whenModal(QStringLiteral("FtpForm"), [&](QDialog *form) {
        shown = true;
        type(form, "server", "ftp.y.fr");
        click(form, "ok");
    });
    // check() fails even though the dialog was accepted; the job now holds the server, so the next
    // call passes.
    QVERIFY(!TFtpForm::check(nullptr, job));
    QVERIFY(shown);
    QCOMPARE(shownTexts(), QStringList{TFtpForm::noServerText()});
    QCOMPARE(job.ftpOptions.Server, QStringLiteral("ftp.y.fr"));
    QVERIFY(TFtpForm::check(nullptr, job));

    // A bad letter is only warned about.
    job.ftpOptions.Disk = QStringLiteral("WX");
    MessageBox::clearShown();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // A two-letter drive makes check() fail with the warning, and no dialog opens.
    QVERIFY(!TFtpForm::check(nullptr, job));
    QCOMPARE(shownTexts(), QStringList{boxText(TFtpForm::badDriveText())});

    // With an existing connection the server and letter are WebDrive's business.
    job.ftpOptions.UseCreated = true;
    job.ftpOptions.Server.clear();
    MessageBox::clearShown();
    QVERIFY(TFtpForm::check(nullptr, job));
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestEditorDialogs::ftpConnections()
{
    // No WebDrive: an empty list, and the typed letter stays.
    {
        TFtpForm form;
        auto *connections = find<QComboBox>(&form, "connections");
        QCOMPARE(connections->count(), 0);
        QVERIFY(!connections->isEnabled());
        type(&form, "disk", "Q");
        // Choosing an existing connection enables the list, even an empty one, and disables the
        // server and letter fields but not the directory. The letter stays "Q" because no
        // connection gives one.
        click(&form, "existingConnection");
        QVERIFY(connections->isEnabled());
        QVERIFY(!edit(&form, "server")->isEnabled());
        QVERIFY(!edit(&form, "disk")->isEnabled());
        QVERIFY(edit(&form, "directory")->isEnabled());
        QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("Q"));
    }

    Registry reg;
    const QString key = sv::shared::kWebDriveConnectionsKey;
    // One connection with DriveName "M:", and another key with no value at all; the list shows
    // both.
    QVERIFY(reg.writeValue(RegRoot::CurrentUser, key + QStringLiteral("\\Bureau"),
                           RegValue::string(QStringLiteral("DriveName"), QStringLiteral("M:"))));
    QVERIFY(reg.createKey(RegRoot::CurrentUser, key + QStringLiteral("\\Sans lettre")));

    TFtpForm form;
    auto *connections = find<QComboBox>(&form, "connections");
    QCOMPARE(connections->count(), 2);
    QVERIFY(connections->findText(QStringLiteral("Bureau")) >= 0);
    QVERIFY(connections->findText(QStringLiteral("Sans lettre")) >= 0);
    connections->setCurrentIndex(connections->findText(QStringLiteral("Bureau")));
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("X")); // not while the dynamic one is chosen
    click(&form, "existingConnection");
    // The connection's "M:" appears as "M", without the colon.
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("M"));
    connections->setCurrentIndex(connections->findText(QStringLiteral("Sans lettre")));
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("M")); // kept: that one has none
    // With the field cleared, passing through "Bureau" fills in "M" again, and the letterless
    // connection then keeps it.
    edit(&form, "disk")->clear();
    connections->setCurrentIndex(connections->findText(QStringLiteral("Bureau")));
    connections->setCurrentIndex(connections->findText(QStringLiteral("Sans lettre")));
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("M"));
    click(&form, "dynamicConnection");
    edit(&form, "disk")->clear();
    click(&form, "existingConnection");
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("X")); // empty field, no letter: "X"

    // The job's connection and its letter on opening; "&OK" targets that drive.
    JobFile job;
    job.ftpOptions.UseCreated = true;
    // The name is given in lowercase and the letter as "Z". On opening, the connection "Bureau" is
    // matched anyway, its "M" replaces "Z", and the stored name takes the list's spelling.
    job.ftpOptions.WebDriveCopyName = QStringLiteral("bureau");
    job.ftpOptions.Disk = QStringLiteral("Z");
    job.ftpOptions.Directory = QStringLiteral("/Sauvegardes");
    QString target;
    whenModal(QStringLiteral("FtpForm"), [](QDialog *dialog) {
        QCOMPARE(edit(dialog, "disk")->text(), QStringLiteral("M"));
        QCOMPARE(find<QComboBox>(dialog, "connections")->currentText(), QStringLiteral("Bureau"));
        click(dialog, "ok");
    });
    QVERIFY(TFtpForm::edit(nullptr, job, &target));
    QCOMPARE(target, QStringLiteral("M:\\Sauvegardes"));
    QCOMPARE(job.ftpOptions.WebDriveCopyName, QStringLiteral("Bureau"));
    QVERIFY(job.ftpOptions.UseCreated);

    // A connection WebDrive no longer lists is not swapped for another one.
    job.ftpOptions.WebDriveCopyName = QStringLiteral("Disparue");
    whenModal(QStringLiteral("FtpForm"), [](QDialog *dialog) { click(dialog, "ok"); });
    QVERIFY(TFtpForm::edit(nullptr, job, &target));
    QCOMPARE(job.ftpOptions.WebDriveCopyName, QStringLiteral("Disparue"));
}

void TestEditorDialogs::ftpCancelRestores()
{
    JobFile job;
    job.ftpOptions.Server = QStringLiteral("ftp.x.fr");
    job.ftpOptions.Directory = QStringLiteral("/a");
    job.ftpOptions.User = QStringLiteral("moi");
    job.ftpOptions.Password = QStringLiteral("pw");
    job.ftpOptions.Disk = QStringLiteral("K");

    TFtpForm form;
    // loadFrom sets the state that cancel returns to.
    form.loadFrom(job.ftpOptions);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    type(&form, "server", "ailleurs");
    type(&form, "directory", "/b");
    type(&form, "password", "autre");
    type(&form, "disk", "L");
    // An existing connection is chosen as well, so cancel must also bring back the dynamic choice
    // and re-enable the server field.
    click(&form, "existingConnection");
    click(&form, "cancel");
    QCOMPARE(edit(&form, "server")->text(), QStringLiteral("ftp.x.fr"));
    QCOMPARE(edit(&form, "directory")->text(), QStringLiteral("/a"));
    QCOMPARE(edit(&form, "password")->text(), QStringLiteral("pw"));
    QCOMPARE(edit(&form, "disk")->text(), QStringLiteral("K"));
    QVERIFY(find<QRadioButton>(&form, "dynamicConnection")->isChecked());
    QVERIFY(edit(&form, "server")->isEnabled());
    QVERIFY(MessageBox::shown().isEmpty()); // no check on cancel

    QString target = QStringLiteral("/cible");
    whenModal(QStringLiteral("FtpForm"), [](QDialog *dialog) {
        type(dialog, "server", "");
        type(dialog, "disk", "L");
        click(dialog, "cancel");
    });
    // A cancelled edit() returns false and leaves both the target and the job's options unchanged.
    QVERIFY(!TFtpForm::edit(nullptr, job, &target));
    QCOMPARE(target, QStringLiteral("/cible"));
    QCOMPARE(job.ftpOptions.Server, QStringLiteral("ftp.x.fr"));
    QCOMPARE(job.ftpOptions.Disk, QStringLiteral("K"));
}

void TestEditorDialogs::ftpProfiles()
{
    const QString password = QStringLiteral("Ftp-très-secret");
    const QString path = m_dir.filePath(QStringLiteral("serveur.svc"));
    // The same path serves both saving and loading, so the second form reads the file just saved.
    TFtpForm::setProfilePathHook([&](bool) { return path; });

    TFtpForm form;
    type(&form, "server", "ftp.example.org");
    type(&form, "directory", "/Data");
    type(&form, "user", "compte");
    type(&form, "password", password);
    type(&form, "disk", "R");
    click(&form, "saveProfile");
    const IniFile ini(path);
    QCOMPARE(ini.readString("ConfigType", "Type"), QStringLiteral("ftpdata"));
    QCOMPARE(ini.readString("Data", "Server"), QStringLiteral("ftp.example.org"));
    // Method "0" is the first entry in the method list, and DiskName is stored as typed.
    QCOMPARE(ini.readString("Data", "Method"), QStringLiteral("0"));
    QCOMPARE(ini.readString("Data", "BackupDir"), QStringLiteral("/Data"));
    QCOMPARE(ini.readString("Data", "DiskName"), QStringLiteral("R"));
    QCOMPARE(ini.readString("Data", "User"), QStringLiteral("compte"));
    QCOMPARE(ini.readString("Data", "PassVfy"), sv::shared::PasswordDigest(password));
    QVERIFY(!fileHolds(path, password));

    TFtpForm other;
    click(&other, "loadProfile");
    QCOMPARE(edit(&other, "server")->text(), QStringLiteral("ftp.example.org"));
    QCOMPARE(edit(&other, "directory")->text(), QStringLiteral("/Data"));
    QCOMPARE(edit(&other, "user")->text(), QStringLiteral("compte"));
    QCOMPARE(edit(&other, "password")->text(), password);
    QCOMPARE(edit(&other, "disk")->text(), QStringLiteral("R"));

    // A digest that does not match: the password is left empty, the rest loaded.
    IniFile tampered(path);
    tampered.writeString("Data", "PassVfy", sv::shared::PasswordDigest(QStringLiteral("autre")));
    tampered.writeString("Data", "Server", QStringLiteral("ftp.autre.org"));
    QVERIFY(tampered.save());
    // The changed server loads, while the password is left empty because it no longer matches the
    // digest.
    QVERIFY(other.loadProfile(path));
    QCOMPARE(edit(&other, "server")->text(), QStringLiteral("ftp.autre.org"));
    QCOMPARE(edit(&other, "password")->text(), QString());

    // A mail profile is refused; a missing file loads nothing and says nothing.
    const QString mail = m_dir.filePath(QStringLiteral("mail.svc"));
    QVERIFY(sv::shared::writeMailProfile(mail, sv::shared::MailProfile{}));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!other.loadProfile(mail));
    QCOMPARE(shownTexts(), QStringList{boxText(sv::shared::Txt::ConfigTypeMismatch)});
    QCOMPARE(edit(&other, "server")->text(), QStringLiteral("ftp.autre.org"));
    MessageBox::clearShown();
    // Unlike the mail dialog, a missing file here loads nothing and shows no box.
    QVERIFY(!other.loadProfile(m_dir.filePath(QStringLiteral("absent.svc"))));
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(edit(&other, "server")->text(), QStringLiteral("ftp.autre.org"));
}

// Writes each dialog as a picture into $SV_SCREENSHOT_DIR, to be looked at by a person.
void TestEditorDialogs::screenshots()
{
    const QString out = qEnvironmentVariable("SV_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("SV_SCREENSHOT_DIR not set");
    sv::test::writeFile(filtersPath(),
                        "[Filters]\r\nImages=*.jpg;*.png;*.gif;\r\nDocuments=*.doc;*.odt;*.pdf;\r\n");
    Registry reg;
    // One connection so that the list in the picture is not empty; cleanup() deletes it.
    QVERIFY(reg.writeValue(RegRoot::CurrentUser,
                           sv::shared::kWebDriveConnectionsKey + QStringLiteral("\\Bureau"),
                           RegValue::string(QStringLiteral("DriveName"), QStringLiteral("M:"))));

    TFilterLibraryForm filters(nullptr);
    find<QListWidget>(&filters, "filterList")->setCurrentRow(0);
    filters.show();
    QVERIFY(QTest::qWaitForWindowExposed(&filters));
    QVERIFY(filters.grab().save(out + QStringLiteral("/filtres.png")));
    bool grabbed = false;
    // The input hook was removed in cleanup(), so the dialog's own input box appears; rejecting it
    // cancels the add, and nothing is written.
    whenModal(QStringLiteral("filterInput"), [&](QDialog *box) {
        grabbed = box->grab().save(out + QStringLiteral("/filtre-saisie.png"));
        box->reject();
    });
    click(&filters, "addFilter");
    QVERIFY(grabbed);

    TMailForm mail;
    click(&mail, "sendMail");
    type(&mail, "mailSender", "sarvio@example.org");
    mail.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mail));
    QVERIFY(mail.grab().save(out + QStringLiteral("/mail.png")));

    TFtpForm ftp;
    ftp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ftp));
    QVERIFY(ftp.grab().save(out + QStringLiteral("/ftp.png")));
    grabbed = false;
    // With no profile path hook, "saveProfile" opens the dialog's own file chooser; rejecting it
    // saves nothing.
    whenModal(QStringLiteral("profileFileDialog"), [&](QDialog *dialog) {
        grabbed = dialog->grab().save(out + QStringLiteral("/profil.png"));
        dialog->reject();
    });
    click(&ftp, "saveProfile");
    QVERIFY(grabbed);
}

// QTEST_MAIN creates the QApplication and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEditorDialogs)
#include "TestEditorDialogs.moc"
