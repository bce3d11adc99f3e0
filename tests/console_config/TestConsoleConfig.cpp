/*
 * Drives the console's configuration forms through their widgets and checks what they leave in the
 * per-user Config key, in the Run key, in autostart and activation files and on the session bus.
 * Process starts, desktop opening, file dialogs, colour choosers and message boxes are replaced by
 * hooks or queued answers, so every case runs without a person. The stored() helper reads values
 * back as text, so each check compares one string. init() clears the hive and resets every hook
 * before each case. Hooks set inside a case capture that case's locals by reference and must not
 * outlive it.
 */
#include "TestFiles.h"
#include "console/ColorText.h"
#include "console/forms/AdvConfigForm.h"
#include "console/forms/ConfigDialogParts.h"
#include "console/forms/ConfigForm.h"
#include "console/forms/CriticalConfigForm.h"
#include "console/forms/WebDriveConfForm.h"
#include "platform/DBusHelpers.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/StxWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace sv;
using console::forms::ColorPicker;
using console::forms::FileDialogMode;
using console::forms::TAdvConfigForm;
using console::forms::TConfigForm;
using console::forms::TCriticalConfigForm;
using console::forms::TWebDriveConfForm;
using shared::MessageBox;
using shared::TStxWizard;

namespace {

// Looks a child up by object name. qFatal ends the whole run when the child is missing, so callers
// never get null back and never check for it.
template <typename T> T *find(QWidget *form, const QString &name)
{
    T *widget = form->findChild<T *>(name);
    if (!widget)
        qFatal("no widget %s", qPrintable(name));
    return widget;
}

// A check box reacts on its box and its text only, so it is clicked near its left edge.
void clickBox(QAbstractButton *button)
{
    // The point is six pixels in from the left, halfway down. A click at the centre of a wide
    // check box could fall past its text and leave the box unchanged.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

void clickButton(QWidget *form, const QString &name)
{
    // The click is a real mouse event at the button's centre, so the button must be enabled for
    // its clicked signal to fire.
    auto *button = find<QPushButton>(form, name);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// A Config value as text ("1" for a true boolean), "<absent>" when it is missing.
QString stored(const QString &name)
{
    // Reads straight from the registry layer, not through the form, so a check sees what was
    // really written.
    const auto value =
        platform::Registry().readValue(platform::RegRoot::CurrentUser, shared::kConfigKey, name);
    if (!value)
        return QStringLiteral("<absent>");
    // Booleans are stored as DWords, so a ticked box reads as "1" and an unticked one as "0". Text
    // values come back unchanged, and an empty string stays distinct from "<absent>".
    return value->type == platform::RegType::DWord ? QString::number(value->dword) : value->text;
}

// Every value the general preferences write, in the order they are written.
const QStringList kApplyOrder = {
    "ShowWarnDlgOnCC", "ShowIcons",         "SchActive",          "MaskBalloons",    "CheckSources",
    "Sv4TrayApp",      "ShowCloseDialog",   "DefaultOnwer",       "ShowStartPoints", "UseSound",
    "HotLinks",        "MaximizeOnStartup", "WarnOnDeleteReport", "AutoShowWarn",
};

// Asks the session bus daemon whether any connection owns the name. Tests poll this to see that a
// started program has exited.
bool busNameOwned(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

} // namespace

// One object holds all cases. The two members below collect what the platform hooks record, and
// init() empties them before each case.
class TestConsoleConfig : public QObject
{
    Q_OBJECT

private:
    // One detached start as the hook saw it: the program path and its argument list, kept apart so
    // a test can check that a switch is a single argument.
    struct Start
    {
        QString program;
        QStringList args;
    };
    // Filled only after recordStarts() has installed the hook for the current case.
    QList<Start> m_starts;
    // Every target handed to the desktop opener. The hook for it is installed once, for the whole
    // run.
    QStringList m_opened;

    // Replaces launching with recording. The hook reports success so the form goes on as if the
    // program had started. Its third argument is ignored.
    void recordStarts()
    {
        // init() resets this hook, so it must be installed again in each case that needs it.
        platform::setStartDetachedHook(
            [this](const QString &program, const QStringList &args, const QString &) {
                m_starts << Start{program, args};
                return true;
            });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts ("Rouge", the refusal messages, the header titles) are French, so the
        // default locale must be French before any form is built.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // Installed once and never reset by init(), so m_opened is cleared per case instead.
        // Returning true tells the caller the open succeeded.
        platform::setOpenWithDesktopHook([this](const QString &target) {
            m_opened << target;
            return true;
        });
    }

    void init()
    {
        // Each case starts from an empty hive and no launcher.
        platform::Registry hive;
        // deleteKey is called only when the key exists, so a missing key on the first run does not
        // fail the case.
        if (hive.keyExists(platform::RegRoot::CurrentUser, shared::kSarvioKey))
            QVERIFY(hive.deleteKey(platform::RegRoot::CurrentUser, shared::kSarvioKey));
        // Also removes any Run value or autostart file left by an earlier case, which
        // startWithSessionFollowsTheBox relies on to see an unticked box.
        QVERIFY(shared::RegisterTrayAtLogon(false));
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
        m_starts.clear();
        m_opened.clear();
        // Empty hooks undo the previous case's lambdas. Some of them capture locals that no longer
        // exist, such as written or asked.
        platform::setStartDetachedHook({});
        console::forms::setConfigFileDialogHook({});
        ColorPicker::setChooserHook({});
        TConfigForm::setWriteObserver({});
    }

    // --- general preferences ------------------------------------------------------------------

    void applyWritesInOrderAndLoadReadsBack()
    {
        TConfigForm form;
        // Loading on an empty hive stores each default as it reads it, so every box starts from a
        // known state.
        form.loadPrefs();
        // Every box away from its default, so that every value really changes.
        const QStringList boxes = {"cbWarnOnCC",        "cbShowIcons",       "cbSchActive",
                                   "cbShowBalloons",    "cbCheckSources",    "cbStartWithSession",
                                   "cbShowCloseDialog", "cbShowStartPoints", "cbUseSound",
                                   "cbHotLinks",        "cbMaximize",        "cbWarnOnDeleteReport",
                                   "cbAutoShowWarn"};
        QMap<QString, bool> wanted;
        for (const QString &name : boxes) {
            auto *box = find<QCheckBox>(&form, name);
            // Flipping each box, instead of setting it to a fixed state, works whatever each
            // default is. wanted keeps the state that must survive a reload.
            box->setChecked(!box->isChecked());
            wanted[name] = box->isChecked();
        }
        find<QLineEdit>(&form, "edtDefaultOwner")->setText("Équipe comptable");

        QStringList written;
        // The observer is called once per value name as applyPrefs writes it, which lets the order
        // be compared as a list.
        TConfigForm::setWriteObserver([&written](const QString &name) { written << name; });
        QSignalSpy rebuild(&form, &TConfigForm::explorersRebuildRequested);
        // The button path must write all fourteen values in kApplyOrder's order and emit one
        // rebuild request.
        clickButton(&form, "btnApplyPrefs");
        QCOMPARE(written, kApplyOrder);
        QCOMPARE(rebuild.count(), 1);
        QCOMPARE(stored("DefaultOnwer"), QStringLiteral("Équipe comptable"));

        // The main window's close applies without asking the explorers to rebuild.
        written.clear();
        // A direct applyPrefs() call writes the same values but must not emit the rebuild signal,
        // so the count stays at 1.
        form.applyPrefs();
        QCOMPARE(written, kApplyOrder);
        QCOMPARE(rebuild.count(), 1);

        // A second form reads everything back from the hive, which shows the values were stored
        // and not just held in the first form.
        TConfigForm again;
        again.loadPrefs();
        for (const QString &name : boxes)
            QVERIFY2(find<QCheckBox>(&again, name)->isChecked() == wanted[name], qPrintable(name));
        QCOMPARE(find<QLineEdit>(&again, "edtDefaultOwner")->text(), QStringLiteral("Équipe comptable"));
        // The owner field is hidden but still loaded, so its text can be checked while it is not
        // shown.
        QVERIFY(find<QLineEdit>(&again, "edtDefaultOwner")->isHidden());
    }

    void preferenceBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("defaultValue");
        // inverted marks the one box whose ticked state is the opposite of its stored value.
        QTest::addColumn<bool>("inverted");
        QTest::newRow("quit the editor") << "cbWarnOnCC"
                                         << "ShowWarnDlgOnCC" << true << false;
        QTest::newRow("icons") << "cbShowIcons"
                               << "ShowIcons" << true << false;
        QTest::newRow("scheduler") << "cbSchActive"
                                   << "SchActive" << true << false;
        QTest::newRow("notifications shown = balloons not masked") << "cbShowBalloons"
                                                                   << "MaskBalloons" << true << true;
        QTest::newRow("sources") << "cbCheckSources"
                                 << "CheckSources" << true << false;
        QTest::newRow("quit the tray") << "cbShowCloseDialog"
                                       << "ShowCloseDialog" << true << false;
        QTest::newRow("start panel") << "cbShowStartPoints"
                                     << "ShowStartPoints" << true << false;
        QTest::newRow("sounds") << "cbUseSound"
                                << "UseSound" << true << false;
        QTest::newRow("hot links") << "cbHotLinks"
                                   << "HotLinks" << false << false;
        QTest::newRow("maximise") << "cbMaximize"
                                  << "MaximizeOnStartup" << true << false;
        QTest::newRow("report deletion") << "cbWarnOnDeleteReport"
                                         << "WarnOnDeleteReport" << true << false;
        QTest::newRow("warnings") << "cbAutoShowWarn"
                                  << "AutoShowWarn" << true << false;
    }

    // Each box shows its value's default on an empty hive (the default is stored as it is read),
    // and unticking or ticking it writes the value, the notifications box the opposite way.
    void preferenceBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(bool, defaultValue);
        QFETCH(bool, inverted);
        TConfigForm form;
        form.loadPrefs();
        auto *check = find<QCheckBox>(&form, box);
        // For the notifications row, defaultValue is true and inverted is true, so the box starts
        // unticked while MaskBalloons reads "1".
        QCOMPARE(check->isChecked(), defaultValue != inverted);
        // The default is already in the hive right after loadPrefs(), without any apply.
        QCOMPARE(stored(value), QString::number(int(defaultValue)));

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The click is a real mouse event, so the box must lie inside the visible part of the
        // scroll area or the event lands on nothing.
        find<QScrollArea>(&form, "scrOptions")->ensureWidgetVisible(check);
        clickBox(check);
        QCOMPARE(check->isChecked(), defaultValue == inverted);
        clickButton(&form, "btnApplyPrefs");
        // Applying stores the negated default whatever inversion the box shows. For notifications,
        // ticking the box stores MaskBalloons as "0".
        QCOMPARE(stored(value), QString::number(int(!defaultValue)));
    }

    void startWithSessionFollowsTheBox()
    {
        // The autostart file and the Run value must appear and disappear together as the box
        // changes.
        const QString autostart = shared::TrayAutostartFilePath();
        // The program path is quoted and followed by the /start switch, and the bin dir is joined
        // directly to "svtray".
        const QString command = QStringLiteral("\"%1svtray\" /start").arg(shared::GetBinDir());
        TConfigForm form;
        form.loadPrefs();
        auto *box = find<QCheckBox>(&form, "cbStartWithSession");
        QVERIFY(!box->isChecked());

        box->setChecked(true);
        form.applyPrefs();
        QCOMPARE(shared::RegReadString(shared::kRunKey, shared::kTrayRunValue, QString()), command);
        QVERIFY(QFileInfo::exists(autostart));
        // The launcher's content is checked only for naming the tray program.
        QVERIFY(test::readFile(autostart).contains("svtray"));

        box->setChecked(false);
        form.applyPrefs();
        QVERIFY(!shared::RegValueExists(shared::kRunKey, shared::kTrayRunValue));
        QVERIFY(!QFileInfo::exists(autostart));

        // A Run value left alone (written by the tray) shows as ticked; applying brings the
        // launcher back beside it.
        QVERIFY(shared::RegWriteString(shared::kRunKey, shared::kTrayRunValue, command));
        form.loadPrefs();
        QVERIFY(box->isChecked());
        form.applyPrefs();
        // Applying with the box ticked recreates the missing autostart file and leaves the Run
        // value as it was.
        QVERIFY(QFileInfo::exists(autostart));
        QCOMPARE(shared::RegReadString(shared::kRunKey, shared::kTrayRunValue, QString()), command);
    }

    // --- colours ------------------------------------------------------------------------------

    void colorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("written");
        // In the "$00..." form the digits after "$00" are blue, green and red: FF2424 reads as red
        // 0x24, green 0x24, blue 0xFF.
        QTest::newRow("folder default") << "$00FF2424" << QColor(0x24, 0x24, 0xFF) << "$00FF2424";
        QTest::newRow("action default") << "$007A5952" << QColor(0x52, 0x59, 0x7A) << "$007A5952";
        // Hex digits are read in either case but always written in upper case.
        QTest::newRow("lower-case digits") << "$00ff2424" << QColor(0x24, 0x24, 0xFF) << "$00FF2424";
        QTest::newRow("name") << "clRed" << QColor(0xFF, 0, 0) << "clRed";
        // Names match in any case but are written in their canonical spelling.
        QTest::newRow("name, any case") << "CLNAVY" << QColor(0, 0, 0x80) << "clNavy";
        // A hex value that matches a named colour is written back by its name: blue 00, green 00,
        // red FF is clRed.
        QTest::newRow("named value written by name") << "$000000FF" << QColor(0xFF, 0, 0) << "clRed";
        // A plain decimal is read with red in its low byte, so 255 is pure red, which is then
        // written as clRed.
        QTest::newRow("decimal") << "255" << QColor(0xFF, 0, 0) << "clRed";
        // Each fallback row gets the caller's default, QColor(1, 2, 3), back. That default writes
        // as "$00030201", blue first.
        QTest::newRow("system palette colour: fallback") << "$80000005" << QColor(1, 2, 3) << "$00030201";
        QTest::newRow("garbage: fallback") << "bleu" << QColor(1, 2, 3) << "$00030201";
        // Eleven hex digits after "$" are rejected rather than truncated.
        QTest::newRow("too long: fallback") << "$0000FF24240" << QColor(1, 2, 3) << "$00030201";
    }

    void colorText()
    {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(QString, written);
        // The fallback (1, 2, 3) is a colour no valid row produces, so a wrong fallback path
        // cannot pass by chance.
        const QColor read = console::colorFromText(text, QColor(1, 2, 3));
        QCOMPARE(read, color);
        QCOMPARE(console::colorToText(read), written);
    }

    void colorPickersWriteOnTheirApply()
    {
        TConfigForm form;
        form.loadPrefs();
        auto *folder = find<ColorPicker>(&form, "clrFolderLinks");
        auto *action = find<ColorPicker>(&form, "clrActionLinks");
        // These are the stored defaults for the two pickers, the same values as the first two
        // colorText rows.
        QCOMPARE(folder->color(), QColor(0x24, 0x24, 0xFF));
        QCOMPARE(action->color(), QColor(0x52, 0x59, 0x7A));

        // "&Autres..." takes any colour; the list takes a named one.
        ColorPicker::setChooserHook([](const QColor &current) {
            return current == QColor(0x24, 0x24, 0xFF) ? QColor(0x12, 0x34, 0x56) : QColor();
        });
        clickButton(&form, "clrFolderLinksOther");
        QCOMPARE(folder->color(), QColor(0x12, 0x34, 0x56));
        // Picking from the list uses the French display name of the named colour.
        action->combo()->setCurrentIndex(action->combo()->findText("Rouge"));

        // The general preferences' button leaves the colours alone.
        clickButton(&form, "btnApplyPrefs");
        // The general apply must not touch the colour values, so the folder colour is still
        // absent.
        QCOMPARE(stored("LinkFldColor"), QStringLiteral("<absent>"));
        clickButton(&form, "btnApplyColors");
        // 0x12, 0x34, 0x56 is not a named colour, so it is stored in hex with blue first:
        // $00563412.
        QCOMPARE(stored("LinkFldColor"), QStringLiteral("$00563412"));
        QCOMPARE(stored("LinkActColor"), QStringLiteral("clRed"));

        // A cancelled colour dialog changes nothing.
        clickButton(&form, "clrFolderLinksOther");
        // The chooser now starts from 0x123456, gets an invalid colour back, and the picker keeps
        // its colour.
        QCOMPARE(folder->color(), QColor(0x12, 0x34, 0x56));

        TConfigForm again;
        again.loadPrefs();
        QCOMPARE(find<ColorPicker>(&again, "clrFolderLinks")->color(), QColor(0x12, 0x34, 0x56));
        // Reloading a named colour selects it in the list by its display name.
        QCOMPARE(find<ColorPicker>(&again, "clrActionLinks")->combo()->currentText(),
                 QStringLiteral("Rouge"));
    }

    // --- proxy --------------------------------------------------------------------------------

    void proxyFieldsFollowTheBox()
    {
        TConfigForm form;
        form.loadPrefs();
        // Every proxy detail, including the basic-auth box, is enabled only while cbUseProxy is
        // ticked.
        const QStringList fields = {"edtProxyAddr", "edtProxyPort", "edtProxyUser", "edtProxyPassword",
                                    "cbBasicAuth"};
        for (const QString &name : fields)
            QVERIFY2(!find<QWidget>(&form, name)->isEnabled(), qPrintable(name));
        find<QCheckBox>(&form, "cbUseProxy")->setChecked(true);
        for (const QString &name : fields)
            QVERIFY2(find<QWidget>(&form, name)->isEnabled(), qPrintable(name));
        // On an empty hive the port field holds 8080.
        QCOMPARE(find<QLineEdit>(&form, "edtProxyPort")->text(), QStringLiteral("8080"));
        QCOMPARE(find<QLineEdit>(&form, "edtProxyPassword")->echoMode(), QLineEdit::Password);

        // Loading sets the state from the stored box.
        QVERIFY(shared::writeSetting(shared::Setting::UseProxy, false));
        form.loadPrefs();
        for (const QString &name : fields)
            QVERIFY2(!find<QWidget>(&form, name)->isEnabled(), qPrintable(name));
    }

    void proxyPortTakesDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter refused") << "80a"
                                        << "80";
        QTest::newRow("letter first") << "a3128"
                                      << "3128";
        // Blanks and signs are refused like letters: "8 0-8+0" keeps only its four digits, giving
        // "8080".
        QTest::newRow("blank and sign") << "8 0-8+0"
                                        << "8080";
        QTest::newRow("digits") << "3128"
                                << "3128";
    }

    void proxyPortTakesDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TConfigForm form;
        form.loadPrefs();
        find<QCheckBox>(&form, "cbUseProxy")->setChecked(true);
        auto *port = find<QLineEdit>(&form, "edtProxyPort");
        // The field holds the default 8080 after loading, so it is cleared before typing.
        port->clear();
        QTest::keyClicks(port, typed);
        QCOMPARE(port->text(), shown);
        // Backspace still works.
        QTest::keyClick(port, Qt::Key_Backspace);
        // One backspace drops the last accepted digit: "3128" becomes "312".
        QCOMPARE(port->text(), shown.chopped(1));
    }

    void proxyRefusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty port") << "proxy.lan"
                                    << ""
                                    << "La valeur \"port\" doit être renseignée.";
        // With both fields empty the port is checked first, so only its message appears.
        QTest::newRow("both empty: the port first") << ""
                                                    << ""
                                                    << "La valeur \"port\" doit être renseignée.";
        // An address of blanks counts as empty, so the address is trimmed before the check.
        QTest::newRow("blank address") << "   "
                                       << "3128"
                                       << "La valeur \"serveur\" doit être renseignée.";
    }

    void proxyRefusals()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, message);
        TConfigForm form;
        form.loadPrefs();
        find<QCheckBox>(&form, "cbUseProxy")->setChecked(true);
        find<QLineEdit>(&form, "edtProxyAddr")->setText(address);
        find<QLineEdit>(&form, "edtProxyPort")->setText(port);
        find<QLineEdit>(&form, "edtProxyUser")->setText("jean");
        find<QLineEdit>(&form, "edtProxyPassword")->setText("secret");
        // Snapshot of every proxy value. A refusal must leave all six as they were, not only the
        // invalid one.
        const QStringList before = {stored("UseProxy"),  stored("ProxyAddr"), stored("PPort"),
                                    stored("PUserName"), stored("PPassword"), stored("PUseBasicAuth")};
        // Queues the answer for the information box the refusal will show, so the test does not
        // wait for a person.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        clickButton(&form, "btnApplyProxy");
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown().constFirst().kind, MessageBox::Kind::Information);
        QCOMPARE(MessageBox::shown().constFirst().text, message);
        const QStringList after = {stored("UseProxy"),  stored("ProxyAddr"), stored("PPort"),
                                   stored("PUserName"), stored("PPassword"), stored("PUseBasicAuth")};
        QCOMPARE(after, before);
        // Any wait cursor set while applying must be restored on the refusal path too.
        QVERIFY(!QApplication::overrideCursor());
    }

    void proxyWrittenWithScrambledPassword()
    {
        TConfigForm form;
        form.loadPrefs();
        find<QCheckBox>(&form, "cbUseProxy")->setChecked(true);
        find<QLineEdit>(&form, "edtProxyAddr")->setText("proxy.lan");
        find<QLineEdit>(&form, "edtProxyPort")->setText("3128");
        find<QLineEdit>(&form, "edtProxyUser")->setText("jean");
        find<QLineEdit>(&form, "edtProxyPassword")->setText("mot de passe é");
        find<QCheckBox>(&form, "cbBasicAuth")->setChecked(true);
        clickButton(&form, "btnApplyProxy");
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(stored("UseProxy"), QStringLiteral("1"));
        QCOMPARE(stored("ProxyAddr"), QStringLiteral("proxy.lan"));
        QCOMPARE(stored("PPort"), QStringLiteral("3128"));
        QCOMPARE(stored("PUserName"), QStringLiteral("jean"));
        QCOMPARE(stored("PUseBasicAuth"), QStringLiteral("1"));
        const QString password = stored("PPassword");
        // The stored password must not show the clear text or any visible part of it.
        QVERIFY(!password.contains("mot de passe"));
        QVERIFY(!password.contains("passe"));
        // Decoding with the profile key gives back the exact text, accented letter included.
        QCOMPARE(shared::decodeStoredPassword(password, shared::profileKey()),
                 QStringLiteral("mot de passe é"));

        TConfigForm again;
        again.loadPrefs();
        // A new form decodes the password on load, and the fields are enabled because UseProxy was
        // stored as ticked.
        QCOMPARE(find<QLineEdit>(&again, "edtProxyPassword")->text(), QStringLiteral("mot de passe é"));
        QVERIFY(find<QLineEdit>(&again, "edtProxyAddr")->isEnabled());

        // With the proxy off nothing is checked and everything is written, the box included.
        find<QCheckBox>(&again, "cbUseProxy")->setChecked(false);
        // An empty address would be refused with the proxy on. With it off, the value is written
        // as an empty string instead.
        find<QLineEdit>(&again, "edtProxyAddr")->clear();
        clickButton(&again, "btnApplyProxy");
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(stored("UseProxy"), QStringLiteral("0"));
        QCOMPARE(stored("ProxyAddr"), QString());
    }

    // --- WebDrive and critical group ------------------------------------------------------------

    void webDriveDialog()
    {
        // The program path is seeded so the dialog has something to show when it opens.
        QVERIFY(shared::writeSetting(shared::Setting::WebDriveAppPath, "/opt/wd/webdrive"));
        QList<QStringList> asked;
        console::forms::setConfigFileDialogHook(
            [&asked](FileDialogMode mode, const QString &title, const QString &dir, const QString &filter) {
                asked << QStringList{QString::number(int(mode)), title, dir, filter};
                return QStringLiteral("/usr/local/bin/wdcmd");
            });
        {
            TWebDriveConfForm dialog;
            // exec() blocks in its own event loop, so the checks and clicks are queued to run once
            // that loop starts.
            QTimer::singleShot(0, &dialog, [&dialog] {
                QCOMPARE(find<QLineEdit>(&dialog, "edtWebDrivePath")->text(),
                         QStringLiteral("/opt/wd/webdrive"));
                QCOMPARE(find<QLineEdit>(&dialog, "edtWdCmdPath")->text(), QString());
                clickButton(&dialog, "btnBrowseWdCmd");
                // OK writes both paths and sets WebDriveConfigured to 1.
                clickButton(&dialog, "btnOk");
            });
            // The braces end the dialog's life before the stored values are read.
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        }
        QCOMPARE(asked.size(), 1);
        // The command program is browsed in Open mode, starting in the bin dir, with a filter that
        // accepts any file.
        QCOMPARE(asked[0], (QStringList{QString::number(int(FileDialogMode::Open)), "Sarvio",
                                        shared::GetBinDir(), "Applications (*)"}));
        QCOMPARE(stored("WebDriveAppPath"), QStringLiteral("/opt/wd/webdrive"));
        QCOMPARE(stored("WebDriveCmdAppPath"), QStringLiteral("/usr/local/bin/wdcmd"));
        QCOMPARE(stored("WebDriveConfigured"), QStringLiteral("1"));

        // "&Annuler" writes nothing.
        {
            TWebDriveConfForm dialog;
            QTimer::singleShot(0, &dialog, [&dialog] {
                find<QLineEdit>(&dialog, "edtWebDrivePath")->setText("/autre");
                // The path field was changed before cancelling, so an unchanged stored value shows
                // that cancel writes nothing.
                clickButton(&dialog, "btnCancel");
            });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        }
        QCOMPARE(stored("WebDriveAppPath"), QStringLiteral("/opt/wd/webdrive"));

        // The browser starts beside a program that is already named.
        QTemporaryDir dir;
        // The file is created first, so browseStartFolder is given a program that exists.
        test::writeFile(dir.filePath("webdrive"), "#!/bin/sh\n");
        // For an existing file the browser opens in the folder that holds it.
        QCOMPARE(TWebDriveConfForm::browseStartFolder(dir.filePath("webdrive")), dir.path());
    }

    void criticalGroupDialog()
    {
        QVERIFY(shared::writeSetting(shared::Setting::CriticalGroupPath, "/ancien.sg4"));
        // The chosen path deliberately has no extension, to show that one is added.
        const QString group = shared::GetCopiesDir() + QStringLiteral("/Important");
        QList<QStringList> asked;
        console::forms::setConfigFileDialogHook([&asked, group](FileDialogMode mode, const QString &title,
                                                                const QString &dir, const QString &filter) {
            asked << QStringList{QString::number(int(mode)), title, dir, filter};
            // The hook captures group by value, so it still holds the path after this scope.
            return group;
        });
        {
            TCriticalConfigForm dialog;
            QTimer::singleShot(0, &dialog, [&dialog] {
                QCOMPARE(find<QLineEdit>(&dialog, "edtGroupPath")->text(), QStringLiteral("/ancien.sg4"));
                clickButton(&dialog, "btnBrowse");
                clickButton(&dialog, "btnValidate");
            });
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        }
        QCOMPARE(asked.size(), 1);
        // Groups are browsed in Open mode from the copies dir, with a filter for both cases of the
        // extension.
        QCOMPARE(asked[0], (QStringList{QString::number(int(FileDialogMode::Open)), "Sarvio",
                                        shared::GetCopiesDir(), "Groupe Sarvio (*.sg4 *.SG4)"}));
        // A name chosen without extension gets the group's.
        QCOMPARE(stored("CriticalGroupPath"), group + QStringLiteral(".SG4"));

        {
            TCriticalConfigForm dialog;
            QTimer::singleShot(0, &dialog, [&dialog] {
                find<QLineEdit>(&dialog, "edtGroupPath")->setText("/autre.sg4");
                // Cancel must leave the path stored by the first dialog, "Important.SG4" with its
                // added extension.
                clickButton(&dialog, "btnCancel");
            });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        }
        QCOMPARE(stored("CriticalGroupPath"), group + QStringLiteral(".SG4"));
    }

    // --- advanced dialog ----------------------------------------------------------------------

    void advancedActions_data()
    {
        // row is the list position, from 0 to 3, in the order the dialog lists its four actions.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("switchText");
        QTest::newRow("unregister svkernel") << 0 << "svkernel"
                                             << "/unregserver";
        QTest::newRow("register svkernel") << 1 << "svkernel"
                                           << "/regserver";
        QTest::newRow("unregister svtray") << 2 << "svtray"
                                           << "/unregserver";
        QTest::newRow("register svtray") << 3 << "svtray"
                                         << "/regserver";
    }

    void advancedActions()
    {
        QFETCH(int, row);
        QFETCH(QString, program);
        QFETCH(QString, switchText);
        // Installed before the dialog is built, so no real program is started.
        recordStarts();
        TAdvConfigForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = find<QListWidget>(&dialog, "lstActions");
        QCOMPARE(list->count(), 4);
        // The first action is selected when the dialog opens.
        QCOMPARE(list->currentRow(), 0);
        list->setCurrentRow(row);
        clickButton(&dialog, "btnExecute");
        QCOMPARE(m_starts.size(), 1);
        // The program path is the bin dir with the program name joined directly.
        QCOMPARE(m_starts[0].program, shared::GetBinDir() + program);
        // The switch is one argument of its own.
        QCOMPARE(m_starts[0].args, QStringList{switchText});
        clickButton(&dialog, "btnClose");
        // Close hides the dialog, with no extra start recorded.
        QVERIFY(!dialog.isVisible());
    }

    // The real programs write and remove their activation files.
    void advancedActionsWithTheRealPrograms()
    {
        // Points the bin dir at the built programs, so the dialog starts them for real.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir,
                                       QStringLiteral(SV_BIN_DIR "/")));
        const QString engineFile = platform::activationFilePath(QStringLiteral("Sarvio.SV4"));
        const QString trayFile = platform::activationFilePath(QStringLiteral("SVTrayMngr.TrayManager4"));
        // Activation files must lie under XDG_DATA_HOME, so the run needs that variable set to a
        // place it may write.
        QVERIFY(engineFile.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
        QVERIFY(!QFileInfo::exists(engineFile));
        QVERIFY(!QFileInfo::exists(trayFile));

        TAdvConfigForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = find<QListWidget>(&dialog, "lstActions");
        const auto run = [&](int row) {
            list->setCurrentRow(row);
            clickButton(&dialog, "btnExecute");
        };
        // Rows 1 and 3 register and create the files, rows 0 and 2 unregister and remove them. The
        // order matters because a removal needs an earlier registration.
        run(1);
        // The programs run detached, so each effect is polled for up to twenty seconds instead of
        // checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(engineFile), 20000);
        QVERIFY(test::readFile(engineFile).contains(SV_BIN_DIR "/svkernel"));
        run(3);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(trayFile), 20000);
        QVERIFY(test::readFile(trayFile).contains(SV_BIN_DIR "/svtray"));
        run(0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(engineFile), 20000);
        run(2);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(trayFile), 20000);
        // Neither program stays behind to serve its object.
        QTRY_VERIFY_WITH_TIMEOUT(!busNameOwned("SVTrayMngr.TrayManager4"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!busNameOwned("Sarvio.SV4"), 20000);
    }

    // --- tool bar and WebDrive links -----------------------------------------------------------

    void supportAndWebDriveOpenTheSuitesPage()
    {
        QVERIFY(shared::writeSetting(shared::Setting::WebSiteAddress, "https://aide.example.org/sarvio"));
        TConfigForm form;
        form.loadPrefs();
        // statusText carries two arguments: the first is checked to be 0, the second is the hint
        // text.
        QSignalSpy status(&form, &TConfigForm::statusText);
        auto *support = form.findChild<QAction *>("acSupport");
        QVERIFY(support);
        QCOMPARE(support->toolTip(), QStringLiteral("Support"));
        // Hovering the action sends its hint to the status bar exactly once.
        support->hover();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status[0][0].toInt(), 0);
        QCOMPARE(status[0][1].toString(),
                 QStringLiteral("Affiche la page Internet de support technique Sarvio"));
        // The tool bar action and the WebDrive button both open the configured site address, so
        // m_opened holds it twice.
        support->trigger();
        clickButton(&form, "btnAboutWebDrive");
        QCOMPARE(m_opened,
                 (QStringList{"https://aide.example.org/sarvio", "https://aide.example.org/sarvio"}));
    }

    // "Exporter Prefs." has the engine write the settings key into the chosen file; a failed
    // export is said, not passed over.
    void exportPrefsThroughTheEngine()
    {
        // The export is done by the real engine, found through the bin dir.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir,
                                       QStringLiteral(SV_BIN_DIR "/")));
        // Set before the engine starts, so the process launched by the export inherits it.
        qputenv("SV_AUTOMATION_IDLE_MS", "1500");
        // A known value whose presence in the exported file shows the settings key was written
        // there.
        QVERIFY(shared::writeSetting(shared::Setting::ProxyAddr, "proxy.export.lan"));
        QTemporaryDir dir;
        QString target = dir.filePath("prefs");
        // target is captured by reference, so later changes to it change what the hook returns. It
        // answers only a Save request with the registry filter, and gives an empty string
        // otherwise.
        console::forms::setConfigFileDialogHook([&target](FileDialogMode mode, const QString &,
                                                          const QString &, const QString &filter) {
            return mode == FileDialogMode::Save && filter == QStringLiteral("Paramètres du registre (*.reg)")
                       ? target
                       : QString();
        });
        TConfigForm form;
        auto *exporter = form.findChild<QAction *>("acExport");
        QVERIFY(exporter);
        exporter->trigger();
        // On failure the first shown message's text is printed, which tells why the export failed.
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).text));
        // The chosen name had no extension, and ".reg" is appended to it.
        const QByteArray exported = test::readFile(dir.filePath("prefs.reg"));
        QVERIFY(exported.contains("proxy.export.lan"));

        // A file nobody may create.
        target = QStringLiteral("/proc/prefs.reg");
        // Queues the answer for the error box, which is expected next.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        exporter->trigger();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown()[0].kind, MessageBox::Kind::Error);
        QVERIFY(!QFileInfo::exists(target));
        // The engine must exit after the failed export too, not keep serving its bus name.
        QTRY_VERIFY_WITH_TIMEOUT(!busNameOwned("Sarvio.SV4"), 20000);
    }

    // Without an engine to answer, "A propos" and "Exporter Prefs." say so instead of doing
    // nothing.
    void unreachableEngineIsSaid()
    {
        QTemporaryDir noPrograms;
        // The bin dir points at an empty folder, so no engine can be started.
        QVERIFY(
            shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir, noPrograms.path() + "/"));
        // A still-running engine from an earlier case would answer, so its absence is checked
        // first.
        QVERIFY(!busNameOwned("Sarvio.SV4"));
        console::forms::setConfigFileDialogHook(
            [&noPrograms](FileDialogMode, const QString &, const QString &, const QString &) {
                return noPrograms.filePath("prefs.reg");
            });
        TConfigForm form;
        // Each action must show exactly one error with text. The list of shown boxes is cleared
        // before each action so that its count of 1 belongs to that action.
        for (const char *name : {"acAbout", "acExport"}) {
            MessageBox::clearShown();
            MessageBox::setNextAnswer(QMessageBox::Ok);
            auto *action = form.findChild<QAction *>(name);
            QVERIFY(action);
            action->trigger();
            QCOMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown()[0].kind, MessageBox::Kind::Error);
            QVERIFY(!MessageBox::shown()[0].text.isEmpty());
        }
        // The failed export leaves no file at the path the dialog returned.
        QVERIFY(!QFileInfo::exists(noPrograms.filePath("prefs.reg")));
    }

    // One notch of the wheel moves the options by one line (three with the toolkit's own step).
    void wheelScrollsOneLinePerNotch()
    {
        TConfigForm form;
        form.loadPrefs();
        // At 300 pixels high the options overflow, so the view can scroll.
        form.resize(700, 300);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *scroll = find<QScrollArea>(&form, "scrOptions");
        QScrollBar *bar = scroll->verticalScrollBar();
        // There must be room for three steps, or the moves below would be cut short at the top.
        QVERIFY(bar->maximum() > 3 * bar->singleStep());
        // Starting at the bottom lets positive deltas, which scroll up, move the bar.
        bar->setValue(bar->maximum());
        const int start = bar->value();
        const auto turn = [](QWidget *target, int delta) {
            const QPoint at = target->rect().center();
            // The angle delta is vertical. 120 is one standard notch, so 240 is two.
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // The event is sent straight to the target, so no real pointer position or window
            // focus is needed.
            QApplication::sendEvent(target, &event);
        };
        turn(scroll->viewport(), 120);
        // One notch moves by exactly one single step of the bar.
        QCOMPARE(bar->value(), start - bar->singleStep());
        // The main window hands its wheel to the view.
        turn(&form, 240);
        // Two notches sent to the form move two more steps, three in all from the start.
        QCOMPARE(bar->value(), start - 3 * bar->singleStep());
        // Half notches add up.
        turn(scroll->viewport(), -60);
        // -60 is half a notch, and alone it does not move the bar.
        QCOMPARE(bar->value(), start - 3 * bar->singleStep());
        turn(scroll->viewport(), -60);
        // The second half notch completes one notch downward, leaving the bar two steps above the
        // start.
        QCOMPARE(bar->value(), start - 2 * bar->singleStep());
    }

    // --- header band --------------------------------------------------------------------------

    void headerBandPaintsItsStrip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QColor>("start");
        QTest::addColumn<QColor>("end");
        QTest::newRow("defaults, 630 wide") << 630 << QColor(0x33, 0x66, 0xCC) << QColor(Qt::white);
        QTest::newRow("uneven width") << 517 << QColor(0x33, 0x66, 0xCC) << QColor(Qt::white);
        // Every end channel differs from its start channel and some fall, so the interpolation is
        // checked in both directions.
        QTest::newRow("falling channels") << 700 << QColor(250, 10, 128) << QColor(3, 200, 60);
    }

    void headerBandPaintsItsStrip()
    {
        QFETCH(int, width);
        QFETCH(QColor, start);
        QFETCH(QColor, end);
        TStxWizard band;
        // Defaults of a new band: 57 high, bordered, no strip, blue-to-white colours and a strip
        // five rows high.
        QCOMPARE(band.height(), 57);
        QVERIFY(band.border());
        QVERIFY(!band.gradient());
        QCOMPARE(band.gradientStart(), QColor(0x33, 0x66, 0xCC));
        QCOMPARE(band.gradientEnd(), QColor(Qt::white));
        QCOMPARE(band.graduientHeight(), 5);
        band.resize(width, 57);
        band.setGradient(true);
        band.setGradientStart(start);
        band.setGradientEnd(end);

        // Grabbing paints the widget into a pixmap without showing it.
        const QImage image = band.grab().toImage();
        QCOMPARE(image.size(), QSize(width, 57));
        // A row of the strip away from the etched edge (its last two rows and columns).
        const int y = 57 - 4;
        for (int i : {1, 2, 17, 31, 45, 61}) {
            // The strip is split into 63 bars, and bar i covers the columns from i*width/63 up to
            // but not including (i+1)*width/63. At width 630, bar 1 covers columns 10 to 19.
            const int left = i * width / 63;
            const int right = (i + 1) * width / 63;
            const auto channel = [i](int from, int to) {
                // Each channel goes from start (bar 0) to end (bar 62) in 62 equal steps, rounded.
                // Bar 31 of the default blue channel: 0x33 + round(31*204/62) = 51 + 102 = 153.
                return from + int(std::lround(double(i) * (to - from) / 62.0));
            };
            const QColor wanted(channel(start.red(), end.red()), channel(start.green(), end.green()),
                                channel(start.blue(), end.blue()));
            // The first, middle and last column of each bar are checked, so the bar edges are
            // tested too, including uneven widths such as 517.
            for (int x : {left, (left + right) / 2, right - 1})
                QVERIFY2(image.pixelColor(x, y) == wanted,
                         qPrintable(QStringLiteral("bar %1 x %2: %3, wanted %4")
                                        .arg(i)
                                        .arg(x)
                                        .arg(image.pixelColor(x, y).name(), wanted.name())));
        }
        // The first bar has the start colour, the last the end colour.
        QCOMPARE(image.pixelColor(3, y), start);
        // Column width-3 stays clear of the two border columns at the right.
        QCOMPARE(image.pixelColor(width - 3, y), end);
        // Above the strip the band is white; the strip is exactly five rows high.
        QCOMPARE(image.pixelColor(width / 2, 20), QColor(Qt::white));
        QCOMPARE(image.pixelColor(width / 2, 57 - 6), QColor(Qt::white));
        // Row 52 is the strip's first row, and row 51 just above it is white.
        QVERIFY(image.pixelColor(3, 57 - 5) == start);
    }

    void headerBandBorderAndPlainFill()
    {
        TStxWizard band;
        band.resize(300, 57);
        QImage image = band.grab().toImage();
        // No strip by default; the etched edge: a dark line with a white one inside it.
        QCOMPARE(image.pixelColor(150, 57 - 4), QColor(Qt::white));
        QVERIFY(image.pixelColor(150, 0) != QColor(Qt::white));
        QCOMPARE(image.pixelColor(150, 1), QColor(Qt::white));
        QVERIFY(image.pixelColor(0, 20) != QColor(Qt::white));
        QVERIFY(image.pixelColor(298, 20) != QColor(Qt::white));
        // The right edge puts its dark column at 298 and its white column outermost at 299.
        QCOMPARE(image.pixelColor(299, 20), QColor(Qt::white));

        band.setBorder(false);
        band.setGradient(true);
        // The strip height is set to 8, so the strip covers rows 49 to 56.
        band.setGraduientHeight(8);
        image = band.grab().toImage();
        // With the border off, the top row and the left column are plain white.
        QCOMPARE(image.pixelColor(150, 0), QColor(Qt::white));
        QCOMPARE(image.pixelColor(0, 20), QColor(Qt::white));
        // Column 0 carries the start colour once the border is gone, from the strip's top row to
        // the bottom row.
        QCOMPARE(image.pixelColor(0, 57 - 8), QColor(0x33, 0x66, 0xCC));
        QCOMPARE(image.pixelColor(0, 56), QColor(0x33, 0x66, 0xCC));
        // Row 48, just above an eight-row strip, stays white.
        QCOMPARE(image.pixelColor(0, 57 - 9), QColor(Qt::white));
    }

    void dialogsCarryTheBand()
    {
        TWebDriveConfForm webDrive;
        TCriticalConfigForm critical;
        // Both dialogs carry a header band with the strip and the border switched on.
        for (QDialog *dialog : {static_cast<QDialog *>(&webDrive), static_cast<QDialog *>(&critical)}) {
            auto *band = find<TStxWizard>(dialog, "stxHeader");
            QVERIFY(band->gradient());
            QVERIFY(band->border());
        }
        QCOMPARE(find<QLabel>(&webDrive, "lblHeaderTitle")->text(), QStringLiteral("Paramètres WebDrive"));
        QCOMPARE(find<QLabel>(&critical, "lblHeaderText")->text(),
                 QStringLiteral("Configurez le groupe de sauvegarde critique sur ce système"));
    }

    // Pictures of the view and the dialogs for a person to look at (with SV_SCREENSHOT_DIR set).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("SV_SCREENSHOT_DIR");
        // Skipped unless a folder is given, so a normal run writes no files.
        if (dir.isEmpty())
            QSKIP("SV_SCREENSHOT_DIR not set");
        TConfigForm form;
        form.loadPrefs();
        form.resize(900, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.grab().save(dir + "/config-view.png");
        // 10000 is beyond the range, and the bar clamps it to its maximum, which shows the bottom
        // of the options.
        find<QScrollArea>(&form, "scrOptions")->verticalScrollBar()->setValue(10000);
        form.grab().save(dir + "/config-view-bottom.png");
        TWebDriveConfForm webDrive;
        TCriticalConfigForm critical;
        TAdvConfigForm advanced;
        for (QDialog *dialog : {static_cast<QDialog *>(&webDrive), static_cast<QDialog *>(&critical),
                                static_cast<QDialog *>(&advanced)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // Each picture is named after the dialog's object name.
            dialog->grab().save(dir + "/" + dialog->objectName() + ".png");
        }
    }
};

// The test class is declared in this source file, so its meta-object code is included just below.
QTEST_MAIN(TestConsoleConfig)
#include "TestConsoleConfig.moc"
