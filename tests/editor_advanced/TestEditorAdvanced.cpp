/*
 * Drives the advanced-options dialog `TAdvancedOptionsForm` through Qt Test, by finding its
 * widgets by object name and clicking or filling them as a user would. Each test builds a
 * `JobFile`, opens the form on it together with a registry file in the temporary folder, then
 * checks the widget states or what the job holds after closing (often by saving it and reading the
 * INI keys back). Message boxes are scripted: answers are queued with `MessageBox::setNextAnswer`
 * before a click, and every box shown is recorded. `init` clears both before each test, and
 * `cleanup` fails a test that left a queued answer unused. The dialog's openers for sub-dialogs
 * are replaced through `setDialogs` with recording lambdas, so no real window opens.
 */
#include "TestFiles.h"
#include "editor/forms/AdvancedOptionsForm.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

using sv::editor::forms::EditorDialogs;
using sv::editor::forms::TAdvancedOptionsForm;
using sv::platform::IniFile;
using sv::shared::Defaults;
using sv::shared::JobFile;
using sv::shared::MessageBox;

namespace {

// Looks a child up by type and object name. A missing widget stops the whole run with `qFatal`
// instead of handing back a null pointer, so a renamed widget in the form shows up at once and
// never turns into a crash further on.
template <typename T> T *find(QWidget *form, const char *name)
{
    T *widget = form->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Reads the check state of one row of a checkable list. The row must exist, because the item is
// dereferenced without a test.
bool ticked(QWidget *form, const char *list, int row)
{
    return find<QListWidget>(form, list)->item(row)->checkState() == Qt::Checked;
}

// Sets a row's check state directly rather than by mouse. Pass `on` as false to untick it.
void tick(QWidget *form, const char *list, int row, bool on = true)
{
    find<QListWidget>(form, list)->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A check box or radio button reacts only on its box and its text, so it is clicked near its left
// edge: the middle of a box stretched by its layout may be empty space.
void clickButton(QAbstractButton *button)
{
    // Push buttons are clicked in their centre. Check boxes and radio buttons are clicked 6 pixels
    // in from the left and halfway down, so a 200×20 box is clicked at (6, 10), on its indicator.
    const bool pushButton = qobject_cast<QPushButton *>(button) != nullptr;
    const QPoint at = pushButton ? button->rect().center() : QPoint(6, button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// Clicks any button of the form, found by its object name.
void click(QWidget *form, const char *name)
{
    clickButton(find<QAbstractButton>(form, name));
}

// Every section of the dialog filled with values other than the defaults.
const sv::test::Keys kRichJob = {
    {"Infos/GUID", "{11111111-2222-3333-4444-555555555555}"},
    {"Copy/Source", "/data/a"},
    {"Copy/Destination", "/backup"},
    {"Copy/IncludeExcludeMode", "2"},
    {"Copy/IncludeExcludeParams", "*.tmp;*.bak"},
    {"Copy/FullInEx", "1"},
    {"Copy/SizeUse1", "1"},
    {"Copy/SizeLw1", "1"},
    {"Copy/SizeEq1", "0"},
    {"Copy/SizeHg1", "1"},
    {"Copy/KeySize1", "4096"},
    {"Copy/SizeUse2", "1"},
    {"Copy/SizeEq2", "1"},
    {"Copy/KeySize2", "77"},
    {"Copy/ArchAttrReset", "0"},
    {"Copy/ArchAttrSelectiveMode", "2"},
    {"Copy/DateUse", "1"},
    {"Copy/DateRelativeUse", "1"},
    {"Copy/AbsoluteDateUse", "0"},
    {"Copy/DateValue", "12"},
    {"Copy/DateL", "0"},
    {"Copy/DateE", "1"},
    {"Copy/DateH", "1"},
    {"MiscOpt/NoEndWin", "0"},
    {"MiscOpt/NoAutoClose", "1"},
    {"MiscOpt/Trace", "1"},
    {"MiscOpt/ChangeState", "1"},
    {"MiscOpt/NewState", "4"},
    {"ErrorOpt/Mode", "2"},
    {"ErrorOpt/Default", "2"},
    {"ErrorOpt/RetryNumber", "7"},
    {"ErrorOpt/AutoDelay", "25"},
    {"ErrorOpt/DontCloseWinOnError", "1"},
    {"ErrorOpt/AutoRegenerate", "0"},
    {"ErrorOpt/ExecCmdOnError", "1"},
    {"ErrorOpt/CmdLine", "notify-send erreur"},
    {"SmartRelink/Use", "0"},
    {"StartMessage/ShowMessage", "1"},
    {"StartMessage/Message", "Brancher le disque ?"},
    {"StartMessage/AutoChoice", "1"},
    {"StartMessage/AutoTimer", "30"},
    {"StartMessage/AutoDefault", "1"},
    {"RegistryOpt/Use", "1"},
    {"RegistryOpt/Keys", "HKEY_CURRENT_USER\\Software\\|HKEY_USERS\\"},
    {"RegistryOpt/FileName", "Cles.reg"},
    {"RmvbOpt/DiskPresenceCheck", "1"},
    {"RmvbOpt/DiskPresenceLetter", "E:\\"},
    {"RmvbOpt/DiskPresenceRequestInsert", "1"},
    {"RmvbOpt/DiskNameCheck", "1"},
    {"RmvbOpt/DiskNameLetter", "F:\\"},
    {"RmvbOpt/DiskNameName", "SAUVEGARDE"},
    {"RmvbOpt/DiskNameRequestInsert", "0"},
    {"RmvbOpt/DiskSerialCheck", "1"},
    {"RmvbOpt/DiskSerialLetter", "G:\\"},
    {"RmvbOpt/DiskSerialSerial", "123456"},
    {"RmvbOpt/DiskSerialRequestInsert", "1"},
    {"ReportOpt/Use", "1"},
    {"ReportOpt/LogDates", "0"},
    {"ReportOpt/Percent", "70"},
    {"ReportOpt/FullLog", "2"},
    {"ReportOpt/RptAutoValidForm", "1"},
    {"ReportOpt/AskBeforeShowing", "0"},
    {"ReportOpt/ShowAtEnd", "1"},
    {"ReportOpt/FileName", "/srv/rapports/Copie.RP4"},
    {"ReportOpt/Mode", "1"},
};

} // namespace

// The test object keeps one temporary folder for its whole life, so files written by one test
// remain there for the next. `richJob` rewrites its file on every call, and the other tests pick
// names of their own.
class TestEditorAdvanced : public QObject
{
    Q_OBJECT

private slots:
    // Run by Qt Test before each test function.
    void init();
    // Run by Qt Test after each test function, while the test can still fail.
    void cleanup();

    void newJobShowsTheDialogDefaults();
    void typedLetterSelectsDrive();
    void loadShowsEveryValue();
    void storeWritesTheKeys();
    void cancelLeavesTheRecord();
    // Each `_data` function supplies the rows that its test of the same name runs once per row.
    void closeCheck_data();
    void closeCheck();
    void enabledStatesFollowTheirBox_data();
    void enabledStatesFollowTheirBox();
    void hideFinalWindowUnticksNoAutoClose();
    void messageFieldGetsDefaultText();
    void percentLabelFollowsSlider();
    void registryTreeLoadsLazilyAndAddsKeys();
    void nextIssueButtonsSayNotAvailable_data();
    void nextIssueButtonsSayNotAvailable();
    void buttonsOpenTheirDialog_data();
    void buttonsOpenTheirDialog();
    void serialReaderCancelledLeavesTheField();
    void opensOnFirstTab();
    void screenshots();

private:
    // Writes `kRichJob` to a file in the temporary folder and loads it back as the editor would.
    JobFile richJob();
    // Lives as long as the test object and is removed with it.
    QTemporaryDir m_dir;
    // Path of the registry file handed to every form. `registryTreeLoadsLazilyAndAddsKeys` also
    // opens it through `Registry`, so the keys it creates are the ones the form's tree reads.
    QString m_hive;
};

void TestEditorAdvanced::init()
{
    // A folder that could not be created fails the current test before it writes anything.
    QVERIFY(m_dir.isValid());
    m_hive = m_dir.filePath(QStringLiteral("hive.sqlite"));
    // Leftover queued answers or recorded boxes from an earlier test would otherwise answer or
    // satisfy this one.
    MessageBox::clearNextAnswers();
    MessageBox::clearShown();
}

void TestEditorAdvanced::cleanup()
{
    // Every answer queued by a test must have been used. One left over means the dialog asked
    // fewer questions than the test expected.
    QCOMPARE(MessageBox::pendingAnswers(), 0);
    // Cleared even after a failure above, so one failed test does not feed answers to the next.
    MessageBox::clearNextAnswers();
}

JobFile TestEditorAdvanced::richJob()
{
    // The same file name is used on every call, and each call overwrites the file.
    const QString path = m_dir.filePath(QStringLiteral("rich.sv4"));
    sv::test::writeJob(path, kRichJob);
    JobFile job;
    // Every caller needs the loaded job, so a load failure stops the run instead of letting the
    // tests check empty data.
    if (!job.load(path, Defaults::Editor))
        qFatal("cannot load the rich job");
    return job;
}

void TestEditorAdvanced::newJobShowsTheDialogDefaults()
{
    JobFile job;
    // The new-job defaults are put into the record before the form reads it, so every widget below
    // shows those values.
    TAdvancedOptionsForm::applyNewJobDefaults(job);
    // A new job's archive, once protected, uses the strong cipher.
    QCOMPARE(job.zipOpt.ZEncryption, int(sv::shared::ZipEncryptionAes256));
    // The form edits `job` in place, with no parent widget, and uses the test's registry file.
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    // `filterNone` and `filterByName` belong to two separate radio groups, so both can be checked
    // at once.
    QVERIFY(find<QRadioButton>(&form, "filterNone")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "filterByName")->isChecked());
    QVERIFY(find<QCheckBox>(&form, "reportUse")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "reportNever")->isChecked());
    QVERIFY(find<QCheckBox>(&form, "reportSave")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "reportPath")->text(), QStringLiteral("%SV_RELPATHNAME%.RP4"));
    // The label is the slider position times ten, so a stored 100 % is shown with the slider at
    // 10.
    QCOMPARE(find<QLabel>(&form, "reportPercentLabel")->text(), QStringLiteral("100 %"));
    QVERIFY(find<QCheckBox>(&form, "reportLogDates")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "levelMinimal")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "errorIgnore")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "errorAsk")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "errorDelay")->text(), QStringLiteral("10"));
    QCOMPARE(find<QLineEdit>(&form, "errorRetries")->text(), QStringLiteral("3"));
    QVERIFY(find<QCheckBox>(&form, "errorRegenerate")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "dateNone")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "ageValue")->text(), QStringLiteral("0"));
    // With no date stored, the date field shows today.
    QCOMPARE(find<QDateEdit>(&form, "dateValue")->date(), QDate::currentDate());
    QVERIFY(find<QRadioButton>(&form, "sizeNone")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "registryFile")->text(), QStringLiteral("Registry.reg"));
    QCOMPARE(find<QLineEdit>(&form, "messageDelay")->text(), QStringLiteral("10"));
    QVERIFY(find<QRadioButton>(&form, "messageYes")->isChecked());
    QCOMPARE(find<QComboBox>(&form, "miscNewState")->currentText(), QStringLiteral("Aucun"));
    QVERIFY(find<QCheckBox>(&form, "miscSmartRelink")->isChecked());
    QVERIFY(find<QCheckBox>(&form, "archReset")->isChecked());
    QVERIFY(!find<QCheckBox>(&form, "archUse")->isChecked());

    // Closed unchanged, the new job saves a report file in the reports folder.
    click(&form, "closeButton");
    // A job that was not touched passes the closing check, so the close button accepts the dialog.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const QString path = m_dir.filePath(QStringLiteral("new.sv4"));
    // The closed form has already written its values into `job`, so saving it shows what the
    // dialog stored.
    QVERIFY(job.save(path));
    const IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("ReportOpt"), QStringLiteral("Use")), QStringLiteral("1"));
    QCOMPARE(ini.readString(QStringLiteral("ReportOpt"), QStringLiteral("FileName")),
             QStringLiteral("%SV_RELPATHNAME%.RP4"));
    // The percentage is saved as 100, not as the slider position 10.
    QCOMPARE(ini.readString(QStringLiteral("ReportOpt"), QStringLiteral("Percent")), QStringLiteral("100"));
}

void TestEditorAdvanced::typedLetterSelectsDrive()
{
    JobFile job;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    // The drive list is enabled only while its presence box is ticked, so the box is ticked first.
    click(&form, "presenceCheck");
    auto *drive = find<QComboBox>(&form, "presenceDrive");
    // A typed letter selects the matching drive in the list: K gives "K:\\".
    QTest::keyClick(drive, Qt::Key_K);
    QCOMPARE(drive->currentText(), QStringLiteral("K:\\"));
    // Shift with B gives the capital letter, which also lands on "B:\\".
    QTest::keyClick(drive, Qt::Key_B, Qt::ShiftModifier);
    QCOMPARE(drive->currentText(), QStringLiteral("B:\\"));
    click(&form, "closeButton");
    // Only the letter is stored in the record, not the "B:\\" text shown.
    QCOMPARE(job.rmvbOpt.DiskPresenceLetter, QChar(u'B'));
}

void TestEditorAdvanced::loadShowsEveryValue()
{
    JobFile job = richJob();
    // The form is never shown here. The constructor alone fills every widget from the record.
    TAdvancedOptionsForm form(job, nullptr, m_hive);

    // `IncludeExcludeMode` 2 picks the exclude filter, and `*.tmp;*.bak` is split at each ';' into
    // one memo line per pattern.
    QVERIFY(find<QRadioButton>(&form, "filterExclude")->isChecked());
    QCOMPARE(find<QPlainTextEdit>(&form, "excludeMemo")->toPlainText(), QStringLiteral("*.tmp\n*.bak"));
    QVERIFY(find<QPlainTextEdit>(&form, "includeMemo")->toPlainText().isEmpty());
    // `FullInEx` 1 checks the filter-by-path button.
    QVERIFY(find<QRadioButton>(&form, "filterByPath")->isChecked());

    QVERIFY(find<QCheckBox>(&form, "reportUse")->isChecked());
    // `ShowAtEnd` 1 with `AskBeforeShowing` 0 selects "always".
    QVERIFY(find<QRadioButton>(&form, "reportAlways")->isChecked());
    QVERIFY(find<QCheckBox>(&form, "reportAutoValid")->isChecked());
    QVERIFY(find<QCheckBox>(&form, "reportSave")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "reportPath")->text(), QStringLiteral("/srv/rapports/Copie.RP4"));
    // Report `Mode` 1 ticks the append box.
    QVERIFY(find<QCheckBox>(&form, "reportAppend")->isChecked());
    // `Percent` 70 is divided by ten for the slider, which stands at 7, and the label shows "70
    // %".
    QCOMPARE(find<QSlider>(&form, "reportPercent")->value(), 7);
    QCOMPARE(find<QLabel>(&form, "reportPercentLabel")->text(), QStringLiteral("70 %"));
    QVERIFY(!find<QCheckBox>(&form, "reportLogDates")->isChecked());
    // `FullLog` 2 selects the maximal level.
    QVERIFY(find<QRadioButton>(&form, "levelMaximal")->isChecked());

    // `ErrorOpt/Mode` 2 gives the retry button and `ErrorOpt/Default` 2 gives the automatic
    // button.
    QVERIFY(find<QRadioButton>(&form, "errorRetry")->isChecked());
    QVERIFY(find<QRadioButton>(&form, "errorAuto")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "errorDelay")->text(), QStringLiteral("25"));
    QVERIFY(find<QCheckBox>(&form, "errorExec")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "errorCmd")->text(), QStringLiteral("notify-send erreur"));
    QCOMPARE(find<QLineEdit>(&form, "errorRetries")->text(), QStringLiteral("7"));
    QVERIFY(!find<QCheckBox>(&form, "errorRegenerate")->isChecked());
    QVERIFY(find<QCheckBox>(&form, "errorDontClose")->isChecked());

    // `DateUse` and `DateRelativeUse` both at 1 select the age filter. `DateValue` 12 goes to the
    // age field, and `DateL`, `DateE` and `DateH` (0, 1, 1) tick age rows 0 to 2.
    QVERIFY(find<QRadioButton>(&form, "dateAge")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "ageValue")->text(), QStringLiteral("12"));
    QVERIFY(!ticked(&form, "ageChoices", 0));
    QVERIFY(ticked(&form, "ageChoices", 1));
    QVERIFY(ticked(&form, "ageChoices", 2));
    // The date flags go to the age list only. The fixed-date list's row stays unticked.
    QVERIFY(!ticked(&form, "dateChoices", 1));

    // Size rows 0 to 2 follow `SizeLw1`, `SizeEq1` and `SizeHg1`, which are 1, 0 and 1.
    QVERIFY(find<QRadioButton>(&form, "sizeUse")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "size1")->text(), QStringLiteral("4096"));
    QVERIFY(ticked(&form, "size1Choices", 0));
    QVERIFY(!ticked(&form, "size1Choices", 1));
    QVERIFY(ticked(&form, "size1Choices", 2));
    QVERIFY(find<QCheckBox>(&form, "sizeUse2")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "size2")->text(), QStringLiteral("77"));
    // `SizeEq2` 1 ticks row 1 of the second size's list.
    QVERIFY(ticked(&form, "size2Choices", 1));

    QVERIFY(find<QCheckBox>(&form, "presenceCheck")->isChecked());
    // A stored letter is shown as a drive, "E:\\".
    QCOMPARE(find<QComboBox>(&form, "presenceDrive")->currentText(), QStringLiteral("E:\\"));
    QVERIFY(find<QCheckBox>(&form, "presenceInsert")->isChecked());
    QCOMPARE(find<QComboBox>(&form, "nameDrive")->currentText(), QStringLiteral("F:\\"));
    QCOMPARE(find<QLineEdit>(&form, "nameValue")->text(), QStringLiteral("SAUVEGARDE"));
    QVERIFY(!find<QCheckBox>(&form, "nameInsert")->isChecked());
    QCOMPARE(find<QComboBox>(&form, "serialDrive")->currentText(), QStringLiteral("G:\\"));
    QCOMPARE(find<QLineEdit>(&form, "serialValue")->text(), QStringLiteral("123456"));

    QVERIFY(find<QCheckBox>(&form, "registryUse")->isChecked());
    // `RegistryOpt/Keys` is split at each '|' into 2 rows.
    QCOMPARE(find<QListWidget>(&form, "registryKeys")->count(), 2);
    QCOMPARE(find<QListWidget>(&form, "registryKeys")->item(0)->text(),
             QStringLiteral("HKEY_CURRENT_USER\\Software\\"));
    QCOMPARE(find<QLineEdit>(&form, "registryFile")->text(), QStringLiteral("Cles.reg"));

    QVERIFY(find<QCheckBox>(&form, "messageShow")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "messageText")->text(), QStringLiteral("Brancher le disque ?"));
    QVERIFY(find<QCheckBox>(&form, "messageAuto")->isChecked());
    QCOMPARE(find<QLineEdit>(&form, "messageDelay")->text(), QStringLiteral("30"));
    // `AutoDefault` 1 selects "No". `storeWritesTheKeys` shows that "Yes" writes 0.
    QVERIFY(find<QRadioButton>(&form, "messageNo")->isChecked());

    QVERIFY(find<QCheckBox>(&form, "miscNoAutoClose")->isChecked());
    // `NewState` is an index into the combo box: 4 shows "Veille", and index 1 writes 1.
    QCOMPARE(find<QComboBox>(&form, "miscNewState")->currentText(), QStringLiteral("Veille"));
    QVERIFY(find<QCheckBox>(&form, "miscTrace")->isChecked());
    QVERIFY(!find<QCheckBox>(&form, "miscSmartRelink")->isChecked());

    // `ArchAttrReset` 0 leaves the reset box unticked.
    QVERIFY(!find<QCheckBox>(&form, "archReset")->isChecked());
    // `ArchAttrSelectiveMode` 2 ticks the box and selects list index 1, and `storeWritesTheKeys`
    // shows index 0 stored as 1. A non-zero mode is therefore the list index plus one.
    QVERIFY(find<QCheckBox>(&form, "archUse")->isChecked());
    QCOMPARE(find<QComboBox>(&form, "archList")->currentIndex(), 1);
}

void TestEditorAdvanced::storeWritesTheKeys()
{
    JobFile job = richJob();
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();

    click(&form, "filterInclude");
    // Blank lines and spaces around the patterns are dropped on saving, so the memo is stored as
    // `*.doc;*.odt`.
    find<QPlainTextEdit>(&form, "includeMemo")->setPlainText(QStringLiteral("*.doc\n\n  *.odt  \n"));
    click(&form, "filterByName");
    // Choosing "ask" stores `AskBeforeShowing` 1 and keeps `ShowAtEnd` at 1.
    click(&form, "reportAsk");
    // Slider position 3 is stored as `Percent` 30.
    find<QSlider>(&form, "reportPercent")->setValue(3);
    // The extension typed is replaced on saving, so `Journal.txt` is stored as `Journal.RP4`.
    find<QLineEdit>(&form, "reportPath")->setText(QStringLiteral("Journal.txt"));
    // Append was ticked in the rich job, so this click unticks it and `Mode` becomes 0.
    click(&form, "reportAppend");
    // The standard level is stored as `FullLog` 1.
    click(&form, "levelStandard");
    // The cancel and no-message buttons are stored as `ErrorOpt/Mode` 1 and `ErrorOpt/Default` 1.
    click(&form, "errorCancel");
    click(&form, "errorNoMessage");
    find<QLineEdit>(&form, "errorRetries")->setText(QStringLiteral("12"));
    // Switching to the fixed date stores `AbsoluteDateUse` 1 and `DateRelativeUse` 0. Only the
    // fixed-date list's ticks are kept, so `DateE` and `DateH` drop to 0 even though the age list
    // had them.
    click(&form, "dateFixed");
    // The leap day is compared through `JobFile::formatDate`, so the check does not depend on the
    // stored date format.
    find<QDateEdit>(&form, "dateValue")->setDate(QDate(2024, 2, 29));
    tick(&form, "dateChoices", 0);
    find<QLineEdit>(&form, "size1")->setText(QStringLiteral("2000000"));
    // The second size was on in the rich job, so this click turns it off and `SizeUse2` becomes 0.
    click(&form, "sizeUse2");
    // This unticks the name check, which stores `DiskNameCheck` 0 and leaves `DiskNameName` out of
    // the file.
    click(&form, "nameCheck");
    // Drive index 0 is A, so index 25 is stored as "Z:\\".
    find<QComboBox>(&form, "serialDrive")->setCurrentIndex(25);
    find<QLineEdit>(&form, "registryFile")->setText(QStringLiteral("Autre.reg"));
    find<QLineEdit>(&form, "messageDelay")->setText(QStringLiteral("45"));
    click(&form, "messageYes");
    // Index 1 is stored as `NewState` 1, while `ChangeState` stays 1.
    find<QComboBox>(&form, "miscNewState")->setCurrentIndex(1);
    // Smart relink was off in the rich job, so this click turns it on.
    click(&form, "miscSmartRelink");
    click(&form, "archReset");
    // List index 0 is stored as `ArchAttrSelectiveMode` 1.
    find<QComboBox>(&form, "archList")->setCurrentIndex(0);

    click(&form, "closeButton");
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // None of these edits breaks the closing check. On failure, the first box's text is printed.
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));

    const QString path = m_dir.filePath(QStringLiteral("saved.sv4"));
    QVERIFY(job.save(path));
    const IniFile ini(path);
    // Names are written "section/key". Keys not listed here, such as `RegistryOpt/Keys`, must keep
    // the rich job's value only where they are listed.
    const QList<QPair<QString, QString>> expected = {
        {"Copy/IncludeExcludeMode", "1"},
        {"Copy/IncludeExcludeParams", "*.doc;*.odt"},
        {"Copy/FullInEx", "0"},
        {"ReportOpt/AskBeforeShowing", "1"},
        {"ReportOpt/ShowAtEnd", "1"},
        {"ReportOpt/Percent", "30"},
        {"ReportOpt/FileName", "Journal.RP4"},
        {"ReportOpt/Mode", "0"},
        {"ReportOpt/FullLog", "1"},
        {"ErrorOpt/Default", "1"},
        {"ErrorOpt/Mode", "1"},
        {"ErrorOpt/RetryNumber", "12"},
        {"Copy/DateUse", "1"},
        {"Copy/AbsoluteDateUse", "1"},
        {"Copy/DateRelativeUse", "0"},
        {"Copy/DateValue", JobFile::formatDate(QDate(2024, 2, 29))},
        {"Copy/DateL", "1"},
        {"Copy/DateE", "0"},
        {"Copy/DateH", "0"},
        {"Copy/KeySize1", "2000000"},
        {"Copy/SizeUse2", "0"},
        {"RmvbOpt/DiskNameCheck", "0"},
        {"RmvbOpt/DiskSerialLetter", "Z:\\"},
        {"RegistryOpt/FileName", "Autre.reg"},
        {"RegistryOpt/Keys", "HKEY_CURRENT_USER\\Software\\|HKEY_USERS\\"},
        {"StartMessage/AutoTimer", "45"},
        {"StartMessage/AutoDefault", "0"},
        {"MiscOpt/NewState", "1"},
        {"MiscOpt/ChangeState", "1"},
        {"SmartRelink/Use", "1"},
        {"Copy/ArchAttrReset", "1"},
        {"Copy/ArchAttrSelectiveMode", "1"},
    };
    // Each name is split at its first '/'. A missing key reads as "<absent>", so a dropped key
    // cannot pass as an empty value.
    for (const auto &[name, value] : expected) {
        const QString section = name.section(QLatin1Char('/'), 0, 0);
        const QString key = name.section(QLatin1Char('/'), 1);
        const QString stored = ini.readString(section, key, QStringLiteral("<absent>"));
        QVERIFY2(stored == value, qPrintable(name + QStringLiteral(": ") + stored));
    }
    // The name check was turned off: its name is no longer stored.
    QCOMPARE(
        ini.readString(QStringLiteral("RmvbOpt"), QStringLiteral("DiskNameName"), QStringLiteral("<absent>")),
        QStringLiteral("<absent>"));
}

void TestEditorAdvanced::cancelLeavesTheRecord()
{
    JobFile job = richJob();
    const QString before = m_dir.filePath(QStringLiteral("before.sv4"));
    const QString after = m_dir.filePath(QStringLiteral("after.sv4"));
    // The unchanged record is saved before the form opens, to compare bytes with later.
    QVERIFY(job.save(before));
    {
        TAdvancedOptionsForm form(job, nullptr, m_hive);
        form.show();
        // Every section is changed so that any value leaking into the record would alter the saved
        // file.
        click(&form, "filterNone");
        click(&form, "reportUse");
        click(&form, "errorIgnore");
        click(&form, "dateNone");
        click(&form, "sizeNone");
        click(&form, "registryUse");
        click(&form, "messageShow");
        click(&form, "miscNoEndWin");
        click(&form, "archUse");
        click(&form, "cancelButton");
        // Cancel rejects the dialog instead of running the closing check.
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }
    // The form is destroyed at the end of the scope above, so this also shows that its destruction
    // writes nothing into the record.
    QVERIFY(job.save(after));
    QCOMPARE(sv::test::readFile(after), sv::test::readFile(before));
}

// Each row breaks one rule on a job that otherwise passes; the answers feed the questions met on
// the way. A row whose `closes` is true must close the dialog after those answers.
void TestEditorAdvanced::closeCheck_data()
{
    using Setup = std::function<void(QWidget *)>;
    // `setup` breaks one rule on the open form before the close is tried.
    QTest::addColumn<Setup>("setup");
    // Answers, as `QMessageBox` buttons, to the questions asked in order. `closeCheck` may add a
    // final OK.
    QTest::addColumn<QList<int>>("answers");
    // Text expected in the first or last box. An empty text means no box may appear.
    QTest::addColumn<QString>("message");
    // Object name of the tab that must be current after a refusal.
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("closes");

    // Sets a line edit's text directly, with no typing.
    auto text = [](QWidget *f, const char *name, const char *value) {
        find<QLineEdit>(f, name)->setText(QString::fromUtf8(value));
    };
    // Rows that ask no question queue no answer.
    const QList<int> none;
    const QList<int> yes{QMessageBox::Yes};

    // A single space counts as a blank disc name.
    QTest::newRow("blank disc name") << Setup([=](QWidget *f) {
        click(f, "nameCheck");
        text(f, "nameValue", " ");
    }) << none << "disque nommé"
                                     << "removableTab" << false;
    // A serial number must be made of digits only.
    QTest::newRow("serial not numeric") << Setup([=](QWidget *f) {
        click(f, "serialCheck");
        text(f, "serialValue", "12AB");
    }) << none << "numéro de série"
                                        << "removableTab" << false;
    QTest::newRow("serial blank") << Setup([=](QWidget *f) {
        click(f, "serialCheck");
        text(f, "serialValue", "");
    }) << none << "numéro de série"
                                  << "removableTab" << false;
    // The registry section has a key but no REG file name.
    QTest::newRow("registry without file") << Setup([=](QWidget *f) {
        click(f, "registryUse");
        find<QListWidget>(f, "registryKeys")->addItem(QStringLiteral("HKEY_USERS"));
        text(f, "registryFile", "");
    }) << none << "fichier REG"
                                           << "registryTab" << false;
    // The registry section is on but holds no key.
    QTest::newRow("registry without key")
        << Setup([=](QWidget *f) { click(f, "registryUse"); }) << none << "aucune clé"
        << "registryTab" << false;
    // The minus sign makes "-5" fail the size check.
    QTest::newRow("size not numeric") << Setup([=](QWidget *f) {
        click(f, "sizeUse");
        text(f, "size1", "-5");
        tick(f, "size1Choices", 0);
    }) << none << "mal renseignée"
                                      << "sizeTab" << false;
    // 4294967296 is one past the largest unsigned 32-bit value, so it is refused.
    QTest::newRow("size beyond 32 bits") << Setup([=](QWidget *f) {
        click(f, "sizeUse");
        text(f, "size1", "4294967296");
        tick(f, "size1Choices", 0);
    }) << none << "mal renseignée"
                                         << "sizeTab" << false;
    // Eleven digits of retries exceed 32 bits.
    QTest::newRow("retries beyond 32 bits")
        << Setup([=](QWidget *f) { text(f, "errorRetries", "99999999999"); }) << none
        << "tentatives de copie\" est"
        << "errorTab" << false;
    // 4294967295, the largest unsigned 32-bit value, still passes with its ten digits.
    QTest::newRow("serial of ten digits passes") << Setup([=](QWidget *f) {
        click(f, "serialCheck");
        text(f, "serialValue", "4294967295");
    }) << none << ""
                                                 << "" << true;
    // A size with no comparison ticked is refused.
    QTest::newRow("size without choice") << Setup([=](QWidget *f) {
        click(f, "sizeUse");
        text(f, "size1", "100");
    }) << none << "option de copie pour la taille"
                                         << "sizeTab" << false;
    // The first size is complete. The second size is on with "abc" as its value, and the dialog
    // still closes.
    QTest::newRow("second size without choice passes") << Setup([=](QWidget *f) {
        click(f, "sizeUse");
        text(f, "size1", "100");
        tick(f, "size1Choices", 2);
        click(f, "sizeUse2");
        text(f, "size2", "abc");
    }) << none << ""
                                                       << "" << true;
    // The fixed date is chosen with none of its rows ticked.
    QTest::newRow("fixed date without choice")
        << Setup([=](QWidget *f) { click(f, "dateFixed"); }) << none << "date fixe"
        << "dateTab" << false;
    QTest::newRow("age without choice") << Setup([=](QWidget *f) {
        click(f, "dateAge");
        text(f, "ageValue", "5");
    }) << none << "age du fichier"
                                        << "dateTab" << false;
    // "5j" is not a number, so the age is invalid.
    QTest::newRow("age not numeric") << Setup([=](QWidget *f) {
        click(f, "dateAge");
        text(f, "ageValue", "5j");
        tick(f, "ageChoices", 0);
    }) << none << "est \ninvalide"
                                     << "dateTab" << false;
    // An age of 0 asks a question. Answering No keeps the dialog open, and no error box follows
    // the No.
    QTest::newRow("age zero, No") << Setup([=](QWidget *f) {
        click(f, "dateAge");
        text(f, "ageValue", "0");
        tick(f, "ageChoices", 0);
    }) << QList<int>{QMessageBox::No}
                                  << "minimum pour ce champ"
                                  << "dateTab" << false;
    // The same question answered Yes lets the dialog close.
    QTest::newRow("age zero, Yes closes") << Setup([=](QWidget *f) {
        click(f, "dateAge");
        text(f, "ageValue", "0");
        tick(f, "ageChoices", 1);
    }) << yes << "minimum pour ce champ"
                                          << "dateTab" << true;
    // An empty start message asks whether to go on. No keeps the dialog open.
    QTest::newRow("blank start message, No") << Setup([=](QWidget *f) {
        click(f, "messageShow");
        text(f, "messageText", "");
    }) << QList<int>{QMessageBox::No} << "aucun message"
                                             << "messageTab" << false;
    QTest::newRow("blank start message, Yes closes") << Setup([=](QWidget *f) {
        click(f, "messageShow");
        text(f, "messageText", "");
    }) << yes << "aucun message"
                                                     << "messageTab" << true;
    // A delay of 0 is refused for the automatic answer.
    QTest::newRow("start message delay zero") << Setup([=](QWidget *f) {
        click(f, "messageShow");
        click(f, "messageAuto");
        text(f, "messageDelay", "0");
    }) << none << "Ce délai est invalide"
                                              << "messageTab" << false;
    // "1.5" is refused because it has a character other than digits.
    QTest::newRow("start message delay not digits") << Setup([=](QWidget *f) {
        click(f, "messageShow");
        click(f, "messageAuto");
        text(f, "messageDelay", "1.5");
    }) << none << "Ce délai est invalide"
                                                    << "messageTab" << false;
    // An empty error delay is refused once the automatic mode is on.
    QTest::newRow("error delay blank") << Setup([=](QWidget *f) {
        click(f, "errorAuto");
        text(f, "errorDelay", "");
    }) << none << "Le délai entré est invalide"
                                       << "errorTab" << false;
    // A word in place of the retry count is refused.
    QTest::newRow("retries not numeric")
        << Setup([=](QWidget *f) { text(f, "errorRetries", "trois"); }) << none << "tentatives de copie\" est"
        << "errorTab" << false;
    // The command line is empty by default, so ticking the box alone leads to the question.
    QTest::newRow("blank command, No") << Setup([=](QWidget *f) { click(f, "errorExec"); })
                                       << QList<int>{QMessageBox::No} << "aucune ligne de commande"
                                       << "errorTab" << false;
    QTest::newRow("blank command, Yes closes")
        << Setup([=](QWidget *f) { click(f, "errorExec"); }) << yes << "aucune ligne de commande"
        << "errorTab" << true;
    // A Yes to an earlier question of the same check does not let an empty filter through.
    QTest::newRow("exclude with empty memo after a Yes") << Setup([=](QWidget *f) {
        click(f, "errorExec");
        click(f, "filterExclude");
    }) << yes << "aucun filtre"
                                                         << "filterTab" << false;
    // Lines holding only spaces count as no filter.
    QTest::newRow("include with blank lines only") << Setup([=](QWidget *f) {
        click(f, "filterInclude");
        find<QPlainTextEdit>(f, "includeMemo")->setPlainText(QStringLiteral("\n  \n"));
    }) << none << "aucun filtre"
                                                   << "filterTab" << false;
    // `closeCheck` starts with the report off, so this click turns it on. The report-file box is
    // ticked and then left without a name.
    QTest::newRow("report file without name") << Setup([=](QWidget *f) {
        click(f, "reportUse");
        click(f, "reportSave");
        text(f, "reportPath", "");
    }) << none << "aucun nom pour le \nfichier"
                                              << "reportTab" << false;
    // The report stays off here, so its empty file name is not checked.
    QTest::newRow("report off ignores its empty name") << Setup([=](QWidget *f) {
        click(f, "reportSave");
        text(f, "reportPath", "");
    }) << none << ""
                                                       << "" << true;
}

void TestEditorAdvanced::closeCheck()
{
    QFETCH(std::function<void(QWidget *)>, setup);
    QFETCH(QList<int>, answers);
    QFETCH(QString, message);
    QFETCH(QString, tab);
    QFETCH(bool, closes);

    // The editor's defaults pass the check, so each row's setup is the only cause of a refusal.
    JobFile job; // the editor's defaults pass the check
    // The report starts off so the report rows can turn it on with one click.
    job.reportOpt.Use = false;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    setup(&form);
    // The last tab is made current so that a refusal must move the dialog to the tab named in the
    // row.
    form.tabs()->setCurrentIndex(form.tabs()->count() - 1);
    // A refusal ends on an error box, answered OK.
    if (!closes && (answers.isEmpty() || answers.constLast() != QMessageBox::No))
        answers << QMessageBox::Ok;
    // Answers are queued in the order the boxes will ask for them.
    for (int answer : std::as_const(answers))
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
    // Only the boxes raised by the close below are counted.
    MessageBox::clearShown();

    click(&form, "closeButton");

    // The dialog is hidden only when the check let it close.
    QCOMPARE(form.isVisible(), !closes);
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    // Rows that close with no box must have shown none at all.
    if (message.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
        return;
    }
    QVERIFY(!shown.isEmpty());
    // The expected text may be in the first box (a question) or the last one (the error after it).
    QVERIFY2(shown.constLast().text.contains(message) || shown.constFirst().text.contains(message),
             qPrintable(shown.constLast().text));
    // After a refusal, the current tab must be the one holding the offending field.
    if (!closes)
        QCOMPARE(form.tabs()->currentWidget()->objectName(), tab);
}

void TestEditorAdvanced::enabledStatesFollowTheirBox_data()
{
    // A box or radio button, by object name.
    QTest::addColumn<QString>("control");
    // Widgets that must be disabled while the control is off and enabled once it is clicked.
    QTest::addColumn<QStringList>("followers");

    // The mail button follows the report box together with the report's other settings.
    QTest::newRow("report") << "reportUse"
                            << QStringList{"reportPercent", "reportLogDates", "mailButton", "levelMaximal"};
    QTest::newRow("report file") << "reportSave" << QStringList{"reportPath", "reportBrowse", "reportAppend"};
    QTest::newRow("always show") << "reportAlways" << QStringList{"reportAutoValid"};
    QTest::newRow("error command") << "errorExec" << QStringList{"errorCmd"};
    QTest::newRow("error auto") << "errorAuto" << QStringList{"errorDelay"};
    QTest::newRow("fixed date") << "dateFixed" << QStringList{"dateValue", "dateChoices"};
    QTest::newRow("age") << "dateAge" << QStringList{"ageValue", "ageChoices"};
    QTest::newRow("size") << "sizeUse" << QStringList{"size1", "size1Choices", "sizeUse2"};
    QTest::newRow("serial") << "serialCheck"
                            << QStringList{"serialDrive", "serialValue", "serialInsert", "serialRead"};
    QTest::newRow("name") << "nameCheck" << QStringList{"nameDrive", "nameValue", "nameInsert"};
    QTest::newRow("presence") << "presenceCheck" << QStringList{"presenceDrive", "presenceInsert"};
    QTest::newRow("registry") << "registryUse"
                              << QStringList{"registryTree", "registryAdd", "registryKeys", "registryFile"};
    QTest::newRow("message") << "messageShow" << QStringList{"messageText", "messageAuto"};
    QTest::newRow("archive") << "archUse" << QStringList{"archList"};
    // The filter-mode group follows whichever of the two filter buttons is chosen.
    QTest::newRow("include") << "filterInclude"
                             << QStringList{"includeMemo", "includeFilters", "filterModeBox"};
    QTest::newRow("exclude") << "filterExclude"
                             << QStringList{"excludeMemo", "excludeFilters", "filterModeBox"};
}

void TestEditorAdvanced::enabledStatesFollowTheirBox()
{
    QFETCH(QString, control);
    QFETCH(QStringList, followers);
    JobFile job;
    // The report is on in every row but its own, so rows under the report section start from an
    // enabled section. In its own row the report is off, so its box starts unticked.
    job.reportOpt.Use = control != QLatin1String("reportUse");
    // The report file name is cleared before the form opens, so that the "report file" row can
    // start with its box unticked.
    job.reportOpt.FileName.clear();
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    auto *box = find<QAbstractButton>(&form, control.toLatin1().constData());
    // Every row must start with its control off, or the enabled checks below would prove nothing.
    QVERIFY(!box->isChecked());
    for (const QString &name : std::as_const(followers))
        QVERIFY2(!find<QWidget>(&form, name.toLatin1().constData())->isEnabled(), qPrintable(name));
    // The button is already found, so it is clicked directly.
    clickButton(box);
    for (const QString &name : std::as_const(followers))
        QVERIFY2(find<QWidget>(&form, name.toLatin1().constData())->isEnabled(), qPrintable(name));
}

void TestEditorAdvanced::hideFinalWindowUnticksNoAutoClose()
{
    JobFile job;
    job.miscOpt.NoAutoClose = true;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    auto *noAutoClose = find<QCheckBox>(&form, "miscNoAutoClose");
    QVERIFY(noAutoClose->isChecked());
    // Ticking the box that hides the final window unticks the no-auto-close box and disables it.
    click(&form, "miscNoEndWin");
    QVERIFY(!noAutoClose->isChecked());
    QVERIFY(!noAutoClose->isEnabled());
    click(&form, "closeButton");
    // Both states reach the record on closing: `NoEndWin` on, `NoAutoClose` off.
    QVERIFY(job.miscOpt.NoEndWin);
    QVERIFY(!job.miscOpt.NoAutoClose);
}

void TestEditorAdvanced::messageFieldGetsDefaultText()
{
    JobFile job;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    // Ticking the box with an empty message field fills in the default text.
    click(&form, "messageShow");
    QCOMPARE(find<QLineEdit>(&form, "messageText")->text(), QStringLiteral("Lancer la copie ?"));
    // A text of the user's own survives unticking and ticking again. The default is not written
    // over it.
    find<QLineEdit>(&form, "messageText")->setText(QStringLiteral("Autre"));
    click(&form, "messageShow");
    click(&form, "messageShow");
    QCOMPARE(find<QLineEdit>(&form, "messageText")->text(), QStringLiteral("Autre"));
}

void TestEditorAdvanced::percentLabelFollowsSlider()
{
    JobFile job;
    // The label follows the slider with no need to show the form.
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    auto *slider = find<QSlider>(&form, "reportPercent");
    // Each position gives ten times its value, so 5 gives "50 %".
    for (int position : {0, 5, 10}) {
        slider->setValue(position);
        QCOMPARE(find<QLabel>(&form, "reportPercentLabel")->text(),
                 QStringLiteral("%1 %").arg(position * 10));
    }
}

void TestEditorAdvanced::registryTreeLoadsLazilyAndAddsKeys()
{
    // Two keys are created under the current user in the same registry file the form reads.
    sv::platform::Registry registry(m_hive);
    QVERIFY(
        registry.createKey(sv::platform::RegRoot::CurrentUser, QStringLiteral("Software\\Sarvio\\Config")));
    QVERIFY(registry.createKey(sv::platform::RegRoot::CurrentUser, QStringLiteral("Software\\Autre")));

    JobFile job;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    click(&form, "registryUse");
    auto *tree = find<QTreeWidget>(&form, "registryTree");
    // The tree has one root holding 5 hives, and the current user is the second of them.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Registre Windows"));
    QCOMPARE(root->childCount(), 5);
    QTreeWidgetItem *user = root->child(1);
    QCOMPARE(user->text(0), QStringLiteral("HKEY_CURRENT_USER"));
    // A hive's keys are read only when it is opened.
    QCOMPARE(user->childCount(), 0); // nothing read before it is opened
    user->setExpanded(true);
    // Opening the hive reads one level only, so only `Software` appears under the current user.
    QCOMPARE(user->childCount(), 1);
    QTreeWidgetItem *software = user->child(0);
    QCOMPARE(software->childCount(), 0);
    software->setExpanded(true);
    // Opening `Software` shows both keys created above, with `Sarvio` second.
    QCOMPARE(software->childCount(), 2);
    QTreeWidgetItem *sarvio = software->child(1);
    QCOMPARE(sarvio->text(0), QStringLiteral("Sarvio"));

    auto *keys = find<QListWidget>(&form, "registryKeys");
    tree->setCurrentItem(sarvio);
    // Adding the same key twice leaves one row. Key rows end with a backslash.
    click(&form, "registryAdd");
    click(&form, "registryAdd");
    QCOMPARE(keys->count(), 1);
    QCOMPARE(keys->item(0)->text(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Sarvio\\"));

    // With the root selected, Add puts in all five hives, bare and with no trailing backslash, so
    // the list grows from 1 to 6 rows.
    tree->setCurrentItem(root);
    click(&form, "registryAdd");
    QCOMPARE(keys->count(), 6);
    QCOMPARE(keys->item(1)->text(), QStringLiteral("HKEY_CLASSES_ROOT"));
    QCOMPARE(keys->item(5)->text(), QStringLiteral("HKEY_CURRENT_CONFIG"));

    // Delete removes the selected keys.
    keys->setFocus();
    keys->clearSelection();
    keys->item(0)->setSelected(true);
    keys->item(2)->setSelected(true);
    // Rows 0 and 2 are deleted, so 6 rows become 4 and `HKEY_CLASSES_ROOT` moves up to the first
    // row.
    QTest::keyClick(keys, Qt::Key_Delete);
    QCOMPARE(keys->count(), 4);
    QCOMPARE(keys->item(0)->text(), QStringLiteral("HKEY_CLASSES_ROOT"));

    click(&form, "closeButton");
    // The four rows left become the job's keys on closing.
    QCOMPARE(job.registryOpt.Keys.size(), 4);
}

void TestEditorAdvanced::nextIssueButtonsSayNotAvailable_data()
{
    // A button that opens a sub-dialog.
    QTest::addColumn<QString>("button");
    // The control that must be clicked first to enable the button. It is empty where the button is
    // enabled from the start.
    QTest::addColumn<QString>("enabledBy");
    QTest::newRow("include filters") << "includeFilters"
                                     << "filterInclude";
    QTest::newRow("exclude filters") << "excludeFilters"
                                     << "filterExclude";
    QTest::newRow("mail") << "mailButton"
                          << "";
    QTest::newRow("serial reader") << "serialRead"
                                   << "serialCheck";
    QTest::newRow("program before") << "programBefore"
                                    << "";
    QTest::newRow("program after") << "programAfter"
                                   << "";
}

void TestEditorAdvanced::nextIssueButtonsSayNotAvailable()
{
    QFETCH(QString, button);
    QFETCH(QString, enabledBy);
    JobFile job;
    // The report is on, which the mail button needs to be enabled.
    job.reportOpt.Use = true;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    // Buttons disabled by default are enabled first through their box.
    if (!enabledBy.isEmpty())
        click(&form, enabledBy.toLatin1().constData());
    // The single notice box consumes this one OK, and `cleanup` proves it was used.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    click(&form, button.toLatin1().constData());
    // No opener is set, so the click shows exactly one notice and opens nothing.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().text,
             QStringLiteral("Cette fonction n'est pas encore disponible."));
}

// Every dialog the wizard may hand over, each recording its call and leaving a mark where its
// result goes: in the memo it was given, in the record it was given, or the serial it returns.
struct RecordingDialogs
{
    // One entry per opener call, in call order. Filter and serial calls add the memo name or the
    // drive.
    QStringList calls;
    // The parent widget each opener received, in the same order as `calls`.
    QList<QWidget *> parents;

    // The lambdas capture `this`, so the object must outlive the form using them. In
    // `buttonsOpenTheirDialog` it is declared before the form and so is destroyed after it.
    EditorDialogs make()
    {
        EditorDialogs d;
        // Builds an opener that records its name and parent, marks the record it was given, and
        // reports acceptance by returning true.
        auto jobDialog = [this](const char *name, std::function<void(JobFile &)> mark) {
            return [this, name, mark](QWidget *parent, JobFile &job) {
                calls << QString::fromLatin1(name);
                parents << parent;
                mark(job);
                return true;
            };
        };
        // The mail opener writes a recipient into the record, which the test then looks for in the
        // job.
        d.mail = jobDialog("mail", [](JobFile &job) { job.reportOpt.MailRcpt = "ops@example.org"; });
        d.programBefore =
            jobDialog("programBefore", [](JobFile &job) { job.linkBefore.Path = "/bin/avant"; });
        d.programAfter = jobDialog("programAfter", [](JobFile &job) { job.linkAfter.Path = "/bin/apres"; });
        // Openers the advanced options never use: a call to one of them is a wiring fault.
        d.lan = jobDialog("lan", [](JobFile &) {});
        d.versions = jobDialog("versions", [](JobFile &) {});
        d.checkFtp = jobDialog("checkFtp", [](JobFile &) {});
        // The FTP opener has its own signature, taking an extra string pointer, and only records
        // the call.
        d.ftp = [this](QWidget *parent, JobFile &, QString *) {
            calls << "ftp";
            parents << parent;
            return true;
        };
        // The filter opener inserts a pattern into the memo it was handed, which shows which memo
        // the button passed.
        d.filters = [this](QWidget *parent, QPlainTextEdit *memo) {
            calls << "filters:" + memo->objectName();
            parents << parent;
            memo->insertPlainText("*.iso");
        };
        // The serial opener records the drive it was given, writes a serial into the output, and
        // accepts it.
        d.serial = [this](QWidget *parent, const QString &drive, QString *serial) {
            calls << "serial:" + drive;
            parents << parent;
            *serial = "3735928559";
            return true;
        };
        return d;
    }
};

void TestEditorAdvanced::buttonsOpenTheirDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("enabledBy");
    // The entry `calls` must hold after the click.
    QTest::addColumn<QString>("call");
    QTest::newRow("include filters") << "includeFilters"
                                     << "filterInclude"
                                     << "filters:includeMemo";
    QTest::newRow("exclude filters") << "excludeFilters"
                                     << "filterExclude"
                                     << "filters:excludeMemo";
    QTest::newRow("mail") << "mailButton"
                          << ""
                          << "mail";
    // Drive index 6 is G, which the test selects before the click, so the reader is asked about
    // "G:\\".
    QTest::newRow("serial reader") << "serialRead"
                                   << "serialCheck"
                                   << "serial:G:\\";
    QTest::newRow("program before") << "programBefore"
                                    << ""
                                    << "programBefore";
    QTest::newRow("program after") << "programAfter"
                                   << ""
                                   << "programAfter";
}

void TestEditorAdvanced::buttonsOpenTheirDialog()
{
    QFETCH(QString, button);
    QFETCH(QString, enabledBy);
    QFETCH(QString, call);
    JobFile job;
    // The report is on so the mail button is enabled.
    job.reportOpt.Use = true;
    RecordingDialogs dialogs;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    // The recording openers replace the form's own before it is shown.
    form.setDialogs(dialogs.make());
    form.show();
    if (!enabledBy.isEmpty())
        click(&form, enabledBy.toLatin1().constData());
    // The serial drive is set in every row. Only the serial row reads it.
    find<QComboBox>(&form, "serialDrive")->setCurrentIndex(6);
    click(&form, button.toLatin1().constData());

    // The click makes exactly one call, to the expected opener.
    QCOMPARE(dialogs.calls, QStringList{call});
    // The opener gets the form as parent.
    QCOMPARE(dialogs.parents.constFirst(), &form);
    // With an opener set, no "not available" notice appears.
    QVERIFY(MessageBox::shown().isEmpty());

    // What the dialog gave lands where it belongs: in the memo next to the button, in the record
    // the wizard saves, in the serial field.
    if (call == "filters:includeMemo")
        QCOMPARE(find<QPlainTextEdit>(&form, "includeMemo")->toPlainText(), QStringLiteral("*.iso"));
    if (call == "filters:excludeMemo")
        QCOMPARE(find<QPlainTextEdit>(&form, "excludeMemo")->toPlainText(), QStringLiteral("*.iso"));
    if (call == "mail")
        QCOMPARE(job.reportOpt.MailRcpt, QStringLiteral("ops@example.org"));
    if (call == "programBefore")
        QCOMPARE(job.linkBefore.Path, QStringLiteral("/bin/avant"));
    if (call == "programAfter")
        QCOMPARE(job.linkAfter.Path, QStringLiteral("/bin/apres"));
    // The serial row also closes the form, to check that the serial read is stored along with its
    // drive letter.
    if (call.startsWith("serial")) {
        QCOMPARE(find<QLineEdit>(&form, "serialValue")->text(), QStringLiteral("3735928559"));
        // The serial read is kept by the closing check and stored with the rest.
        find<QLineEdit>(&form, "serialValue")->setFocus();
        click(&form, "closeButton");
        // The serial is stored as read, and the letter comes from drive index 6.
        QCOMPARE(job.rmvbOpt.DiskSerialSerial, QStringLiteral("3735928559"));
        QCOMPARE(job.rmvbOpt.DiskSerialLetter, QChar('G'));
    }
}

void TestEditorAdvanced::serialReaderCancelledLeavesTheField()
{
    JobFile job;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    EditorDialogs dialogs;
    // The reader writes into its output and then reports cancel. The form must ignore the value
    // when the call returns false.
    dialogs.serial = [](QWidget *, const QString &, QString *serial) {
        *serial = "999";
        return false;
    };
    form.setDialogs(dialogs);
    form.show();
    click(&form, "serialCheck");
    find<QLineEdit>(&form, "serialValue")->setText("1234");
    click(&form, "serialRead");
    // The field keeps what the user typed, and the cancel raises no box.
    QCOMPARE(find<QLineEdit>(&form, "serialValue")->text(), QStringLiteral("1234"));
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestEditorAdvanced::opensOnFirstTab()
{
    JobFile job;
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    // The form has 11 tabs.
    QCOMPARE(form.tabs()->count(), 11);
    // A tab chosen before showing is dropped, because showing makes the first tab current.
    form.tabs()->setCurrentIndex(4);
    form.show();
    QCOMPARE(form.tabs()->currentIndex(), 0);
    form.hide();
    // The same holds after hiding the form and showing it again.
    form.tabs()->setCurrentIndex(7);
    form.show();
    QCOMPARE(form.tabs()->currentIndex(), 0);
}

// With SV_SCREENSHOT_DIR set, saves a picture of each tab there for a person to look at.
void TestEditorAdvanced::screenshots()
{
    const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR");
    // The test is skipped unless the variable names a folder.
    if (folder.isEmpty())
        QSKIP("SV_SCREENSHOT_DIR not set");
    // The folder is created if needed, parents included.
    QDir().mkpath(folder);
    JobFile job = richJob();
    TAdvancedOptionsForm form(job, nullptr, m_hive);
    form.show();
    // The window must be on screen before `grab` can capture what it paints.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < form.tabs()->count(); ++i) {
        form.tabs()->setCurrentIndex(i);
        // A short wait lets the newly current tab paint before it is grabbed.
        QTest::qWait(50);
        // Files are named tab01.png to tab11.png, with the tab number zero-padded to two digits.
        QVERIFY(
            form.grab().save(QStringLiteral("%1/tab%2.png").arg(folder).arg(i + 1, 2, 10, QLatin1Char('0'))));
    }
}

// Widgets need a full `QApplication`, which this macro creates, unlike the GUI-less main.
QTEST_MAIN(TestEditorAdvanced)
#include "TestEditorAdvanced.moc"
