/*
 * Tests the job editor's five wizard pages (compression, encryption, copy options, static schedule
 * and finish) as widgets under QtTest. Each test builds a page, loads a JobFile into it or drives
 * its child controls by object name, then checks what the controls show, what storeInto writes
 * back into a JobFile, and what a saved file holds when read through IniFile. Message boxes never
 * open. Instead, MessageBox records each box and takes its answers from a queue, so a test queues
 * every answer before the action that asks. init and cleanup reset that queue, the record and the
 * folder-browser hook around every test and every data row.
 */
#include "TestFiles.h"
#include "editor/EditorCall.h"
#include "editor/forms/CompressionPage.h"
#include "editor/forms/CopyOptionsPage.h"
#include "editor/forms/EncryptionPage.h"
#include "editor/forms/FinishPage.h"
#include "editor/forms/StaticSchedulePage.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "shared/Scrambler.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using sv::editor::forms::CompressionPage;
using sv::editor::forms::CopyOptionsPage;
using sv::editor::forms::EncryptionPage;
using sv::editor::forms::FinishPage;
using sv::editor::forms::StaticSchedulePage;
using sv::platform::IniFile;
using sv::shared::Defaults;
using sv::shared::JobFile;
using sv::shared::MessageBox;

namespace {

// Fixed job identifier. richRecord and the hand-written file both carry it, and the
// stored-password encode and decode calls take it as their second argument, so a test can decode a
// key that was scrambled for this job.
const QString kGuid = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
// The error text both password pages give when the password and its confirmation differ.
// compressionCheck and encryptionCheck compare the last recorded box against it.
const QString kPasswordsDiffer = QStringLiteral("Les mots de passe doivent être identiques.\nRecommencez.");

// The box shows the catalogue's "\r\n" as "\n".
QString boxText(QString text)
{
    // The text is taken by value, so the replacement works on a copy. For example, "a \r\nb"
    // becomes "a \nb".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Searches all descendants of the page by object name, since findChild is recursive by default.
// qFatal stops the whole run rather than failing one check, so a renamed control is reported at
// once instead of causing a null dereference later.
template <typename T> T *find(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Shorthands for the two control types the tests reach most often. Both abort the run like find
// when the name is absent.
QCheckBox *box(QWidget *page, const char *name)
{
    return find<QCheckBox>(page, name);
}

QLineEdit *edit(QWidget *page, const char *name)
{
    return find<QLineEdit>(page, name);
}

// A check box reacts only on its box and its text: it is clicked near its left edge.
void clickBox(QCheckBox *check)
{
    // QTest::mouseClick would otherwise aim at the widget's centre, which on a wide box can fall
    // on empty space. Six pixels in, at half height, lands on the indicator. Unlike setChecked, a
    // real click also emits clicked, so slots that react only to the user run as well.
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
}

// Every key of the five pages set to a value other than the editor's default.
JobFile richRecord()
{
    // Starts from a default-constructed JobFile, not from Defaults::Editor. Every field the pages
    // read is then set explicitly below.
    JobFile job;
    job.infos.GUID = kGuid;
    job.infos.Owner = QStringLiteral("Hélène Martin");
    job.infos.Description = QStringLiteral("Les photos de l'été");
    job.copy.Source = {QStringLiteral("/home/h/Photos")};
    job.copy.Destination = QStringLiteral("/media/cle");
    job.copy.CheckAfter = true;
    job.copy.DelAfter = true;
    job.copy.HiddenAndSystem = true;
    job.copy.OverwriteRO = true;
    job.copy.KeepAttr = true;
    job.copy.DestMustExists = true;
    job.copy.IgnoreSysShared = true;
    job.copy.UseAutoExcludeList = false;
    job.copy.RecopyIfDestModified = true;
    job.miscOpt.ShowFilesAtEnd = true;
    job.miscOpt.VsHide = true;
    job.rstOpt.Use = true;
    job.rstOpt.CopySVLoader = true;
    job.zipOpt.Use = true;
    job.zipOpt.ZFileName = QStringLiteral("Photos %SV_DATE%.zip");
    job.zipOpt.ZProtect = true;
    // ';' and '=' carry meaning in INI syntax. The round-trip tests therefore show that a stored
    // password containing them comes back whole.
    job.zipOpt.ZPwd = QStringLiteral("clé|zip;=1");
    job.zipOpt.ZRTCompress = true;
    job.zipOpt.ZTempPath = QStringLiteral("/var/tmp/travail/");
    // False, so the inPlace box loads unticked, the opposite of a new page.
    job.zipOpt.ZInPlaceProceed = false;
    job.zipOpt.ZJustStore = true;
    job.encryptOpt.Use = true;
    job.encryptOpt.Ask = false;
    job.encryptOpt.Key = QStringLiteral("secret été");
    // The digest is computed from Key so that the pair is consistent, as in a record the
    // encryption page itself would store.
    job.encryptOpt.Hash = JobFile::passwordDigest(job.encryptOpt.Key);
    job.staticSchdl.OnLaunch = true;
    job.staticSchdl.OnClose = true;
    return job;
}

// Holds one instance of each page, so a whole job can be loaded or stored in one call. The pages
// are plain members, created and destroyed with the struct.
struct Pages
{
    CompressionPage compression;
    EncryptionPage encryption;
    CopyOptionsPage copyOptions;
    StaticSchedulePage schedule;
    FinishPage finish;

    void loadFrom(const JobFile &job)
    {
        compression.loadFrom(job);
        encryption.loadFrom(job);
        copyOptions.loadFrom(job);
        schedule.loadFrom(job);
        finish.loadFrom(job);
    }
    // Each page writes only its own fields. Storing into a copy of a loaded record therefore
    // leaves the GUID, the sources and the other fields as they were.
    void storeInto(JobFile &job) const
    {
        compression.storeInto(job);
        encryption.storeInto(job);
        copyOptions.storeInto(job);
        schedule.storeInto(job);
        finish.storeInto(job);
    }
};

// The stored value of each key the pages own, as text, to compare two records key by key.
QMap<QString, QString> pageKeys(const JobFile &job)
{
    // Booleans become "1" or "0", the text the file holds, so a mismatch message reads like the
    // file.
    const auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // Infos/GUID, Copy/Source, Copy/Destination and both Method keys are not listed. Tests
    // comparing these maps therefore say nothing about them. ZEncryption is compared as a number,
    // so an unknown stored 7 shows as "7".
    return {
        {"Infos/Owner", job.infos.Owner},
        {"Infos/Description", job.infos.Description},
        {"Copy/CheckAfter", b(job.copy.CheckAfter)},
        {"Copy/DelAfter", b(job.copy.DelAfter)},
        {"Copy/HiddenAndSystem", b(job.copy.HiddenAndSystem)},
        {"Copy/OverwriteRO", b(job.copy.OverwriteRO)},
        {"Copy/KeepAttr", b(job.copy.KeepAttr)},
        {"Copy/DestMustExists", b(job.copy.DestMustExists)},
        {"Copy/IgnoreSysShared", b(job.copy.IgnoreSysShared)},
        {"Copy/UseAutoExcludeList", b(job.copy.UseAutoExcludeList)},
        {"Copy/RecopyIfDestModified", b(job.copy.RecopyIfDestModified)},
        {"MiscOpt/ShowFilesAtEnd", b(job.miscOpt.ShowFilesAtEnd)},
        {"MiscOpt/VsHide", b(job.miscOpt.VsHide)},
        {"RstOpt/Use", b(job.rstOpt.Use)},
        {"RstOpt/CopySVLoader", b(job.rstOpt.CopySVLoader)},
        {"ZipOpt/Use", b(job.zipOpt.Use)},
        {"ZipOpt/ZFileName", job.zipOpt.ZFileName},
        {"ZipOpt/ZProtect", b(job.zipOpt.ZProtect)},
        {"ZipOpt/ZPwd", job.zipOpt.ZPwd},
        {"ZipOpt/ZRTCompress", b(job.zipOpt.ZRTCompress)},
        {"ZipOpt/ZTempPath", job.zipOpt.ZTempPath},
        {"ZipOpt/ZInPlaceProceed", b(job.zipOpt.ZInPlaceProceed)},
        {"ZipOpt/ZJustStore", b(job.zipOpt.ZJustStore)},
        {"ZipOpt/ZEncryption", QString::number(job.zipOpt.ZEncryption)},
        {"EncryptOpt/Use", b(job.encryptOpt.Use)},
        {"EncryptOpt/Ask", b(job.encryptOpt.Ask)},
        {"EncryptOpt/Key", job.encryptOpt.Key},
        {"EncryptOpt/Hash", job.encryptOpt.Hash},
        {"StaticSchdl/OnLaunch", b(job.staticSchdl.OnLaunch)},
        {"StaticSchdl/OnClose", b(job.staticSchdl.OnClose)},
    };
}

} // namespace

// QTEST_MAIN runs each private slot as one test. A slot with a _data twin runs once per row added
// there, and init and cleanup wrap every one of those runs.
class TestEditorPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newPagesShowTheEditorDefaults();
    void richJobShowsInEveryControl();
    void unchangedLoadAndStoreKeepsEveryKey_data();
    void unchangedLoadAndStoreKeepsEveryKey();

    void compressionCheck_data();
    void compressionCheck();
    void protectionEnablesPasswords();
    void archiveCipherChoice_data();
    void archiveCipherChoice();
    void blankWorkingFolderIsFilled();
    void browseWorkingFolder_data();
    void browseWorkingFolder();

    void encryptionCheck_data();
    void encryptionCheck();
    void encryptionEnabling_data();
    void encryptionEnabling();
    void encryptionMethod_data();
    void encryptionMethod();
    void storedEncryptionKeyIsScrambledWithItsDigest();

    void eachCopyBoxHasItsKey_data();
    void eachCopyBoxHasItsKey();
    void compressionClearsAndDisablesThreeBoxes();
    void recopyFollowsTheMethod();
    void defaultOptions_data();
    void defaultOptions();
    void deleteAfterCopyAsks_data();
    void deleteAfterCopyAsks();
    void advancedOptionsIsRequested();
    void excludeListShowsOrSaysWhy_data();
    void excludeListShowsOrSaysWhy();

    void scheduleBoxes_data();
    void scheduleBoxes();

    void nameRefusesCharacters_data();
    void nameRefusesCharacters();
    void pastedNameLosesRefusedCharacters();
    void standaloneFollowsRestoreInformation();
    void synchronisationDisablesRestoreBoxes();
    void editedFileNameIsReadOnly_data();
    void editedFileNameIsReadOnly();
    void enterPageFillsOwnerAndVisibility_data();
    void enterPageFillsOwnerAndVisibility();
    void visibilityMapsToVsHide_data();
    void visibilityMapsToVsHide();

    void screenshots();

private:
    // One temporary folder for the lifetime of the test object, removed when it is destroyed.
    // Tests reuse fixed file names in it, such as job.sv4, so a later run overwrites an earlier
    // file.
    QTemporaryDir m_dir;
};

void TestEditorPages::init()
{
    // Checked for every test because every path comes from this folder. An invalid folder would
    // otherwise only show up later as a failed save.
    QVERIFY(m_dir.isValid());
    // Empties the answer queue, the record of shown boxes and the browse hook, so nothing from an
    // earlier test or row leaks into this one.
    MessageBox::clearNextAnswers();
    MessageBox::clearShown();
    sv::shared::setBrowseForFolderHook({});
}

void TestEditorPages::cleanup()
{
    // Every queued answer must have been taken by a box. A leftover means an expected message
    // never appeared, and the test fails here even when its own checks passed.
    QCOMPARE(MessageBox::pendingAnswers(), 0);
    MessageBox::clearNextAnswers();
    sv::shared::setBrowseForFolderHook({});
}

// ------------------------------------------------------------------------------------------------
// All pages

void TestEditorPages::newPagesShowTheEditorDefaults()
{
    // Built without loadFrom, so the controls show the state the page constructors set.
    Pages pages;
    QCOMPARE(edit(&pages.compression, "archiveName")->text(), QStringLiteral("Sauvegarde.zip"));
    QVERIFY(!box(&pages.compression, "protectArchive")->isChecked());
    QVERIFY(box(&pages.compression, "inPlace")->isChecked());
    QCOMPARE(edit(&pages.compression, "workingFolder")->text(), CompressionPage::defaultWorkingFolder());
    // Only the end of the folder is fixed. The part before it depends on the machine.
    QVERIFY(CompressionPage::defaultWorkingFolder().endsWith(QStringLiteral("/SvTemp/")));
    QVERIFY(box(&pages.finish, "restoreInfo")->isChecked());
    QVERIFY(!box(&pages.finish, "standaloneRestore")->isChecked());

    // A new job stores what a job file without these keys reads as.
    JobFile fresh(Defaults::Editor);
    const auto expected = pageKeys(fresh);
    JobFile stored(Defaults::Editor);
    pages.compression.storeInto(stored);
    pages.finish.storeInto(stored);
    pages.schedule.storeInto(stored);
    pages.encryption.storeInto(stored);
    const auto got = pageKeys(stored);
    for (const char *key :
         {"ZipOpt/ZFileName", "ZipOpt/ZProtect", "ZipOpt/ZInPlaceProceed", "ZipOpt/ZTempPath",
          "ZipOpt/ZJustStore", "ZipOpt/ZRTCompress", "RstOpt/Use", "RstOpt/CopySVLoader", "MiscOpt/VsHide",
          "StaticSchdl/OnLaunch", "StaticSchdl/OnClose", "EncryptOpt/Ask"})
        QCOMPARE(got.value(key), expected.value(key));
}

void TestEditorPages::richJobShowsInEveryControl()
{
    // The rich record goes through save and load. The test thus also covers what load returns,
    // such as the two passwords in clear text.
    const QString path = m_dir.filePath("rich.sv4");
    JobFile rich = richRecord();
    QVERIFY(rich.save(path));
    JobFile job;
    QVERIFY(job.load(path, Defaults::Editor));

    Pages pages;
    pages.loadFrom(job);
    // Loading must be silent, even though delAfter is on and ticking it by hand asks a question.
    QCOMPARE(MessageBox::shown().size(), 0);

    QCOMPARE(edit(&pages.compression, "archiveName")->text(), QStringLiteral("Photos %SV_DATE%.zip"));
    QVERIFY(box(&pages.compression, "protectArchive")->isChecked());
    QCOMPARE(edit(&pages.compression, "archivePassword")->text(), QStringLiteral("clé|zip;=1"));
    QCOMPARE(edit(&pages.compression, "archiveConfirm")->text(), QStringLiteral("clé|zip;=1"));
    // The archive password is shown masked, even when it comes from a loaded job.
    QCOMPARE(edit(&pages.compression, "archivePassword")->echoMode(), QLineEdit::Password);
    QVERIFY(!box(&pages.compression, "inPlace")->isChecked());
    QCOMPARE(edit(&pages.compression, "workingFolder")->text(), QStringLiteral("/var/tmp/travail/"));
    QVERIFY(box(&pages.compression, "justStore")->isChecked());
    QVERIFY(box(&pages.compression, "realTime")->isChecked());
    // The real-time value is loaded into its box even though the box is hidden. isVisibleTo judges
    // against the page, which works although the page was never shown.
    QVERIFY(!box(&pages.compression, "realTime")->isVisibleTo(&pages.compression));

    QCOMPARE(edit(&pages.encryption, "encryptPassword")->text(), QStringLiteral("secret été"));
    QCOMPARE(edit(&pages.encryption, "encryptConfirm")->text(), QStringLiteral("secret été"));
    QVERIFY(!box(&pages.encryption, "askPassword")->isChecked());

    for (const char *name : {"checkAfter", "delAfter", "hiddenAndSystem", "overwriteRO", "keepAttr",
                             "destMustExists", "ignoreSysShared", "recopyIfDestModified", "showFilesAtEnd"})
        QVERIFY2(box(&pages.copyOptions, name)->isChecked(), name);
    QVERIFY(!box(&pages.copyOptions, "useAutoExcludeList")->isChecked());

    QVERIFY(box(&pages.schedule, "onLaunch")->isChecked());
    QVERIFY(box(&pages.schedule, "onClose")->isChecked());

    QCOMPARE(edit(&pages.finish, "owner")->text(), QStringLiteral("Hélène Martin"));
    QCOMPARE(edit(&pages.finish, "description")->text(), QStringLiteral("Les photos de l'été"));
    QVERIFY(box(&pages.finish, "restoreInfo")->isChecked());
    QVERIFY(box(&pages.finish, "standaloneRestore")->isChecked());
    // VsHide is true in the rich record, which maps to the second entry of the visibility list.
    QCOMPARE(find<QComboBox>(&pages.finish, "visibility")->currentIndex(), 1);
}

void TestEditorPages::unchangedLoadAndStoreKeepsEveryKey_data()
{
    // "file" holds the raw bytes written before loading. "madeByEditor" decides whether the saved
    // file must match those bytes exactly.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("madeByEditor");

    const QString path = m_dir.filePath("made.sv4");
    JobFile rich = richRecord();
    QVERIFY(rich.save(path));
    // readFile returns the exact bytes save wrote, and those bytes become the expected output for
    // this row.
    QTest::newRow("rich job") << sv::test::readFile(path) << true;
    // The same record with the AES-256 cipher value, so the cipher key must survive loadFrom and
    // storeInto as well.
    rich.zipOpt.ZEncryption = sv::shared::ZipEncryptionAes256;
    const QString aesPath = m_dir.filePath("aes.sv4");
    QVERIFY(rich.save(aesPath));
    QTest::newRow("AES-256 job") << sv::test::readFile(aesPath) << true;

    // The same options as a Windows version left them: cp1252, CRLF, a password asked at copy
    // time with an earlier key still in the file, restore information off yet the standalone box
    // on, blanks in texts.
    const QString zipPwd = sv::shared::encodeStoredPassword(QStringLiteral("mot de passé"), kGuid);
    const QString key = sv::shared::encodeStoredPassword(QStringLiteral("ancienne clé"), kGuid);
    // Owner carries a trailing blank, and [Copy] holds Method, Mode, Source and Destination, which
    // no page handles. The ini comparison below still requires them to come through the save
    // unchanged.
    const QString text =
        QStringLiteral("[Infos]\r\nGUID=%1\r\nOwner=Gérard \r\nDescription=Dossiers à garder\r\n"
                       "[Copy]\r\nMethod=1\r\nMode=1\r\nSource=C:\\Données\r\nDestination=D:\\\r\n"
                       "CheckAfter=0\r\nDelAfter=0\r\nHiddenAndSystem=1\r\nOverwriteRO=0\r\n"
                       "KeepAttr=0\r\nDestMustExists=0\r\nIgnoreSysShared=1\r\n"
                       "UseAutoExcludeList=1\r\nRecopyIfDestModified=1\r\n"
                       "[RstOpt]\r\nUse=0\r\nCopySVLoader=1\r\n"
                       "[ZipOpt]\r\nUse=1\r\nZFileName=Données.zip\r\nZProtect=1\r\nZPwd=%2\r\n"
                       "ZRTCompress=0\r\nZTempPath=C:\\Temp\\SvTemp\\\r\nZInPlaceProceed=1\r\n"
                       "ZJustStore=0\r\n"
                       "[MiscOpt]\r\nShowFilesAtEnd=0\r\nVsHide=0\r\n"
                       "[EncryptOpt]\r\nUse=1\r\nAsk=1\r\nMethod=2\r\nKey=%3\r\nHash=%4\r\n"
                       "[StaticSchdl]\r\nOnLaunch=0\r\nOnClose=1\r\n")
            .arg(kGuid, zipPwd, key, JobFile::passwordDigest(QStringLiteral("ancienne clé")));
    // toCp1252 produces the bytes in that single-byte encoding. Only key-by-key equality is
    // expected for this row, not identical bytes.
    QTest::newRow("windows-made job") << sv::platform::toCp1252(text) << false;
}

// Opening a job and saving it untouched must give back the same file.
void TestEditorPages::unchangedLoadAndStoreKeepsEveryKey()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, madeByEditor);

    const QString path = m_dir.filePath("job.sv4");
    // Each row writes its bytes to the same job.sv4, overwriting the previous row's file.
    sv::test::writeFile(path, file);
    JobFile loaded;
    QVERIFY(loaded.load(path, Defaults::Editor));

    Pages pages;
    pages.loadFrom(loaded);
    // Starting from a copy keeps the fields no page owns. Every owned field is then reset, flipped
    // or cleared, so the comparison passes only if storeInto writes each one. For example, if the
    // copy page skipped CheckAfter, the message would read "Copy/CheckAfter: 0 became 1".
    JobFile stored = loaded;
    // Values the pages did not take from the record must not survive in it either.
    stored.zipOpt = sv::shared::ZipOpt{};
    // ZipOpt/Use and EncryptOpt/Use are kept from the loaded record, so the pages are not expected
    // to write them.
    stored.zipOpt.Use = loaded.zipOpt.Use;
    stored.encryptOpt = sv::shared::EncryptOpt{};
    stored.encryptOpt.Use = loaded.encryptOpt.Use;
    // With Ask on, the encryption page is expected to leave Hash as it finds it. The digest of the
    // earlier key must therefore already be present before storing.
    stored.encryptOpt.Hash = loaded.encryptOpt.Hash;
    stored.copy.CheckAfter = !loaded.copy.CheckAfter;
    stored.copy.UseAutoExcludeList = !loaded.copy.UseAutoExcludeList;
    stored.infos.Owner.clear();
    stored.rstOpt = sv::shared::RstOpt{};
    stored.staticSchdl = sv::shared::StaticSchdl{};
    stored.miscOpt.VsHide = !loaded.miscOpt.VsHide;
    pages.storeInto(stored);
    // Storing must raise no message either.
    QCOMPARE(MessageBox::shown().size(), 0);

    const auto before = pageKeys(loaded);
    const auto after = pageKeys(stored);
    // Walks the keys of the loaded record and reports each one whose stored text differs, with its
    // old and new value.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + it.value() + " became " + after.value(it.key())));

    // The saved file replaces the input at the same path.
    QVERIFY(stored.save(path));
    // Every key keeps its value (the file is written back as UTF-8, as every save does), and a
    // file this editor wrote comes back byte for byte.
    const QString original = m_dir.filePath("original.sv4");
    // The input bytes go to a second file so that IniFile can read them, since path now holds the
    // saved version.
    sv::test::writeFile(original, file);
    IniFile originalIni(original);
    IniFile savedIni(path);
    // Walks the original's sections and keys, so keys no page knows are checked too. Keys present
    // only in the saved file are not looked at.
    for (const QString &section : originalIni.sections())
        for (const QString &key : originalIni.keys(section))
            QVERIFY2(savedIni.readString(section, key) == originalIni.readString(section, key),
                     qPrintable(section + "/" + key + ": " + savedIni.readString(section, key)));
    if (madeByEditor)
        QCOMPARE(sv::test::readFile(path), file);
}

// ------------------------------------------------------------------------------------------------
// Compression

void TestEditorPages::compressionCheck_data()
{
    QTest::addColumn<bool>("protect");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message"); // empty: the page may be left
    // "cleared" means that both fields are emptied after the error is shown.
    QTest::addColumn<bool>("cleared");

    const QString blank = QStringLiteral("Vous devez entrer un mot de passe !");
    // Without protection checkLeave looks at neither field, so even a mismatch lets the page be
    // left.
    QTest::newRow("unprotected, no password") << false << ""
                                              << ""
                                              << "" << false;
    QTest::newRow("unprotected, different") << false << "a"
                                            << "b"
                                            << "" << false;
    QTest::newRow("both blank") << true << ""
                                << "" << blank << false;
    QTest::newRow("confirmation blank") << true << "abc"
                                        << "" << blank << false;
    QTest::newRow("password blank") << true << ""
                                    << "abc" << blank << false;
    // Blanks alone count as no password, so the page tests trimmed text, while the fields keep the
    // spaces as typed.
    QTest::newRow("spaces only") << true << "   "
                                 << "   " << blank << false;
    // A mismatch empties both fields, unlike a blank, which leaves them as typed.
    QTest::newRow("different") << true << "abc"
                               << "abd" << kPasswordsDiffer << true;
    // The comparison is case-sensitive.
    QTest::newRow("differ by case") << true << "Abc"
                                    << "abc" << kPasswordsDiffer << true;
    QTest::newRow("equal") << true << "abc é"
                           << "abc é"
                           << "" << false;
}

void TestEditorPages::compressionCheck()
{
    QFETCH(bool, protect);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(bool, cleared);

    CompressionPage page;
    box(&page, "protectArchive")->setChecked(protect);
    edit(&page, "archivePassword")->setText(password);
    edit(&page, "archiveConfirm")->setText(confirmation);
    // An answer is queued only when a box is expected, because cleanup fails on an answer nobody
    // took.
    if (!message.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);

    // checkLeave returns true when the page may be left, which is exactly the rows with no
    // message.
    QCOMPARE(page.checkLeave(), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(MessageBox::shown().size(), 0);
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, message);
        QCOMPARE(MessageBox::shown().last().kind, MessageBox::Kind::Error);
    }
    QCOMPARE(edit(&page, "archivePassword")->text(), cleared ? QString() : password);
    QCOMPARE(edit(&page, "archiveConfirm")->text(), cleared ? QString() : confirmation);
}

void TestEditorPages::protectionEnablesPasswords()
{
    CompressionPage page;
    // Shown so that the box has its laid-out size and clickBox hits the indicator.
    page.show();
    QCheckBox *protect = box(&page, "protectArchive");
    QVERIFY(!edit(&page, "archivePassword")->isEnabled());
    QVERIFY(!edit(&page, "archiveConfirm")->isEnabled());
    clickBox(protect);
    QVERIFY(protect->isChecked());
    QVERIFY(edit(&page, "archivePassword")->isEnabled());
    QVERIFY(edit(&page, "archiveConfirm")->isEnabled());
    QVERIFY(page.isProtected());

    // A loaded job with protection shows its fields usable at once.
    JobFile job = richRecord();
    CompressionPage loaded;
    loaded.loadFrom(job);
    QVERIFY(edit(&loaded, "archivePassword")->isEnabled());
    job.zipOpt.ZProtect = false;
    loaded.loadFrom(job);
    QVERIFY(!edit(&loaded, "archivePassword")->isEnabled());
}

// The archive's cipher: AES-256 for a new job, the job's own value when it is edited, offered
// only while the archive is protected.
void TestEditorPages::archiveCipherChoice_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("protect");
    QTest::addColumn<int>("choose"); // the list entry the user picks, -1: none
    QTest::addColumn<int>("shown");
    // "stored" is the ZEncryption value in the record, "shown" is the list index after loading,
    // and "written" is the value storeInto produces.
    QTest::addColumn<int>("written");
    QTest::newRow("traditional job kept") << 0 << true << -1 << 0 << 0;
    QTest::newRow("AES-256 job kept") << 1 << true << -1 << 1 << 1;
    QTest::newRow("traditional job switched") << 0 << true << 1 << 0 << 1;
    QTest::newRow("AES-256 job switched back") << 1 << true << 0 << 1 << 0;
    // The unknown value 7 displays as the AES-256 entry, index 1, and is written back as 7 because
    // no entry was picked.
    QTest::newRow("later version's value kept") << 7 << true << -1 << 1 << 7;
    // Without protection the list is disabled and shows the first entry.
    QTest::newRow("unprotected job") << 0 << false << -1 << 0 << 0;
}

void TestEditorPages::archiveCipherChoice()
{
    QFETCH(int, stored);
    QFETCH(bool, protect);
    QFETCH(int, choose);
    QFETCH(int, shown);
    QFETCH(int, written);

    JobFile job(Defaults::Editor);
    job.zipOpt.ZEncryption = stored;
    job.zipOpt.Use = true;
    job.zipOpt.ZProtect = protect;
    // The password is set only with protection, matching a record the page would store.
    job.zipOpt.ZPwd = protect ? QStringLiteral("secret") : QString();
    CompressionPage page;
    page.loadFrom(job);
    page.show();
    auto *cipher = find<QComboBox>(&page, "archiveCipher");
    QCOMPARE(cipher->currentIndex(), shown);
    QCOMPARE(cipher->itemText(0), QStringLiteral("Standard ZIP (compatible)"));
    QCOMPARE(cipher->itemText(1), QStringLiteral("AES-256 (recommandé)"));
    QCOMPARE(cipher->isEnabled(), protect);
    // setCurrentIndex emits currentIndexChanged just as a user's pick does.
    if (choose >= 0)
        cipher->setCurrentIndex(choose);
    JobFile out = job;
    page.storeInto(out);
    QCOMPARE(out.zipOpt.ZEncryption, written);

    // Turning protection on or off enables the choice with the password fields.
    clickBox(box(&page, "protectArchive"));
    QCOMPARE(cipher->isEnabled(), !protect);
}

void TestEditorPages::blankWorkingFolderIsFilled()
{
    // A record that holds no working folder shows the one the engine will use.
    JobFile job = richRecord();
    // A value of blanks alone counts as no working folder.
    job.zipOpt.ZTempPath = QStringLiteral("  ");
    CompressionPage page;
    page.show();
    page.loadFrom(job);
    QLineEdit *folder = edit(&page, "workingFolder");
    QCOMPARE(folder->text(), CompressionPage::defaultWorkingFolder());

    // Emptied by the user: filled again when the field is left, and never stored blank.
    folder->setFocus();
    folder->selectAll();
    QTest::keyClick(folder, Qt::Key_Delete);
    QCOMPARE(folder->text(), QString());
    QCOMPARE(page.workingFolder(), CompressionPage::defaultWorkingFolder());
    JobFile stored;
    page.storeInto(stored);
    QCOMPARE(stored.zipOpt.ZTempPath, CompressionPage::defaultWorkingFolder());
    // Return ends editing, which makes QLineEdit emit editingFinished, and that is when the field
    // is refilled.
    QTest::keyClick(folder, Qt::Key_Return);
    QCOMPARE(folder->text(), CompressionPage::defaultWorkingFolder());
}

void TestEditorPages::browseWorkingFolder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    // A chosen folder gains one trailing separator, and one that already ends with it gains no
    // second one.
    QTest::newRow("folder") << "/srv/zip"
                            << "/srv/zip/";
    QTest::newRow("folder with separator") << "/srv/zip/"
                                           << "/srv/zip/";
    // An empty answer means the dialog was cancelled, and the field keeps the loaded folder.
    QTest::newRow("cancelled") << ""
                               << "/var/tmp/travail/";
}

void TestEditorPages::browseWorkingFolder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, shown);

    CompressionPage page;
    page.loadFrom(richRecord());
    QString title, start;
    // The hook captures title and start by reference and returns the row's answer in place of a
    // real dialog.
    sv::shared::setBrowseForFolderHook([&](const QString &t, const QString &s) {
        title = t;
        start = s;
        return chosen;
    });
    QTest::mouseClick(find<QPushButton>(&page, "browseWorkingFolder"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Sélectionnez un dossier temporaire"));
    // The dialog opens at the folder currently in the field.
    QCOMPARE(start, QStringLiteral("/var/tmp/travail/"));
    QCOMPARE(edit(&page, "workingFolder")->text(), shown);
}

// ------------------------------------------------------------------------------------------------
// Encryption

void TestEditorPages::encryptionCheck_data()
{
    // With Ask on, checkLeave skips both fields, as the first two rows show.
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("cleared");

    // This page's blank-password text differs from the compression page's.
    const QString blank = QStringLiteral("Les mots de passe ne peuvent être vides !");
    QTest::newRow("asked at copy time") << true << ""
                                        << ""
                                        << "" << false;
    QTest::newRow("asked, fields differ") << true << "a"
                                          << "b"
                                          << "" << false;
    QTest::newRow("both blank") << false << ""
                                << "" << blank << false;
    QTest::newRow("confirmation blank") << false << "abc"
                                        << "" << blank << false;
    QTest::newRow("password blank") << false << ""
                                    << "abc" << blank << false;
    QTest::newRow("different") << false << "abc"
                               << "abcd" << kPasswordsDiffer << true;
    QTest::newRow("equal") << false << "clé"
                           << "clé"
                           << "" << false;
}

void TestEditorPages::encryptionCheck()
{
    QFETCH(bool, ask);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(bool, cleared);

    EncryptionPage page;
    // Encryption is turned on first, since the ask box and the fields are enabled only then (see
    // encryptionEnabling).
    page.setEncryptionOn(true);
    box(&page, "askPassword")->setChecked(ask);
    edit(&page, "encryptPassword")->setText(password);
    edit(&page, "encryptConfirm")->setText(confirmation);
    if (!message.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);

    QCOMPARE(page.checkLeave(), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(MessageBox::shown().size(), 0);
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().last().text, message);
        QCOMPARE(MessageBox::shown().last().kind, MessageBox::Kind::Error);
    }
    QCOMPARE(edit(&page, "encryptPassword")->text(), cleared ? QString() : password);
    QCOMPARE(edit(&page, "encryptConfirm")->text(), cleared ? QString() : confirmation);
}

// The method list: a job keeps the method it has until the user picks another; picking another
// for a job that already encrypts makes the page say that its next run encrypts everything again.
void TestEditorPages::encryptionMethod_data()
{
    QTest::addColumn<bool>("encrypting"); // the loaded job already encrypts
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("chosen"); // index picked afterwards, -1: none
    QTest::addColumn<int>("stored");
    // "loaded" and "stored" are method values. The rows show list index 0 mapping to 2 and index 1
    // to 3. "note" is whether methodChangeNote is visible.
    QTest::addColumn<bool>("note");
    QTest::newRow("original kept") << true << 2 << -1 << 2 << false;
    QTest::newRow("strong kept") << true << 3 << -1 << 3 << false;
    QTest::newRow("original changed to strong") << true << 2 << 1 << 3 << true;
    QTest::newRow("strong changed to original") << true << 3 << 0 << 2 << true;
    // The list is moved away and back to the loaded method, so no note is expected because the
    // method ends unchanged.
    QTest::newRow("changed back") << true << 2 << 0 << 2 << false;
    // A job that did not encrypt yet has nothing to encrypt again, so no note appears although the
    // method changes.
    QTest::newRow("job that did not encrypt") << false << 2 << 1 << 3 << false;
}

void TestEditorPages::encryptionMethod()
{
    QFETCH(bool, encrypting);
    QFETCH(int, loaded);
    QFETCH(int, chosen);
    QFETCH(int, stored);
    QFETCH(bool, note);

    JobFile job = richRecord();
    job.encryptOpt.Use = encrypting;
    job.encryptOpt.Method = loaded;
    EncryptionPage page;
    page.show();
    page.setEncryptionOn(true);
    page.loadFrom(job);
    auto *method = find<QComboBox>(&page, "encryptMethod");
    QVERIFY(method->isEnabled());
    QCOMPARE(method->currentData().toInt(), loaded);
    QCOMPARE(method->itemText(0), QStringLiteral("Compatible Sarvio 4"));
    QCOMPARE(method->itemText(1), QStringLiteral("Renforcée (recommandée)"));
    if (chosen >= 0) {
        // Picking the other entry first makes setCurrentIndex(chosen) always a real change that
        // emits currentIndexChanged, even when chosen is the loaded entry.
        method->setCurrentIndex(chosen == 0 ? 1 : 0);
        method->setCurrentIndex(chosen);
    }
    // isVisible is true only for a shown page, which is why the page is shown before loading.
    QCOMPARE(find<QLabel>(&page, "methodChangeNote")->isVisible(), note);
    page.storeInto(job);
    QCOMPARE(job.encryptOpt.Method, stored);
    // Turning encryption off disables the method list, whatever was picked.
    page.setEncryptionOn(false);
    QVERIFY(!method->isEnabled());
}

void TestEditorPages::encryptionEnabling_data()
{
    QTest::addColumn<bool>("encryption");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<bool>("askEnabled");
    QTest::addColumn<bool>("fieldsEnabled");
    // Asking at copy time disables the password fields only while encryption is on. With it off
    // everything is disabled.
    QTest::newRow("off") << false << false << false << false;
    QTest::newRow("off, asked") << false << true << false << false;
    QTest::newRow("on") << true << false << true << true;
    QTest::newRow("on, asked") << true << true << true << false;
}

void TestEditorPages::encryptionEnabling()
{
    QFETCH(bool, encryption);
    QFETCH(bool, ask);
    QFETCH(bool, askEnabled);
    QFETCH(bool, fieldsEnabled);

    EncryptionPage page;
    page.show();
    // Each setting is first set to its opposite and then to the target, so a handler that reacts
    // only to a change runs at least once.
    page.setEncryptionOn(!encryption);
    page.setEncryptionOn(encryption);
    QCheckBox *askBox = box(&page, "askPassword");
    askBox->setChecked(!ask);
    askBox->setChecked(ask);
    QCOMPARE(askBox->isEnabled(), askEnabled);
    QCOMPARE(edit(&page, "encryptPassword")->isEnabled(), fieldsEnabled);
    QCOMPARE(edit(&page, "encryptConfirm")->isEnabled(), fieldsEnabled);
}

void TestEditorPages::storedEncryptionKeyIsScrambledWithItsDigest()
{
    EncryptionPage page;
    page.setEncryptionOn(true);
    JobFile job = richRecord();
    page.loadFrom(job);
    // The new password replaces the one loaded from the rich record, and both fields must agree
    // for checkLeave.
    edit(&page, "encryptPassword")->setText(QStringLiteral("nouveau mot"));
    edit(&page, "encryptConfirm")->setText(QStringLiteral("nouveau mot"));
    QVERIFY(page.checkLeave());
    page.storeInto(job);
    QCOMPARE(job.encryptOpt.Key, QStringLiteral("nouveau mot"));
    QCOMPARE(job.encryptOpt.Hash, JobFile::passwordDigest(QStringLiteral("nouveau mot")));

    const QString path = m_dir.filePath("crypt.sv4");
    QVERIFY(job.save(path));
    IniFile ini(path);
    // The file holds the key scrambled, never the clear word. Decoding it with the job's GUID
    // gives the password back.
    const QString stored = ini.readString("EncryptOpt", "Key");
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(QStringLiteral("nouveau")));
    QCOMPARE(sv::shared::decodeStoredPassword(stored, kGuid), QStringLiteral("nouveau mot"));
    // The stored digest is the upper-case hex MD5 of the password's bytes. With an all-ASCII
    // password the text encoding makes no difference.
    QCOMPARE(ini.readString("EncryptOpt", "Hash"),
             QString::fromLatin1(
                 QCryptographicHash::hash("nouveau mot", QCryptographicHash::Md5).toHex().toUpper()));

    // Asked at copy time: the page keeps no digest of its own and the file gets no key.
    box(&page, "askPassword")->setChecked(true);
    JobFile asked = richRecord();
    asked.encryptOpt.Key.clear();
    asked.encryptOpt.Hash.clear();
    page.storeInto(asked);
    QVERIFY(asked.encryptOpt.Ask);
    QCOMPARE(asked.encryptOpt.Hash, QString());
    const QString askedPath = m_dir.filePath("asked.sv4");
    QVERIFY(asked.save(askedPath));
    // valueExists tests that the Key line is absent from the file, not merely empty.
    QVERIFY(!IniFile(askedPath).valueExists("EncryptOpt", "Key"));
}

// ------------------------------------------------------------------------------------------------
// Copy options

void TestEditorPages::eachCopyBoxHasItsKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    // "key" is the file key, "name" is the check box's object name and "label" is its visible
    // text.
    QTest::addColumn<QString>("label");
    QTest::newRow("CheckAfter") << "Copy/CheckAfter"
                                << "checkAfter"
                                << "Vérifier les fichiers après copie";
    QTest::newRow("DelAfter") << "Copy/DelAfter"
                              << "delAfter"
                              << "Supprimer les fichiers copiés avec succès";
    QTest::newRow("HiddenAndSystem") << "Copy/HiddenAndSystem"
                                     << "hiddenAndSystem"
                                     << "Copier les fichiers cachés et système";
    QTest::newRow("OverwriteRO") << "Copy/OverwriteRO"
                                 << "overwriteRO"
                                 << "Ecraser les fichiers avec l'attribut lecture seule";
    QTest::newRow("KeepAttr") << "Copy/KeepAttr"
                              << "keepAttr"
                              << "Conserver les attributs des fichiers";
    QTest::newRow("DestMustExists") << "Copy/DestMustExists"
                                    << "destMustExists"
                                    << "Ne copier les fichiers que si la destination existe déjà";
    QTest::newRow("IgnoreSysShared")
        << "Copy/IgnoreSysShared"
        << "ignoreSysShared"
        << "Passer les erreurs de copies dues aux fichiers système Windows partagés";
    QTest::newRow("UseAutoExcludeList") << "Copy/UseAutoExcludeList"
                                        << "useAutoExcludeList"
                                        << "Exclure automatiquement les fichiers systèmes spéciaux";
    QTest::newRow("RecopyIfDestModified") << "Copy/RecopyIfDestModified"
                                          << "recopyIfDestModified"
                                          << "Copier également si le fichier de sauvegarde est modifié";
    QTest::newRow("ShowFilesAtEnd") << "MiscOpt/ShowFilesAtEnd"
                                    << "showFilesAtEnd"
                                    << "Afficher les fichiers lorsque la copie est terminée";
}

// One key set in the file ticks its box and only it; that box alone stores the key.
void TestEditorPages::eachCopyBoxHasItsKey()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, label);

    // The ten keys the copy-options page owns, in the order they are written to the file.
    const QStringList keys = {"Copy/CheckAfter",       "Copy/DelAfter",           "Copy/HiddenAndSystem",
                              "Copy/OverwriteRO",      "Copy/KeepAttr",           "Copy/DestMustExists",
                              "Copy/IgnoreSysShared",  "Copy/UseAutoExcludeList", "Copy/RecopyIfDestModified",
                              "MiscOpt/ShowFilesAtEnd"};
    // The GUID plus all ten keys, with only the row's key set to 1.
    sv::test::Keys fileKeys = {{"Infos/GUID", kGuid}};
    for (const QString &k : keys)
        fileKeys << qMakePair(k, QString(k == key ? "1" : "0"));
    const QString path = m_dir.filePath("one.sv4");
    sv::test::writeJob(path, fileKeys);
    JobFile job;
    QVERIFY(job.load(path, Defaults::Editor));

    CopyOptionsPage page;
    page.loadFrom(job);
    QCOMPARE(MessageBox::shown().size(), 0);
    const auto boxes = page.findChildren<QCheckBox *>();
    // The page must have exactly ten check boxes. A new box fails here until its key is added to
    // the list.
    QCOMPARE(boxes.size(), keys.size());
    for (QCheckBox *check : boxes)
        QVERIFY2(check->isChecked() == (check->objectName() == name), qPrintable(check->objectName()));
    QCOMPARE(box(&page, qPrintable(name))->text(), label);

    // Stored into a record where every key is the opposite, then saved: only this key is 1.
    for (QCheckBox *check : boxes)
        check->setChecked(!check->isChecked());
    JobFile opposite;
    page.storeInto(opposite);
    for (QCheckBox *check : boxes)
        check->setChecked(!check->isChecked());
    page.storeInto(opposite);
    // The record was default-constructed, so the GUID is set before saving.
    opposite.infos.GUID = kGuid;
    const QString out = m_dir.filePath("out.sv4");
    QVERIFY(opposite.save(out));
    IniFile ini(out);
    for (const QString &k : keys)
        QVERIFY2(ini.readString(k.section('/', 0, 0), k.section('/', 1)) == (k == key ? "1" : "0"),
                 qPrintable(k));
}

void TestEditorPages::compressionClearsAndDisablesThreeBoxes()
{
    CopyOptionsPage page;
    page.show();
    const auto boxes = page.findChildren<QCheckBox *>();
    for (QCheckBox *check : boxes)
        check->setChecked(true);
    // Compression clears and disables only the three boxes named below. Every other box stays
    // ticked and enabled.
    page.setCompression(true);
    const QStringList archiveCannot = {"checkAfter", "keepAttr", "overwriteRO"};
    for (QCheckBox *check : boxes) {
        const bool touched = archiveCannot.contains(check->objectName());
        QVERIFY2(check->isChecked() == !touched, qPrintable(check->objectName()));
        QVERIFY2(check->isEnabled() == !touched, qPrintable(check->objectName()));
    }
    JobFile job = richRecord();
    page.storeInto(job);
    QVERIFY(!job.copy.CheckAfter && !job.copy.KeepAttr && !job.copy.OverwriteRO);

    // Compression off again: the boxes come back usable, still cleared.
    page.setCompression(false);
    for (const QString &name : archiveCannot) {
        QVERIFY(box(&page, qPrintable(name))->isEnabled());
        QVERIFY(!box(&page, qPrintable(name))->isChecked());
    }
}

void TestEditorPages::recopyFollowsTheMethod()
{
    CopyOptionsPage page;
    page.show();
    QCheckBox *recopy = box(&page, "recopyIfDestModified");
    QVERIFY(recopy->isEnabled());
    recopy->setChecked(true);
    // Forbidding recopy clears the box as well as disabling it. Allowing it again re-enables the
    // box but leaves it clear.
    page.setRecopyAllowed(false);
    QVERIFY(!recopy->isEnabled());
    QVERIFY(!recopy->isChecked());
    page.setRecopyAllowed(true);
    QVERIFY(recopy->isEnabled());
    QVERIFY(!recopy->isChecked());
    // After being re-enabled the box responds to a real click.
    clickBox(recopy);
    QVERIFY(recopy->isChecked());
}

void TestEditorPages::defaultOptions_data()
{
    QTest::addColumn<bool>("compression");
    QTest::addColumn<bool>("recopyAllowed");
    QTest::addColumn<bool>("startTicked");
    // Each row starts every box ticked or unticked, then applies compression and the recopy
    // permission before clicking "defaultOptions".
    QTest::newRow("plain, from all ticked") << false << true << true;
    QTest::newRow("plain, from none ticked") << false << true << false;
    QTest::newRow("compressed") << true << true << true;
    QTest::newRow("no recopy") << false << false << false;
}

void TestEditorPages::defaultOptions()
{
    QFETCH(bool, compression);
    QFETCH(bool, recopyAllowed);
    QFETCH(bool, startTicked);

    CopyOptionsPage page;
    page.show();
    for (QCheckBox *check : page.findChildren<QCheckBox *>())
        check->setChecked(startTicked);
    page.setCompression(compression);
    page.setRecopyAllowed(recopyAllowed);
    QTest::mouseClick(find<QPushButton>(&page, "defaultOptions"), Qt::LeftButton);
    // Applying the defaults asks nothing, even though it unticks delAfter.
    QCOMPARE(MessageBox::shown().size(), 0);

    JobFile job;
    page.storeInto(job);
    // With compression, the three boxes it forbids stay off. Otherwise the defaults tick them.
    QCOMPARE(job.copy.CheckAfter, !compression);
    QCOMPARE(job.copy.DelAfter, false);
    QCOMPARE(job.copy.HiddenAndSystem, true);
    QCOMPARE(job.copy.OverwriteRO, !compression);
    QCOMPARE(job.copy.KeepAttr, !compression);
    QCOMPARE(job.miscOpt.ShowFilesAtEnd, false);
    QCOMPARE(job.copy.DestMustExists, false);
    QCOMPARE(job.copy.IgnoreSysShared, true);
    QCOMPARE(job.copy.RecopyIfDestModified, false);
    // Not one of the default options: left as it was.
    QCOMPARE(job.copy.UseAutoExcludeList, startTicked);
}

void TestEditorPages::deleteAfterCopyAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ticked");
    // The answer is stored as a plain int and cast back to QMessageBox::StandardButton where it is
    // used.
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestEditorPages::deleteAfterCopyAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, ticked);

    CopyOptionsPage page;
    page.show();
    QCheckBox *delAfter = box(&page, "delAfter");
    // The answer is queued before the click, because the question is asked while the click is
    // handled. No leaves the box unticked.
    MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
    clickBox(delAfter);
    QCOMPARE(delAfter->isChecked(), ticked);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().last().kind, MessageBox::Kind::Warning);
    QCOMPARE(MessageBox::shown().last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(MessageBox::shown().last().text,
             boxText(QStringLiteral("Attention : si vous activez cette option les fichiers source seront \r\n"
                                    "définitivement effacés après copie.\r\nContinuer ?")));

    // Unticking asks nothing; neither does a job being loaded with the option on.
    MessageBox::clearShown();
    if (delAfter->isChecked())
        clickBox(delAfter);
    QVERIFY(!delAfter->isChecked());
    JobFile job = richRecord();
    page.loadFrom(job);
    QVERIFY(delAfter->isChecked());
    QCOMPARE(MessageBox::shown().size(), 0);
}

void TestEditorPages::advancedOptionsIsRequested()
{
    CopyOptionsPage page;
    page.show();
    // QSignalSpy counts emissions of advancedOptionsRequested. Exactly one is expected per click.
    QSignalSpy spy(&page, &CopyOptionsPage::advancedOptionsRequested);
    QPushButton *advanced = find<QPushButton>(&page, "advancedOptions");
    QCOMPARE(advanced->text(), QStringLiteral("Paramètres avancés"));
    QCOMPARE(find<QPushButton>(&page, "defaultOptions")->text(), QStringLiteral("Options par défaut"));
    QTest::mouseClick(advanced, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
}

void TestEditorPages::excludeListShowsOrSaysWhy_data()
{
    QTest::addColumn<bool>("works");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    QTest::newRow("shown") << true << ""
                           << "";
    QTest::newRow("engine unreachable") << false << "Le moteur Sarvio ne répond pas."
                                        << "Le moteur Sarvio ne répond pas.";
    QTest::newRow("no reason given") << false << ""
                                     << "La liste d'exclusion automatique ne peut être affichée.";
}

void TestEditorPages::excludeListShowsOrSaysWhy()
{
    QFETCH(bool, works);
    QFETCH(QString, reason);
    QFETCH(QString, message);

    CopyOptionsPage page;
    page.show();
    // Waits until the window is on screen before the link is used.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    int calls = 0;
    // The shower receives a pointer for a reason. Returning false with no reason makes the page
    // use its own generic text, as the last row shows.
    page.setExcludeListShower([&](QString *error) {
        ++calls;
        if (!works && error)
            *error = reason;
        return works;
    });
    if (!works)
        MessageBox::setNextAnswer(QMessageBox::Ok);
    QLabel *link = find<QLabel>(&page, "excludeListLink");
    QCOMPARE(link->text().contains(QStringLiteral(">(Liste)<")), true);
    // linkActivated is emitted directly with the target "list" instead of clicking the rich text.
    Q_EMIT link->linkActivated(QStringLiteral("list"));
    QCOMPARE(calls, 1);
    // A working shower shows nothing, and a failing one leads to one error box.
    QCOMPARE(MessageBox::shown().size(), works ? 0 : 1);
    if (!works) {
        QCOMPARE(MessageBox::shown().last().text, message);
        QCOMPARE(MessageBox::shown().last().kind, MessageBox::Kind::Error);
    }
}

// ------------------------------------------------------------------------------------------------
// Static schedules

void TestEditorPages::scheduleBoxes_data()
{
    QTest::addColumn<bool>("onLaunch");
    QTest::addColumn<bool>("onClose");
    QTest::newRow("none") << false << false;
    QTest::newRow("launch") << true << false;
    QTest::newRow("close") << false << true;
    QTest::newRow("both") << true << true;
}

void TestEditorPages::scheduleBoxes()
{
    QFETCH(bool, onLaunch);
    QFETCH(bool, onClose);

    StaticSchedulePage page;
    const auto *explanation = find<QLabel>(&page, "scheduleExplanation");
    // Rich text, so that <br> in the explanation is a line break.
    QCOMPARE(explanation->textFormat(), Qt::RichText);
    QCOMPARE(
        explanation->text(),
        QStringLiteral("Vous pouvez planifier de manière \"statique\" l'exécution de cette copie. Ansi, vous "
                       "pouvez l'exécuter au démarrage ou à la fermeture d'Sarvio, ce qui correspond au "
                       "démarrage ou à l'arrêt de Windows.<br>Remarque : pour créer des planifications "
                       "dynamiques avancées, utilisez le planificateur Sarvio."));
    QCOMPARE(box(&page, "onLaunch")->text(), QStringLiteral("Exécuter à l'ouverture"));
    QCOMPARE(box(&page, "onClose")->text(), QStringLiteral("Exécuter à la fermeture"));

    // The record goes through save and load so the boxes show what the file reader returns.
    JobFile job = richRecord();
    job.staticSchdl.OnLaunch = onLaunch;
    job.staticSchdl.OnClose = onClose;
    const QString path = m_dir.filePath("schedule.sv4");
    QVERIFY(job.save(path));
    JobFile loaded;
    QVERIFY(loaded.load(path, Defaults::Editor));
    page.loadFrom(loaded);
    QCOMPARE(box(&page, "onLaunch")->isChecked(), onLaunch);
    QCOMPARE(box(&page, "onClose")->isChecked(), onClose);

    // Stored the other way round, the file's two bits follow.
    box(&page, "onLaunch")->setChecked(!onLaunch);
    box(&page, "onClose")->setChecked(!onClose);
    page.storeInto(loaded);
    QVERIFY(loaded.save(path));
    // readStaticSchedule gives a bit mask, 1 for launch and 2 for close. For example, the "none"
    // row is stored with both ticked, giving 1 | 2 = 3.
    QCOMPARE(JobFile::readStaticSchedule(path), (onLaunch ? 0 : 1) | (onClose ? 0 : 2));
}

// ------------------------------------------------------------------------------------------------
// Last page

void TestEditorPages::nameRefusesCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("hint");
    // Each of the nine refused characters is typed between "ab" and "cd". Only "abcd" remains and
    // the hint is shown. The row is named after the character.
    for (const char *c : {"\"", "*", "/", ":", "<", ">", "?", "\\", "|"})
        QTest::newRow(c) << QStringLiteral("ab%1cd").arg(QLatin1String(c)) << "abcd" << true;
    // Punctuation outside the refused set passes unchanged and shows no hint.
    QTest::newRow("allowed punctuation") << "Mes-docs (2) v2.0_x'&%"
                                         << "Mes-docs (2) v2.0_x'&%" << false;
}

void TestEditorPages::nameRefusesCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, hint);

    FinishPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Hides any tooltip left by an earlier row, so isVisible reflects this row's typing alone.
    QToolTip::hideText();
    QLineEdit *name = page.nameEdit();
    QCOMPARE(name, edit(&page, "jobName"));
    name->setFocus();
    QTest::keyClicks(name, typed);
    QCOMPARE(name->text(), kept);
    QCOMPARE(page.jobName(), kept);
    // The hint appears as a tooltip only when a character was dropped.
    QCOMPARE(QToolTip::isVisible(), hint);
    if (hint)
        QCOMPARE(QToolTip::text(), FinishPage::nameHint());
    // The field's own tooltip is the same hint whether or not anything was dropped.
    QCOMPARE(name->toolTip(), FinishPage::nameHint());
    QCOMPARE(FinishPage::nameHint(),
             QStringLiteral(
                 "Entrez ici le nom de la copie. Comme ceci sera aussi le nom du fichier, il ne doit pas "
                 "contenir de caractères spéciaux tels que /, \\, :, *, ?, '\"', <, >, |"));
    QToolTip::hideText();
}

void TestEditorPages::pastedNameLosesRefusedCharacters()
{
    FinishPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QLineEdit *name = page.nameEdit();
    name->setFocus();
    QTest::keyClicks(name, "Copie");
    QApplication::clipboard()->setText(QStringLiteral(" du 12/03: *tout*"));
    // Reading the text back detects platforms where the clipboard does not hold it, and the test
    // is skipped there.
    if (QApplication::clipboard()->text() != QStringLiteral(" du 12/03: *tout*"))
        QSKIP("no clipboard on this platform");
    QTest::keySequence(name, QKeySequence::Paste);
    // " du 12/03: *tout*" loses '/', ':' and both '*'. Appended to "Copie", it gives "Copie du
    // 1203 tout".
    QCOMPARE(name->text(), QStringLiteral("Copie du 1203 tout"));
    // The cursor ends after the pasted text, and the hint appears for a paste just as for typing.
    QCOMPARE(name->cursorPosition(), name->text().size());
    QVERIFY(QToolTip::isVisible());
    QToolTip::hideText();
}

void TestEditorPages::standaloneFollowsRestoreInformation()
{
    FinishPage page;
    page.show();
    QCheckBox *restore = box(&page, "restoreInfo");
    QCheckBox *standalone = box(&page, "standaloneRestore");
    // On a new page restore information is ticked, so the standalone box starts usable.
    QVERIFY(restore->isChecked());
    QVERIFY(standalone->isEnabled());
    clickBox(standalone);
    QVERIFY(standalone->isChecked());

    // Unticking restore information clears and disables the standalone box. Ticking it again
    // re-enables the box but leaves it clear.
    clickBox(restore);
    QVERIFY(!restore->isChecked());
    QVERIFY(!standalone->isEnabled());
    QVERIFY(!standalone->isChecked());
    clickBox(restore);
    QVERIFY(standalone->isEnabled());
    QVERIFY(!standalone->isChecked());

    // Loading shows the file as it is, even a standalone restore left on without restore
    // information; the box is only greyed.
    JobFile job = richRecord();
    job.rstOpt.Use = false;
    job.rstOpt.CopySVLoader = true;
    page.loadFrom(job);
    QVERIFY(!restore->isChecked());
    QVERIFY(standalone->isChecked());
    QVERIFY(!standalone->isEnabled());
    JobFile stored;
    page.storeInto(stored);
    QVERIFY(!stored.rstOpt.Use);
    QVERIFY(stored.rstOpt.CopySVLoader);
}

void TestEditorPages::synchronisationDisablesRestoreBoxes()
{
    FinishPage page;
    page.show();
    page.loadFrom(richRecord());
    // Synchronisation disables both restore boxes without changing their ticks.
    page.setSynchronisation(true);
    QVERIFY(!box(&page, "restoreInfo")->isEnabled());
    QVERIFY(!box(&page, "standaloneRestore")->isEnabled());
    JobFile stored;
    page.storeInto(stored);
    // Checked but not offered: no restore information for a synchronisation.
    QVERIFY(box(&page, "restoreInfo")->isChecked());
    QVERIFY(!stored.rstOpt.Use);

    // Back from synchronisation, the still-ticked box is stored as Use again.
    page.setSynchronisation(false);
    QVERIFY(box(&page, "restoreInfo")->isEnabled());
    QVERIFY(box(&page, "standaloneRestore")->isEnabled());
    page.storeInto(stored);
    QVERIFY(stored.rstOpt.Use);
}

void TestEditorPages::editedFileNameIsReadOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    // The name shown is the file name without a final .sv4, matched case-insensitively. Dots
    // inside the name stay, and dots in folder names are ignored.
    QTest::newRow("plain") << "/home/h/.local/share/Sarvio/Copies/Photos.sv4"
                           << "Photos";
    QTest::newRow("upper-case extension") << "/srv/jobs/Nuit.SV4"
                                          << "Nuit";
    QTest::newRow("dots in the name") << "/srv/jobs/v2.1 complet.sv4"
                                      << "v2.1 complet";
    QTest::newRow("no extension") << "/srv/jobs/Sans"
                                  << "Sans";
    QTest::newRow("dot in a folder") << "/srv/jobs.old/Sans"
                                     << "Sans";
    // A character of this kind is kept as is in the shown name.
    QTest::newRow("odd byte") << QString("/srv/a") + QChar(0xDCE9) + ".sv4" << QString("a") + QChar(0xDCE9);
}

void TestEditorPages::editedFileNameIsReadOnly()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);

    FinishPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setEditedFile(path);
    QLineEdit *name = page.nameEdit();
    QCOMPARE(name->text(), shown);
    QVERIFY(name->isReadOnly());
    // The read-only field is drawn with a different base colour from the page.
    QVERIFY(name->palette().color(QPalette::Base) != page.palette().color(QPalette::Base));
    name->setFocus();
    // Typing into a read-only field changes nothing, so jobName still returns the file's name.
    QTest::keyClicks(name, "xyz");
    QCOMPARE(page.jobName(), shown);
    // The owner is never taken from the login when the job has a name.
    page.enterPage();
    QCOMPARE(edit(&page, "owner")->text(), QString());
}

void TestEditorPages::enterPageFillsOwnerAndVisibility_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("visibility"); // -1: never set
    QTest::addColumn<QString>("ownerAfter");
    QTest::addColumn<int>("visibilityAfter");

    // The login is read once while building the rows. The test itself checks that it is not empty.
    const QString login = sv::editor::currentUserName();
    // A new job gets the login as owner and the first visibility entry when none was chosen.
    QTest::newRow("new job") << ""
                             << "" << -1 << login << 0;
    // A name and owner of blanks count as empty, so the login is filled in, while a chosen
    // visibility stays.
    QTest::newRow("blank name and owner") << "  "
                                          << " " << 1 << login << 1;
    // A named job keeps its empty owner, and its chosen visibility stays.
    QTest::newRow("named job") << "Photos"
                               << "" << 0 << "" << 0;
    QTest::newRow("default owner kept") << ""
                                        << "Service informatique" << -1 << "Service informatique" << 0;
}

void TestEditorPages::enterPageFillsOwnerAndVisibility()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(int, visibility);
    QFETCH(QString, ownerAfter);
    QFETCH(int, visibilityAfter);

    QVERIFY(!sv::editor::currentUserName().isEmpty());
    FinishPage page;
    QComboBox *list = find<QComboBox>(&page, "visibility");
    // A new page's visibility list starts with no entry selected. enterPage picks the first one.
    QCOMPARE(list->currentIndex(), -1);
    page.setJobName(name);
    page.setOwner(owner);
    if (visibility >= 0)
        list->setCurrentIndex(visibility);
    page.enterPage();
    QCOMPARE(edit(&page, "owner")->text(), ownerAfter);
    QCOMPARE(list->currentIndex(), visibilityAfter);
}

void TestEditorPages::visibilityMapsToVsHide_data()
{
    QTest::addColumn<bool>("vsHide");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("normal") << false << 0 << "Normale (afficher tous les dialogues de copies)";
    QTest::newRow("reduced") << true << 1 << "Réduite (ne pas afficher de dialogues, sauf erreurs)";
}

void TestEditorPages::visibilityMapsToVsHide()
{
    QFETCH(bool, vsHide);
    QFETCH(int, index);
    QFETCH(QString, text);

    FinishPage page;
    JobFile job = richRecord();
    job.miscOpt.VsHide = vsHide;
    page.loadFrom(job);
    QComboBox *list = find<QComboBox>(&page, "visibility");
    // Two entries, where VsHide false maps to index 0 and true to index 1. enterPage leaves a
    // loaded choice alone.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentIndex(), index);
    QCOMPARE(list->currentText(), text);
    page.enterPage();
    QCOMPARE(list->currentIndex(), index);

    // 1 - index swaps 0 and 1, so the stored VsHide must be the inverse.
    list->setCurrentIndex(1 - index);
    page.storeInto(job);
    QCOMPARE(job.miscOpt.VsHide, !vsHide);
}

// ------------------------------------------------------------------------------------------------

void TestEditorPages::screenshots()
{
    JobFile job = richRecord();
    Pages pages;
    pages.loadFrom(job);
    // Encryption is turned on after loading, and the finish page gets a name and enterPage, so
    // every control has content in the picture.
    pages.encryption.setEncryptionOn(true);
    pages.finish.setJobName(QStringLiteral("Photos de famille"));
    pages.finish.enterPage();

    // The greyed states: a compressed job asking its password, an edited synchronisation.
    Pages greyed;
    greyed.loadFrom(job);
    greyed.copyOptions.setCompression(true);
    greyed.copyOptions.setRecopyAllowed(false);
    greyed.encryption.setEncryptionOn(true);
    box(&greyed.encryption, "askPassword")->setChecked(true);
    greyed.finish.setEditedFile(QStringLiteral("/srv/jobs/Photos de famille.sv4"));
    greyed.finish.setSynchronisation(true);
    // Unticking protection after loading shows the compression page with its password fields and
    // cipher list disabled.
    box(&greyed.compression, "protectArchive")->setChecked(false);

    const QList<QPair<QWidget *, const char *>> shots = {{&pages.compression, "compression"},
                                                         {&pages.encryption, "encryption"},
                                                         {&pages.copyOptions, "copyoptions"},
                                                         {&pages.schedule, "schedule"},
                                                         {&pages.finish, "finish"},
                                                         {&greyed.compression, "compression-unprotected"},
                                                         {&greyed.copyOptions, "copyoptions-compressed"},
                                                         {&greyed.encryption, "encryption-asked"},
                                                         {&greyed.finish, "finish-edited"}};
    // Pictures go to the folder in SV_SCREENSHOT_DIR, or to the system temporary folder when the
    // variable is not set.
    const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR", QDir::tempPath());
    for (const auto &[page, name] : shots) {
        // 520 by 380 is the page size the minimumSizeHint checks below require every page to fit.
        page->resize(520, 380);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        // Nothing is cut off at the wizard's page size.
        QVERIFY2(page->minimumSizeHint().width() <= 520, name);
        QVERIFY2(page->minimumSizeHint().height() <= 380, name);
        // grab renders the page to a pixmap, and a failed write, such as to a missing folder,
        // fails the test.
        QVERIFY(page->grab().save(QStringLiteral("%1/page-%2.png").arg(folder, QLatin1String(name))));
    }
}

// QTEST_MAIN creates the QApplication that widgets need and runs every slot. The .moc include is
// required because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestEditorPages)
#include "TestEditorPages.moc"
