/*
 * Qt Test suite that drives the engine's dialog windows and checks their texts, countdowns,
 * answers, sounds and layout. Most tests build a form directly and call its onTimer to advance a
 * countdown one tick at a time. Others go through the WidgetEngineUi member, which initTestCase
 * registers as the engine's UI; the modal window that call opens is answered from inside its own
 * event loop through onNextModal. FastTimers and Clock::setIntervalPercent shrink real waits,
 * TestClock makes the throttled copy window see exact times, and message boxes are answered ahead
 * with setNextAnswer and read back with lastText. cleanup undoes the shared state after every test
 * so rows and tests stay independent.
 */
#include "TestFiles.h"
#include "engine/core/CancelOptions.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/ExcludeList.h"
#include "engine/core/JobRun.h"
#include "engine/core/Sounds.h"
#include "engine/core/TraceConsole.h"
#include "engine/core/forms/CancelForm.h"
#include "engine/core/forms/DialogForm.h"
#include "engine/core/forms/DiffForm.h"
#include "engine/core/forms/ErrorForm.h"
#include "engine/core/forms/ExcludeForm.h"
#include "engine/core/forms/FormMessageBox.h"
#include "engine/core/forms/MainCopyForm.h"
#include "engine/core/forms/PathLabel.h"
#include "engine/core/forms/RestoreOnStartForm.h"
#include "engine/core/forms/ShowRptForm.h"
#include "engine/core/forms/SplashGroupForm.h"
#include "engine/core/forms/StopForm.h"
#include "engine/core/forms/TraceForm.h"
#include "engine/core/forms/WaitForm.h"
#include "engine/core/forms/WidgetEngineUi.h"
#include "engine/storage/forms/BurnWaitForm.h"
#include "engine/storage/forms/CryptProgressForm.h"
#include "platform/Clock.h"
#include "platform/Sound.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/SharedWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace sv::engine;
using namespace sv::engine::forms;

namespace {

// Runs `action` on the next modal window to come up, from inside its event loop.
void onNextModal(std::function<void(QWidget *)> action)
{
    // The timer has no parent and frees itself with deleteLater once it finds a visible modal
    // widget, so each call must be followed by code that opens a modal window. A 5 ms interval
    // keeps the delay small next to the tests' own waits.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        // Polling is used because the call that opens the dialog blocks in exec; this timer fires
        // from inside that nested event loop, where activeModalWidget is the dialog being waited
        // on.
        QWidget *modal = QApplication::activeModalWidget();
        // A modal widget that exists but is not shown yet is skipped, so the action never clicks
        // or keys into a window before it is visible.
        if (!modal || !modal->isVisible())
            return;
        // The timer is stopped before the action runs because the action may spin its own event
        // loop (qWait, clicks); a running timer would fire again there and call the action on the
        // same window a second time.
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

// A miss logs the name and returns null, so when a test later dereferences it the log says which
// object name was not found.
template <class T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

// Retries is fixed at 3 whatever the test: errorPromptAttemptsText expects that 3 in the prompt's
// text when attempts are left, while the attempts argument passed to the form only decides whether
// the sentence shows.
TErrorOptions errorOptions(ErrorMode mode, int defaultAction, int delay)
{
    TErrorOptions o;
    o.mode = mode;
    o.defaultAction = defaultAction;
    o.autoDelay = delay;
    o.retries = 3;
    return o;
}

// The message keeps its <br> tag; errorPromptAttemptsText checks that ErrorLabel shows it
// unchanged. The source and target paths are also the ones the path-label tests replace with a
// long path.
TCopyFileProc failedFile()
{
    TCopyFileProc f;
    f.error = true;
    f.source = QStringLiteral("/home/user/Documents/rapport.odt");
    f.target = QStringLiteral("/media/save/Documents/rapport.odt");
    f.message = QStringLiteral("Impossible d'accèder au fichier source. <br>Détail.");
    return f;
}

// Restores real time whatever a test did with the timer intervals.
struct FastTimers
{
    // Scales every Clock interval to this percent of real time: with 1, a one-second countdown
    // tick lasts 10 ms. The destructor restores 100 even when a failing QVERIFY returns early from
    // the test.
    explicit FastTimers(int percent) { Clock::setIntervalPercent(percent); }
    ~FastTimers() { Clock::setIntervalPercent(100); }
};

} // namespace

// Each private slot is a test run by QTest in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name without that suffix.
class TestEngineForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void errorPromptCountdown_data();
    void errorPromptCountdown();
    void errorPromptAttemptsText_data();
    void errorPromptAttemptsText();
    void errorPromptButtons_data();
    void errorPromptButtons();
    void errorPromptPauseKeepsItOpen();
    void errorPromptAsksNothingWithoutMessage();

    void startMessageOffAnswersYes();
    void startMessageAutomaticChoice_data();
    void startMessageAutomaticChoice();
    void startMessageDelayZeroWaitsForUser();

    void copyWindowPauseRestoresTitle();
    void copyWindowCloseBoxAsks();
    void copyWindowCancelButton();
    void copyWindowWarnings();
    void copyWindowWarningsStayBehindWhenAsked();
    void copyWindowRefreshIsThrottled();
    void copyWindowLabels();
    void copyWindowArchiveLayout();
    void copyWindowHiddenByDisplayFlags();

    void endWindow_data();
    void endWindow();
    void endWindowAutoClosesOnlyWhenAsked();
    void endWindowClosesOnKeyAndClick();
    void endWindowDetails();
    void endWindowSounds();
    void endWindowTextNeverCut_data();
    void endWindowTextNeverCut();

    void waitWindowKinds_data();
    void waitWindowKinds();
    void waitWindowThroughUi();

    void reportWindowAutoValidate();
    void reportWindowEnterCloses();

    void cancelWindowBoxes_data();
    void cancelWindowBoxes();
    void cancelWindowValidatesItself();
    void cancelWindowCancelChangesNothing();

    void analysisWindow();
    void restoreOnStart();
    void exclusionListColumns();
    void exclusionListLeavesDescriptionsRoom();

    void pathLabelsKeepBothEnds_data();
    void pathLabelsKeepBothEnds();
    void errorPromptShowsTheWholeMessage_data();
    void errorPromptShowsTheWholeMessage();
    void startMessageKeepsItsWidth();
    void endWindowDetailsLinkKeepsItOpen();
    void windowsCarryTheSuiteIcon_data();
    void windowsCarryTheSuiteIcon();

    void screenshots();

    void traceWindowColoursAndSave();
    void traceWindowFollowsARun();

private:
    // The engine's UI for the whole run; its address is handed to EngineUi::setInstance, so being
    // a member keeps it alive as long as any test can reach it.
    WidgetEngineUi m_ui;
};

void TestEngineForms::initTestCase()
{
    // Every expected caption, number and duration in the tests is French, so the locale is set
    // before any form is built.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EngineUi::setInstance(&m_ui);
}

void TestEngineForms::cleanup()
{
    // Runs after each test, passing or not: drops any queued message-box answer, shows all windows
    // again, puts timers back to real time and stops recording sounds, so one test's setup never
    // leaks into the next.
    clearNextAnswer();
    m_ui.setDisplayFlags(true, true, true);
    Clock::setIntervalPercent(100);
    sv::platform::setSoundRecorder({});
}

// --- error prompt ---------------------------------------------------------------------------

void TestEngineForms::errorPromptCountdown_data()
{
    QTest::addColumn<int>("defaultAction");
    QTest::addColumn<QString>("caption");
    // %1 is filled in by the test with the seconds left on each tick.
    QTest::newRow("retry") << int(DialogRetry) << QStringLiteral("&Réessayer = %1");
    QTest::newRow("ignore") << int(DialogIgnore) << QStringLiteral("&Ignorer = %1");
    QTest::newRow("abort") << int(DialogAbort) << QStringLiteral("&Annuler copie = %1");
}

void TestEngineForms::errorPromptCountdown()
{
    QFETCH(int, defaultAction);
    QFETCH(QString, caption);
    // Delay 3 in AskWithAutoChoice mode: the form is counting from the start, and the default
    // action's button is both the dialog's default and the focused widget before any tick.
    TErrorForm form(failedFile(), 2, errorOptions(ErrorMode::AskWithAutoChoice, defaultAction, 3));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.isCounting());
    QPushButton *def = form.defaultButton();
    QVERIFY(def);
    QVERIFY(def->isDefault());
    QCOMPARE(QApplication::focusWidget(), def);
    auto *stop = child<QPushButton>(&form, "StopCntBtn");
    // The pause button stays hidden until the first tick.
    QVERIFY(!stop->isVisible());

    // Each onTimer call is one tick; with delay 3 the caption reads 2, then 1, then 0, and the
    // window is still open while 0 is shown.
    for (int left = 2; left >= 0; --left) {
        form.onTimer();
        QCOMPARE(def->text(), caption.arg(left));
        QVERIFY(stop->isVisible());
        QVERIFY(form.isVisible());
    }
    // The tick that finds the count at 0 takes the default action.
    form.onTimer();
    // The form hides itself and its result is the default action, the same value the row passed
    // in.
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), defaultAction);
}

void TestEngineForms::errorPromptAttemptsText_data()
{
    QTest::addColumn<int>("attemptsLeft");
    QTest::addColumn<QString>("text");
    // With attempts left the sentence names the retries count from errorOptions; with none left
    // only its first part remains, trailing space included.
    QTest::newRow("two left") << 2 << QStringLiteral("Choix automatique activé. 3 tentatives restantes.");
    QTest::newRow("none left") << 0 << QStringLiteral("Choix automatique activé. ");
}

void TestEngineForms::errorPromptAttemptsText()
{
    QFETCH(int, attemptsLeft);
    QFETCH(QString, text);
    TErrorForm form(failedFile(), attemptsLeft, errorOptions(ErrorMode::AskWithAutoChoice, DialogRetry, 5));
    form.show();
    // The attempts line is written by the tick, so one tick is needed before reading it.
    form.onTimer();
    QCOMPARE(child<QLabel>(&form, "lblSeconds")->text(), text);
    QCOMPARE(child<QLabel>(&form, "ErrorLabel")->text(), failedFile().message);
}

void TestEngineForms::errorPromptButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("abort") << QStringLiteral("btnAbort") << int(DialogAbort);
    QTest::newRow("ignore") << QStringLiteral("btnIgnore") << int(DialogIgnore);
    QTest::newRow("retry") << QStringLiteral("btnRetry") << int(DialogRetry);
    // Escape leaves this file and goes on with the others.
    QTest::newRow("escape") << QString() << int(DialogIgnore);
}

void TestEngineForms::errorPromptButtons()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    // Mode 1 asks without a countdown: the answer is the button pressed.
    int answer = -1;
    // The action is armed before errorPrompt because that call blocks in the modal loop until the
    // action answers it.
    onNextModal([&](QWidget *w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("Sarvio 4 [Erreur]"));
        QVERIFY(!static_cast<TErrorForm *>(w)->isCounting());
        // Without a countdown the seconds line stays empty.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblSeconds"))->text(), QString());
        if (button.isEmpty())
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    // The answer is the dialog's result: the pressed button's code, or DialogIgnore for Escape.
    answer = m_ui.errorPrompt(failedFile(), 2, errorOptions(ErrorMode::Ask, DialogRetry, 5));
    QCOMPARE(answer, result);
}

void TestEngineForms::errorPromptPauseKeepsItOpen()
{
    FastTimers fast(1); // one "second" is 10 ms
    bool stillOpen = false;
    onNextModal([&](QWidget *w) {
        auto *form = static_cast<TErrorForm *>(w);
        form->onTimer(); // the pause button shows with the countdown
        auto *stop = w->findChild<QPushButton *>(QStringLiteral("StopCntBtn"));
        // First click pauses the countdown; isCounting turns false at once.
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!form->isCounting());
        // Well past the delay: the prompt waits for the user.
        QTest::qWait(200);
        // Read before the later clicks, so it records whether the prompt outlived the 200 ms wait,
        // well past its 30 ms fast delay.
        stillOpen = w->isVisible();
        // The second click resumes the countdown and the third pauses it again, so the countdown
        // cannot choose for the user before the abort click lands.
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(form->isCounting());
        QTest::mouseClick(stop, Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnAbort")), Qt::LeftButton);
    });
    const int answer =
        m_ui.errorPrompt(failedFile(), 1, errorOptions(ErrorMode::AskWithAutoChoice, DialogRetry, 3));
    QVERIFY(stillOpen);
    QCOMPARE(answer, int(DialogAbort));

    // Left alone, the same prompt retries by itself.
    QElapsedTimer t;
    // Delay 5 at 1% is about 50 ms; the 5000 ms bound equals the delay at real speed, so it fails
    // if the timers were not scaled.
    t.start();
    QCOMPARE(m_ui.errorPrompt(failedFile(), 1, errorOptions(ErrorMode::AskWithAutoChoice, DialogRetry, 5)),
             int(DialogRetry));
    QVERIFY(t.elapsed() < 5000);
}

void TestEngineForms::errorPromptAsksNothingWithoutMessage()
{
    // NoMessage opens no window and returns the default action directly.
    QCOMPARE(m_ui.errorPrompt(failedFile(), 2, errorOptions(ErrorMode::NoMessage, DialogIgnore, 5)),
             int(DialogIgnore));
}

// --- start message --------------------------------------------------------------------------

void TestEngineForms::startMessageOffAnswersYes()
{
    // With show off the answer is yes even though autoChoice and defaultNo are set, and no modal
    // window appears.
    TMessageOpt m;
    m.show = false;
    m.autoChoice = true;
    m.defaultNo = true;
    QVERIFY(m_ui.startMessage(m));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestEngineForms::startMessageAutomaticChoice_data()
{
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<QString>("word");
    QTest::newRow("no") << true << QStringLiteral("Non");
    QTest::newRow("yes") << false << QStringLiteral("Oui");
}

void TestEngineForms::startMessageAutomaticChoice()
{
    QFETCH(bool, defaultNo);
    QFETCH(QString, word);
    TMessageOpt m;
    m.show = true;
    m.autoChoice = true;
    m.defaultNo = defaultNo;
    // Delay 10: nine ticks show 9 down to 1 seconds, and the tenth closes the form with the
    // default; unlike the error prompt, 0 is never shown.
    m.delay = 10;
    m.text = QStringLiteral("Lancer la sauvegarde ?");

    TDialogForm form(m);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio 4"));
    QCOMPARE(child<QLabel>(&form, "TextLabel")->text(), m.text);
    QVERIFY(form.isCounting());
    for (int left = 9; left >= 1; --left) {
        form.onTimer();
        QCOMPARE(child<QLabel>(&form, "DefaultChoice")->text(),
                 QStringLiteral("Choix automatique (%1) dans %2 seconde(s)...").arg(word).arg(left));
        QVERIFY(form.isVisible());
    }
    form.onTimer();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.answeredYes(), !defaultNo);

    // The same through the engine's interface, on fast timers.
    FastTimers fast(1);
    // The FastTimers object is declared only here, so the direct form above ran on real-time
    // settings and only this call runs at 1%.
    QCOMPARE(m_ui.startMessage(m), !defaultNo);
}

void TestEngineForms::startMessageDelayZeroWaitsForUser()
{
    TMessageOpt m;
    m.show = true;
    m.autoChoice = true;
    m.defaultNo = true;
    // Delay 0 with autoChoice on means no automatic choice at all: the window waits for a click.
    m.delay = 0;
    m.text = QStringLiteral("Lancer ?");
    FastTimers fast(1);
    bool stillOpen = false;
    int count = 0;
    onNextModal([&](QWidget *w) {
        QTest::qWait(200);
        stillOpen = w->isVisible();
        count = static_cast<TDialogForm *>(w)->count();
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnYes")), Qt::LeftButton);
    });
    QVERIFY(m_ui.startMessage(m));
    QVERIFY(stillOpen);
    // After 200 ms of 10 ms ticks the count is below zero yet the window was still open, so no
    // tick ends the dialog when the delay is 0.
    QVERIFY(count < 0);
}

// --- copy window ----------------------------------------------------------------------------

void TestEngineForms::copyWindowPauseRestoresTitle()
{
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    // The copy window returned by m_ui is a FormCopyWindow; the cast reaches the Qt form behind it
    // to inspect its widgets.
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    QVERIFY(form && form->isVisible());
    // A title the engine changed during the run comes back exactly.
    form->setWindowTitle(QStringLiteral("Sarvio - copie 3/7"));
    auto *pause = child<QPushButton>(form, "btnPause");
    QCOMPARE(pause->text(), QStringLiteral("&Pause"));
    QCOMPARE(pause->toolTip(), QStringLiteral("Cliquez ici pour mettre la copie en pause"));
    QCOMPARE(child<QPushButton>(form, "btnCancel")->toolTip(),
             QStringLiteral("Cliquez ici pour annuler la copie"));

    // Pause sets run.pauseRequested and swaps the button caption to &Reprendre; a second click
    // clears the flag and puts caption and title back.
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(run.pauseRequested);
    QCOMPARE(form->windowTitle(), QStringLiteral("Sarvio - copie 3/7 [En pause]"));
    QCOMPARE(pause->text(), QStringLiteral("&Reprendre"));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(!run.pauseRequested);
    QCOMPARE(form->windowTitle(), QStringLiteral("Sarvio - copie 3/7"));
    QCOMPARE(pause->text(), QStringLiteral("&Pause"));
    w.closeWindow();
    QVERIFY(!w.isShown());
}

void TestEngineForms::copyWindowCloseBoxAsks()
{
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    QTest::mouseClick(child<QPushButton>(form, "btnPause"), Qt::LeftButton);
    QVERIFY(run.pauseRequested);

    setNextAnswer(MsgAnswer::No);
    // With No queued, the close event is ignored: close returns false, the form stays, and the
    // paused state is left exactly as it was.
    QVERIFY(!form->close());
    QCOMPARE(lastText(), kAbandonQuestion);
    QCOMPARE(lastText(), QStringLiteral("Attention, en abandonnant maintenant la copie, vous risquez "
                                        "\r\nde rendre votre sauvegarde incohérente.\r\nArrêter ?"));
    QVERIFY(form->isVisible());
    QVERIFY(!run.cancelRequested);
    QVERIFY(run.pauseRequested);

    // With Yes, close succeeds, cancelRequested is set and pauseRequested cleared so the run is
    // not left waiting paused, and the pause suffix leaves the title.
    setNextAnswer(MsgAnswer::Yes);
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QVERIFY(run.cancelRequested);
    QVERIFY(!run.pauseRequested);
    QCOMPARE(form->windowTitle(), QStringLiteral("Sarvio"));
    w.closeWindow();
}

void TestEngineForms::copyWindowCancelButton()
{
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    auto *cancel = child<QPushButton>(form, "btnCancel");
    QCOMPARE(cancel->text(), QStringLiteral("&Annuler"));
    // The cancel button asks the same question as the close box; No leaves the run untouched.
    setNextAnswer(MsgAnswer::No);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!run.cancelRequested);
    setNextAnswer(MsgAnswer::Yes);
    // The second click, answered Yes, only sets cancelRequested.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(run.cancelRequested);
    // Cancelling by the button leaves the window to the engine, which closes it.
    QVERIFY(form->isVisible());
    // closeWindow is the engine's way to dismiss the form once the run has stopped.
    w.closeWindow();
    QVERIFY(!w.isShown());
}

void TestEngineForms::copyWindowWarnings()
{
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    auto *pages = child<QTabWidget>(form, "PageControl");
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->tabText(0), QStringLiteral("Progression"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Avertissements"));
    auto *list = child<QTreeWidget>(form, "lvWarnings");
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Description :"));

    // Adding a warning switches to the Avertissements page, since AutoShowWarn is on by default;
    // each call adds one item.
    w.addWarning(QStringLiteral("premier"));
    w.addWarning(QStringLiteral("second"));
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(list->topLevelItemCount(), 2);

    // The list's context actions are, in order, copy, cut and clear.
    const QList<QAction *> actions = list->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("&Copier le texte"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Co&uper le texte"));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("&Effacer le texte"));

    // The clipboard is cleared first so the comparison only sees what the action put there.
    QGuiApplication::clipboard()->clear();
    actions.at(0)->trigger();
    // Copy joins the items with a newline and leaves the list as it was.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("premier\nsecond"));
    QCOMPARE(list->topLevelItemCount(), 2);
    QGuiApplication::clipboard()->clear();
    // Cut puts the same text on the clipboard and then empties the list.
    actions.at(1)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("premier\nsecond"));
    QCOMPARE(list->topLevelItemCount(), 0);
    w.addWarning(QStringLiteral("troisième"));
    // Clear empties the list, here holding the one warning added after the cut.
    actions.at(2)->trigger();
    QCOMPARE(list->topLevelItemCount(), 0);
    w.closeWindow();
}

void TestEngineForms::copyWindowWarningsStayBehindWhenAsked()
{
    // With AutoShowWarn off the warning still reaches the list but the window stays on its first
    // page.
    sv::shared::writeSetting(sv::shared::Setting::AutoShowWarn, false);
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    w.addWarning(QStringLiteral("avertissement"));
    QCOMPARE(child<QTabWidget>(form, "PageControl")->currentIndex(), 0);
    QCOMPARE(child<QTreeWidget>(form, "lvWarnings")->topLevelItemCount(), 1);
    w.closeWindow();
    sv::shared::writeSetting(sv::shared::Setting::AutoShowWarn, true);
}

void TestEngineForms::copyWindowRefreshIsThrottled()
{
    // TestClock makes Clock::now move only through advanceMs, so the loop's 6000 files span
    // exactly 6000 ms whatever the machine's speed.
    TestClock clock;
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    auto *status = child<QLabel>(form, "lblStatus");

    // 6000 small files in six seconds of the run, the engine refreshing around each of them.
    int updates = 0;
    // Only changes of the status text are counted, so a refresh that redraws the same text counts
    // nothing.
    QString shown = status->text();
    // Refresh is called twice per file, 12000 calls, yet 6 to 8 changes are allowed over 6000 ms:
    // about one redraw a second, the rest dropped by the throttle.
    for (int i = 0; i < 6000; ++i) {
        w.perFileDisplay(QStringLiteral("/src/f%1.txt -> /dst/f%1.txt").arg(i), 10);
        w.refresh();
        w.fileCopied(10);
        w.refresh();
        clock.advanceMs(1);
        if (status->text() != shown) {
            shown = status->text();
            ++updates;
        }
    }
    QVERIFY2(updates >= 6 && updates <= 8, qPrintable(QString::number(updates)));
    // Counting is not throttled: 6000 files at 10 bytes each give 60000 bytes.
    QCOMPARE(w.fileCount(), 6000);
    QCOMPARE(w.byteTotal(), 60000.0);
    w.closeWindow();
}

void TestEngineForms::copyWindowLabels()
{
    TestClock clock;
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    // Before any file the search image and the analysis label show, the file image is hidden and
    // the cursor is busy.
    QVERIFY(child<QLabel>(form, "imgSearch")->isVisible());
    QVERIFY(child<QLabel>(form, "lblAnalyse")->isVisible());
    QVERIFY(!child<QLabel>(form, "imgFile")->isVisible());
    QCOMPARE(form->cursor().shape(), Qt::BusyCursor);

    // fileCopied adds one file and its bytes; perFileDisplay takes "source -> target" with the
    // current file's size.
    w.fileCopied(2048);
    w.perFileDisplay(QStringLiteral("/src/a.txt ->  /dst/a.txt "), 1536);
    w.setFilePercent(40);
    w.refresh();
    QVERIFY(!child<QLabel>(form, "imgSearch")->isVisible());
    QVERIFY(!child<QLabel>(form, "lblAnalyse")->isVisible());
    QVERIFY(child<QLabel>(form, "imgFile")->isVisible());
    // The parts around the arrow come out trimmed: the extra space before /dst and the trailing
    // one are gone, and the two spaces after each colon belong to the captions.
    QCOMPARE(child<QLabel>(form, "lblSource")->text(), QStringLiteral("Source :  /src/a.txt"));
    QCOMPARE(child<QLabel>(form, "lblTarget")->text(), QStringLiteral("Cible :  /dst/a.txt"));
    QCOMPARE(child<QLabel>(form, "lblSize")->text(),
             QStringLiteral("Taille : %1").arg(sv::shared::FormatSize(1536)));
    // The status counts the one copied file with the 2048 bytes given to fileCopied, not the 1536
    // of the displayed file.
    QCOMPARE(
        child<QLabel>(form, "lblStatus")->text(),
        QStringLiteral("<b>Status : </b> 1 fichier(s) traité(s) (%1)").arg(sv::shared::FormatSize(2048)));
    QCOMPARE(child<QProgressBar>(form, "pbFile")->value(), 40);

    // A long path is shortened to fit its label.
    const QString deep = QStringLiteral("/src/") + QString(60, QLatin1Char('d')) + QStringLiteral("/") +
                         QString(60, QLatin1Char('e')) + QStringLiteral("/fichier.txt");
    // Both path parts are over 60 characters deep, too long for the label at the form's default
    // width.
    w.perFileDisplay(deep, 1);
    // The clock moves by one refresh interval so the next refresh is not throttled away.
    clock.advanceMs(TMainCopyForm::kRefreshMs);
    w.refresh();
    const QString source = child<QLabel>(form, "lblSource")->text();
    QVERIFY(source.startsWith(QStringLiteral("Source :  /src/")));
    // U+2026 is the ellipsis that marks where the middle of the path was cut; the start and the
    // file name stay.
    QVERIFY(source.contains(QChar(0x2026)));
    QVERIFY(source.endsWith(QStringLiteral("fichier.txt")));
    w.closeWindow();
}

void TestEngineForms::copyWindowArchiveLayout()
{
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    TMainCopyForm *form = static_cast<FormCopyWindow &>(w).form();
    auto *bar = child<QProgressBar>(form, "pbFile");
    auto *label = child<QLabel>(form, "lblArchive");
    // The archive layout hides the file bar and shows the archive name in its place.
    w.setArchiveLayout(QStringLiteral("Sauvegarde.zip"));
    QVERIFY(!bar->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Ajout des fichiers à Sauvegarde.zip"));
    QVERIFY(label->isVisible());

    // The first progress value brings the bar back and hides the label.
    w.archiveProgress(10);
    QVERIFY(bar->isVisible());
    QVERIFY(!label->isVisible());
    QCOMPARE(bar->value(), 10);
    w.archiveProgress(13); // only steps of 5 reach the bar
    QCOMPARE(bar->value(), 10);
    w.archiveProgress(15);
    QCOMPARE(bar->value(), 15);
    // At 99 the bar gives way to the label again, now with the generic wording instead of the
    // archive's name.
    w.archiveProgress(99);
    QVERIFY(!bar->isVisible());
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("(Ajout des fichiers à l'archive...)"));
    w.closeWindow();
}

void TestEngineForms::copyWindowHiddenByDisplayFlags()
{
    // With all display flags off the copy window is never shown, but counting still happens behind
    // it, as fileCount shows.
    m_ui.setDisplayFlags(false, false, false);
    TCopyRun run;
    CopyWindow &w = m_ui.copyWindow();
    w.showWindow(&run);
    QVERIFY(!w.isShown());
    w.perFileDisplay(QStringLiteral("/a"), 5);
    w.fileCopied(5);
    w.refresh();
    QCOMPARE(w.fileCount(), 1);
    w.closeWindow();

    // The wait window is not even created with the flags off.
    m_ui.showWait(WaitKind::RunStart);
    QVERIFY(!m_ui.waitForm());
    EndWindowCall call;
    call.text = QStringLiteral("rien");
    QElapsedTimer t;
    t.start();
    m_ui.endWindow(call); // would wait for a key if it were shown
    QVERIFY(!QApplication::activeModalWidget());
}

// --- end window -----------------------------------------------------------------------------

void TestEngineForms::endWindow_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("copyFinished");
    QTest::addColumn<bool>("autoClose");
    QTest::addColumn<QString>("header");
    QTest::newRow("success, finished, auto close")
        << true << true << true << QStringLiteral("La copie est terminée.");
    QTest::newRow("success, kept open") << true << true << false << QStringLiteral("La copie est terminée.");
    QTest::newRow("error after the copy")
        << false << true << false << QStringLiteral("La copie n'a pu être effectuée correctement");
    QTest::newRow("stopped before the copy")
        << false << false << false << QStringLiteral("La copie n'a pu être effectuée correctement");
}

void TestEngineForms::endWindow()
{
    QFETCH(bool, success);
    QFETCH(bool, copyFinished);
    QFETCH(bool, autoClose);
    QFETCH(QString, header);
    TestClock clock;
    EndWindowCall call;
    call.success = success;
    call.copyFinished = copyFinished;
    call.autoClose = autoClose;
    call.text = QStringLiteral("2 nouveau(x) fichier(s) copié(s)");
    if (!success)
        call.details = QStringLiteral("Disque plein");
    // TestClock stops time, so a start 100 s back gives a fixed duration to compare with
    // FormatDuration.
    call.start = Clock::now().addSecs(-100);
    TStopForm form(call);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio [Terminé]"));
    QCOMPARE(child<QLabel>(&form, "lblHeader")->text(), header);
    QCOMPARE(child<QLabel>(&form, "lblText")->text(), call.text);
    // Details exist only for failures here, and their label shows only then.
    QCOMPARE(child<QLabel>(&form, "lblDetails")->isVisible(), !success);
    QCOMPARE(child<QLabel>(&form, "lblPressKey")->isVisible(), !autoClose);
    QCOMPARE(child<QLabel>(&form, "lblPressKey")->text(),
             QStringLiteral("(Pressez une touche pour fermer cette fenêtre)"));
    auto *duration = child<QLabel>(&form, "lblDuration");
    // The duration line appears only when the copy finished, and the form then grows past its
    // short height; otherwise it keeps exactly kShortHeight.
    QCOMPARE(duration->isVisible(), copyFinished);
    if (copyFinished) {
        QCOMPARE(duration->text(), sv::shared::FormatDuration(call.start, Clock::now()));
        QVERIFY(form.height() > TStopForm::kShortHeight);
    } else {
        QCOMPARE(form.height(), TStopForm::kShortHeight);
    }
    QCOMPARE(form.autoCloses(), autoClose);
}

void TestEngineForms::endWindowTextNeverCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("copyFinished");
    QTest::newRow("six-digit count and size")
        << "123456 nouveau(x) fichier(s) copié(s), soit un total de 987,65 Mo" << true;
    QTest::newRow("several lines")
        << "Le dossier de destination est plein.\r\nLa copie s'est arrêtée après "
           "123456 fichiers.\r\nFichiers non copiés : 4321.\r\nLibérez de la "
           "place sur le disque de destination puis relancez la copie.\r\nDossier : /sauvegardes/"
           "mensuelles\r\nDisque : 0 octet libre"
        << true;
    QTest::newRow("long path") << "Impossible d'ouvrir /home/utilisateur/Documents/Projets/2026/Comptabilité/"
                                  "Rapprochements_bancaires_trimestriels/export.csv"
                               << false;
}

// Whatever the text, every line of the end window is whole: nothing is cut at
// the window's edge, a size is never split from its unit.
void TestEngineForms::endWindowTextNeverCut()
{
    QFETCH(QString, text);
    QFETCH(bool, copyFinished);
    TestClock clock;
    EndWindowCall call;
    // Only the long-path row, whose text starts with "Impossible", is a failure.
    call.success = !text.startsWith("Impossible");
    call.copyFinished = copyFinished;
    call.text = text;
    // 3700 s back makes a duration of over an hour, the longest text that line can hold.
    call.start = Clock::now().addSecs(-3700);
    TStopForm form(call);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Every visible label with text must lie inside the form, be at least as wide as its minimum
    // size hint and as tall as its text needs at its width.
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QString what = label->objectName();
        QVERIFY2(form.rect().contains(label->geometry()), qPrintable(what));
        QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(what));
        // A wrapped label needs heightForWidth at its actual width; an unwrapped one needs its
        // plain size hint height.
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(what));
    }
    // The source text has "987,65 Mo" with a plain space, so the label must have replaced it,
    // keeping the size and its unit from wrapping apart.
    QVERIFY(!child<QLabel>(&form, "lblText")->text().contains(" Mo"));
}

void TestEngineForms::endWindowAutoClosesOnlyWhenAsked()
{
    FastTimers fast(1); // 6.5 s become 65 ms
    EndWindowCall call;
    call.success = true;
    call.autoClose = true;
    call.text = QStringLiteral("fini");
    QElapsedTimer t;
    t.start();
    // With autoClose the window closes on its own timer; 3000 ms is far above the 65 ms it takes
    // at 1%.
    m_ui.endWindow(call);
    QVERIFY(t.elapsed() < 3000);

    // Without auto close the window waits: still there well after its 6.5 "seconds".
    call.autoClose = false;
    // Set inside the action after a 300 ms wait, well past the 65 ms auto-close time.
    bool stillOpen = false;
    onNextModal([&](QWidget *w) {
        QTest::qWait(300);
        stillOpen = w->isVisible();
        QTest::keyClick(w, Qt::Key_Space);
    });
    m_ui.endWindow(call);
    QVERIFY(stillOpen);
}

void TestEngineForms::endWindowClosesOnKeyAndClick()
{
    EndWindowCall call;
    call.success = false;
    call.text = QStringLiteral("erreur");
    {
        TStopForm form(call);
        form.show();
        // Any key closes the window, here an ordinary letter.
        QTest::keyClick(&form, Qt::Key_A);
        QVERIFY(!form.isVisible());
    }
    {
        TStopForm form(call);
        form.show();
        // A click on a label inside the window closes it as well.
        QTest::mouseClick(child<QLabel>(&form, "lblText"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
}

void TestEngineForms::endWindowDetails()
{
    EndWindowCall call;
    call.success = false;
    call.text = QStringLiteral("La copie est terminée mais des erreurs se sont produites.");
    call.details = QStringLiteral("Disque plein");
    TStopForm form(call);
    form.show();
    // The answer is queued before showDetails because the details come in a message box.
    setNextAnswer(MsgAnswer::Ok);
    // The box text is a fixed sentence, two line breaks and the details; the end window stays open
    // behind it.
    form.showDetails();
    QCOMPARE(lastText(),
             QStringLiteral("L'erreur renvoyée par Sarvio est la suivante :\r\n\r\nDisque plein"));
    QVERIFY(form.isVisible());
}

void TestEngineForms::endWindowSounds()
{
    QTemporaryDir dir;
    const QString ok = dir.filePath(QStringLiteral("ok.wav"));
    const QString err = dir.filePath(QStringLiteral("err.wav"));
    // A few bytes are written so each sound file exists on disk.
    for (const QString &f : {ok, err}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    using namespace sv::shared;
    writeSetting(Setting::SndFinishedOK, ok);
    writeSetting(Setting::SndFinishedErr, err);
    QStringList played;
    // The recorder collects each sound path played instead of leaving it to the platform.
    sv::platform::setSoundRecorder([&](const QString &p) { played << p; });

    EndWindowCall call;
    call.success = true;
    {
        TStopForm form(call);
        form.show();
    }
    call.success = false;
    {
        TStopForm form(call);
        form.show();
    }
    // Showing the form plays the sound at once: success plays ok.wav, failure err.wav, one each.
    QCOMPARE(played, QStringList({ok, err}));

    // With UseSound off nothing plays and soundFileFor returns an empty path.
    writeSetting(Setting::UseSound, false);
    {
        TStopForm form(call);
        form.show();
    }
    QCOMPARE(played.size(), 2);
    // Checked while UseSound is still off; the next lines turn it on again.
    QCOMPARE(soundFileFor(SoundKind::EndOk), QString());
    writeSetting(Setting::UseSound, true);
    // The error prompt uses the same file as a failed end, and messages have no file set here.
    QCOMPARE(soundFileFor(SoundKind::ErrorPrompt), err);
    QCOMPARE(soundFileFor(SoundKind::Message), QString());
}

// --- wait window ----------------------------------------------------------------------------

void TestEngineForms::waitWindowKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("description");
    const QString wait = QStringLiteral("Veuillez patienter...");
    const QString net = QStringLiteral("Initialisation des connexions réseau...");
    QTest::newRow("0") << 0 << QStringLiteral("Envoi du rapport par mail")
                       << QStringLiteral("Veuillez patienter, votre rapport est en cours d'envoi...");
    QTest::newRow("1") << 1 << QStringLiteral("Exécution du programme pré-copie...")
                       << QStringLiteral("Veuillez patientez pendant l'exécution du programme...");
    QTest::newRow("2") << 2 << wait << QString();
    QTest::newRow("3") << 3 << wait << QStringLiteral("Effacement de fichiers en cours...");
    QTest::newRow("4") << 4 << net << QStringLiteral("Connexion d'un disque réseau...");
    QTest::newRow("5") << 5 << net << QStringLiteral("Déconnexion d'un disque réseau...");
    QTest::newRow("6") << 6 << wait << QStringLiteral("Suppression des fichiers obsolètes...");
    QTest::newRow("7") << 7 << wait << QStringLiteral("Chargement des fichiers de restauration...");
    QTest::newRow("8") << 8 << wait << QStringLiteral("Initialisation de la restauration");
    QTest::newRow("9") << 9 << wait << QStringLiteral("Copie des données de restauration...");
    QTest::newRow("10") << 10 << wait << QStringLiteral("Initialisation en cours...");
    QTest::newRow("11") << 11 << QStringLiteral("Sauvegarde du registre...")
                        << QStringLiteral("Patientez durant la sauvegarde du registre...");
    QTest::newRow("12") << 12 << wait << QStringLiteral("Sauvegarde des préférences...");
}

void TestEngineForms::waitWindowKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, header);
    QFETCH(QString, description);
    // Rows 0 to 12 are cast straight to WaitKind, so the rows follow the enum's order.
    TWaitForm form(static_cast<WaitKind>(kind));
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio"));
    QCOMPARE(child<QLabel>(&form, "lblHeader")->text(), header);
    QCOMPARE(child<QLabel>(&form, "lblDescription")->text(), description);
    // Kind 2 has no description, and its label is hidden rather than left empty.
    QCOMPARE(child<QLabel>(&form, "lblDescription")->isVisible(), !description.isEmpty());
}

void TestEngineForms::waitWindowThroughUi()
{
    // Through the UI the wait window is modeless, so the engine keeps running while it shows.
    m_ui.showWait(WaitKind::RunStart);
    QVERIFY(m_ui.waitForm() && m_ui.waitForm()->isVisible());
    QVERIFY(!m_ui.waitForm()->isModal());
    // A second showWait reuses the window with the new kind instead of opening another.
    m_ui.showWait(WaitKind::Registry);
    QCOMPARE(m_ui.waitForm()->kind(), WaitKind::Registry);
    // hideWait drops the form, so waitForm returns null afterwards.
    m_ui.hideWait();
    QVERIFY(!m_ui.waitForm());
}

// --- report window --------------------------------------------------------------------------

void TestEngineForms::reportWindowAutoValidate()
{
    const QStringList lines{QStringLiteral("****** Début de la copie"), QStringLiteral("ligne 2")};
    {
        // Without auto-validate the notice is hidden and the close button keeps its plain caption.
        TShowRptForm form(lines, false);
        form.show();
        QVERIFY(!child<QLabel>(&form, "lblAutoValidate")->isVisible());
        QCOMPARE(child<QPushButton>(&form, "btnClose")->text(), QStringLiteral("&Fermer"));
    }
    // With auto-validate the countdown runs 30 seconds: ticks show 29 down to 1, and the thirtieth
    // closes the window.
    TShowRptForm form(lines, true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *memo = child<QPlainTextEdit>(&form, "MemoReport");
    QCOMPARE(memo->toPlainText(), lines.join(QLatin1Char('\n')));
    QVERIFY(memo->isReadOnly());
    // Focus goes to the read-only report so it can be scrolled from the keyboard.
    QCOMPARE(QApplication::focusWidget(), memo);
    QCOMPARE(child<QLabel>(&form, "lblAutoValidate")->text(),
             QStringLiteral("Le dialogue va être automatiquement validé au bout de 30 secondes."));
    QVERIFY(child<QLabel>(&form, "lblAutoValidate")->isVisible());
    auto *close = child<QPushButton>(&form, "btnClose");
    for (int left = 29; left >= 1; --left) {
        form.onTimer();
        QCOMPARE(close->text(), QStringLiteral("Fermer = %1").arg(left));
        QVERIFY(form.isVisible());
    }
    form.onTimer();
    QVERIFY(!form.isVisible());
}

void TestEngineForms::reportWindowEnterCloses()
{
    // The report's text starts from the given lines joined with newlines, here a single one.
    TShowRptForm form({QStringLiteral("ligne")}, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Return sent to the focused widget accepts the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

// --- cancellation window --------------------------------------------------------------------

void TestEngineForms::cancelWindowBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    // Each row carries a setter that turns on the job option its box is about, and a check that
    // holds once that box's choice is applied.
    QTest::addColumn<std::function<void(TDuvarelRec &)>>("use");
    QTest::addColumn<std::function<bool(const TDuvarelRec &)>>("applied");

    QTest::newRow("restore info")
        << QStringLiteral("cbDontSaveRpt")
        << QStringLiteral("Ne pas sauvegarder le rapport de restauration (et conserver l'ancien)")
        << std::function<void(TDuvarelRec &)>([](TDuvarelRec &r) { r.options.restore.use = true; })
        << std::function<bool(const TDuvarelRec &)>(
               [](const TDuvarelRec &r) { return r.options.internal.cancelNoRestoreInfo; });
    QTest::newRow("burn")
        << QStringLiteral("cbDontBurn") << QStringLiteral("Ne pas effectuer les opérations de gravure")
        << std::function<void(TDuvarelRec &)>([](TDuvarelRec &r) { r.options.burn.use = true; })
        << std::function<bool(const TDuvarelRec &)>([](const TDuvarelRec &r) { return !r.options.burn.use; });
    QTest::newRow("program after") << QStringLiteral("cbDontRunPg")
                                   << QStringLiteral("Ne pas lancer les programmes post-copie")
                                   << std::function<void(TDuvarelRec &)>(
                                          [](TDuvarelRec &r) { r.options.programs.after.use = true; })
                                   << std::function<bool(const TDuvarelRec &)>(
                                          [](const TDuvarelRec &r) { return !r.options.programs.after.use; });
    QTest::newRow("network") << QStringLiteral("cbDontNetUnmount")
                             << QStringLiteral("Ne pas démonter les disques réseau")
                             << std::function<void(TDuvarelRec &)>([](TDuvarelRec &r) {
                                    r.options.net.target.use = true;
                                    r.options.net.target.unmountAtEnd = true;
                                    r.options.net.source.use = true;
                                    r.options.net.source.unmountAtEnd = true;
                                })
                             << std::function<bool(const TDuvarelRec &)>([](const TDuvarelRec &r) {
                                    return !r.options.net.target.unmountAtEnd &&
                                           !r.options.net.source.unmountAtEnd;
                                });
    QTest::newRow("report") << QStringLiteral("cbDontProcessRpt")
                            << QStringLiteral("Ne pas traiter de rapports")
                            << std::function<void(TDuvarelRec &)>(
                                   [](TDuvarelRec &r) { r.options.report.use = true; })
                            << std::function<bool(const TDuvarelRec &)>(
                                   [](const TDuvarelRec &r) { return !r.options.report.use; });
    QTest::newRow("state") << QStringLiteral("cbDontChangeState")
                           << QStringLiteral("Ne pas éteindre/redémarrer le PC")
                           << std::function<void(TDuvarelRec &)>(
                                  [](TDuvarelRec &r) { r.options.changeState = true; })
                           << std::function<bool(const TDuvarelRec &)>(
                                  [](const TDuvarelRec &r) { return !r.options.changeState; });
    QTest::newRow("zip") << QStringLiteral("cbZIPDelete") << QStringLiteral("Supprimer l'archive ZIP")
                         << std::function<void(TDuvarelRec &)>([](TDuvarelRec &r) {
                                r.options.zip.use = true;
                                r.options.zip.archiveName = QStringLiteral("Sauvegarde.zip");
                            })
                         << std::function<bool(const TDuvarelRec &)>(
                                [](const TDuvarelRec &r) { return r.options.internal.cancelDeleteArchive; });
    // A raw destination that differs from the resolved one, here by a placeholder, offers
    // cbDontStamp just as an interactively chosen target does.
    QTest::newRow("dynamic target")
        << QStringLiteral("cbDontStamp")
        << QStringLiteral("Ne pas considérer cette copie comme valide pour le gestionnaire de versions")
        << std::function<void(TDuvarelRec &)>([](TDuvarelRec &r) {
               r.options.internal.rawDestination = QStringLiteral("/media/save/%SV_DATE%");
           })
        << std::function<bool(const TDuvarelRec &)>(
               [](const TDuvarelRec &r) { return r.options.internal.cancelNoVersionStamp; });
    // Shares its box with the row above, which is why ten rows name nine boxes.
    QTest::newRow("chosen target")
        << QStringLiteral("cbDontStamp")
        << QStringLiteral("Ne pas considérer cette copie comme valide pour le gestionnaire de versions")
        << std::function<void(TDuvarelRec &)>(
               [](TDuvarelRec &r) { r.options.internal.destChosenInteractively = true; })
        << std::function<bool(const TDuvarelRec &)>(
               [](const TDuvarelRec &r) { return r.options.internal.cancelNoVersionStamp; });
    QTest::newRow("registry") << QStringLiteral("cbDontSaveReg")
                              << QStringLiteral("Ne pas sauvegarder le registre")
                              << std::function<void(TDuvarelRec &)>(
                                     [](TDuvarelRec &r) { r.options.registry.use = true; })
                              << std::function<bool(const TDuvarelRec &)>([](const TDuvarelRec &r) {
                                     return r.options.internal.cancelNoRegistry;
                                 });
}

void TestEngineForms::cancelWindowBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(std::function<void(TDuvarelRec &)>, use);
    QFETCH(std::function<bool(const TDuvarelRec &)>, applied);

    // A plain job with a fixed target offers nothing.
    TDuvarelRec plain;
    // The raw destination matches the resolved one, which is what makes the target fixed.
    plain.destination = QStringLiteral("/media/save");
    plain.options.internal.rawDestination = plain.destination;
    {
        TCancelForm form(plain);
        const QList<QCheckBox *> boxes = form.findChildren<QCheckBox *>();
        // All nine boxes exist even when none applies; they are disabled, not hidden.
        QCOMPARE(boxes.size(), 9);
        for (QCheckBox *b : boxes)
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    }

    // The record starts as the plain job with only this row's option turned on.
    TDuvarelRec rec = plain;
    use(rec);
    TCancelForm form(rec);
    QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio 4"));
    // Exactly the row's box is enabled; every box is then ticked to check that disabled ones are
    // ignored.
    for (QCheckBox *b : form.findChildren<QCheckBox *>()) {
        QCOMPARE(b->isEnabled(), b->objectName() == box);
        b->setChecked(true); // a disabled box ticked by mistake must change nothing
    }
    QCOMPARE(child<QCheckBox>(&form, qPrintable(box))->text(), caption);
    form.show();
    // OK closes the form but does not touch the record: applyCancelChoices is the only step that
    // changes it.
    QTest::mouseClick(child<QPushButton>(&form, "btnOk"), Qt::LeftButton);
    QVERIFY(!applied(rec));
    // The form's choices carry only the enabled box, so applying them changes just this row's
    // option.
    applyCancelChoices(form.choices(), rec);
    QVERIFY(applied(rec));

    // Only the offered box changed the record.
    TDuvarelRec expected = plain;
    // Expected is the same record with every available choice applied, built without the form.
    use(expected);
    // The comparisons below cover four fields that other rows would change, so a choice from a
    // disabled box would show up as a mismatch.
    applyCancelChoices(cancelChoicesAvailable(expected), expected);
    QCOMPARE(rec.options.burn.use, expected.options.burn.use);
    QCOMPARE(rec.options.report.use, expected.options.report.use);
    QCOMPARE(rec.options.internal.cancelDeleteArchive, expected.options.internal.cancelDeleteArchive);
    QCOMPARE(rec.options.internal.cancelNoRegistry, expected.options.internal.cancelNoRegistry);
}

void TestEngineForms::cancelWindowValidatesItself()
{
    // A 2-second timer: two ticks bring the count to 0 with the window still open, and the third
    // closes it, as the error prompt does.
    sv::shared::writeSetting(sv::shared::Setting::CancelFormTmr, 2);
    TDuvarelRec rec;
    rec.options.report.use = true;
    rec.options.burn.use = true;
    {
        TCancelForm form(rec);
        form.show();
        QCOMPARE(child<QLabel>(&form, "lblTimer")->text(),
                 QStringLiteral("Cette fenêtre sera automatiquement validée dans 2 secondes."));
        child<QCheckBox>(&form, "cbDontProcessRpt")->setChecked(true);
        form.onTimer();
        form.onTimer();
        QVERIFY(form.isVisible()); // the count is at 0, not yet below
        form.onTimer();
        QVERIFY(!form.isVisible());
        // The validated choices reflect the boxes as they were ticked: the report box yes, burning
        // no.
        const CancelChoices c = form.choices();
        QVERIFY(c.noReport);
        QVERIFY(!c.noBurn);
    }

    // Left alone through the engine's interface: validated by itself with the boxes as they are.
    sv::shared::writeSetting(sv::shared::Setting::CancelFormTmr, 30);
    // Declared after the direct form, so only the UI call runs at 1%: 30 seconds become about 300
    // ms, far below the 10000 ms bound.
    FastTimers fast(1);
    onNextModal([](QWidget *w) {
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblTimer"))->text(),
                 QStringLiteral("Cette fenêtre sera automatiquement validée dans 30 secondes."));
        w->findChild<QCheckBox *>(QStringLiteral("cbDontBurn"))->setChecked(true);
    });
    QElapsedTimer t;
    t.start();
    // Nobody clicks: the dialog validates itself with the burn box the action ticked.
    const CancelChoices c = m_ui.cancelWindow(rec);
    QVERIFY(t.elapsed() < 10000);
    QVERIFY(c.noBurn);
    QVERIFY(!c.noReport);
}

void TestEngineForms::cancelWindowCancelChangesNothing()
{
    TDuvarelRec rec;
    rec.options.report.use = true;
    // Cancel returns no choice even though a box was ticked.
    onNextModal([](QWidget *w) {
        w->findChild<QCheckBox *>(QStringLiteral("cbDontProcessRpt"))->setChecked(true);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    const CancelChoices c = m_ui.cancelWindow(rec);
    QVERIFY(!c.noReport);
}

// --- analysis and restore-on-start windows ----------------------------------------------------

void TestEngineForms::analysisWindow()
{
    TCopyRun run;
    // The caller owns the analysis window; it is modeless and shows at once.
    std::unique_ptr<AnalysisWindow> w = m_ui.analysisWindow(QStringLiteral("Sauvegarde.zip"), &run);
    auto *form = static_cast<FormAnalysisWindow *>(w.get())->form();
    QVERIFY(form->isVisible());
    QVERIFY(!form->isModal());
    QCOMPARE(form->windowTitle(), QStringLiteral("Analyse..."));
    QCOMPARE(child<QLabel>(form, "lblText")->text(),
             QStringLiteral("Veuillez patienter pendant l'analyse de : \n\"Sauvegarde.zip\""));
    auto *bar = child<QProgressBar>(form, "pbProgress");
    // progress returns true while the operation may go on; the bar only moves by steps of 5, so 22
    // leaves it at 20.
    QVERIFY(w->progress(20));
    QCOMPARE(bar->value(), 20);
    QVERIFY(w->progress(22));
    QCOMPARE(bar->value(), 20);

    setNextAnswer(MsgAnswer::No);
    // The cancel button asks the same abandon question as the copy window; No keeps the operation
    // going.
    QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    QCOMPARE(lastText(), kAbandonQuestion);
    QVERIFY(w->progress(25));
    QVERIFY(!run.cancelRequested);
    setNextAnswer(MsgAnswer::Yes);
    QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    // After Yes, progress returns false and the run is flagged as cancelled.
    QVERIFY(!w->progress(30));
    QVERIFY(run.cancelRequested);

    // The run's own cancellation stops the operation too.
    TCopyRun other;
    std::unique_ptr<AnalysisWindow> w2 = m_ui.analysisWindow(QStringLiteral("b.zip"), &other);
    QVERIFY(w2->progress(5));
    // Setting the run's flag directly, without the button, is enough to make progress return
    // false.
    other.cancelRequested = true;
    QVERIFY(!w2->progress(10));
}

void TestEngineForms::restoreOnStart()
{
    const QStringList names{QStringLiteral("Documents.rg4"), QStringLiteral("Photos.rg4")};
    {
        TRestoreOnStartForm form(names);
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio"));
        QCOMPARE(child<QLabel>(&form, "lblSelect")->text(),
                 QStringLiteral("Sélectionnez une copie à restaurer :"));
        // The first file is selected from the start, so OK alone picks it.
        QCOMPARE(child<QListWidget>(&form, "LbRG4s")->currentRow(), 0);
    }
    // Selecting row 1 and pressing OK returns that row's name.
    onNextModal([](QWidget *w) {
        w->findChild<QListWidget *>(QStringLiteral("LbRG4s"))->setCurrentRow(1);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    QCOMPARE(m_ui.chooseRestoreFile(names), names.at(1));
    // Cancel returns an empty string.
    onNextModal([](QWidget *w) {
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    QCOMPARE(m_ui.chooseRestoreFile(names), QString());
}

// --- trace window ---------------------------------------------------------------------------

namespace {

// Only visible trace windows count, so a closed one waiting for deletion is not seen.
QList<TTraceForm *> traceForms()
{
    QList<TTraceForm *> forms;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TTraceForm *>(w); form && form->isVisible())
            forms << form;
    }
    return forms;
}

// The text and colour of each line of the pane.
QList<QPair<QString, QColor>> paneLines(const TTraceForm *form)
{
    QList<QPair<QString, QColor>> lines;
    // Each block is one line of the pane; its colour is taken from its first fragment, and an
    // empty line yields an invalid QColor.
    for (QTextBlock b = form->log()->document()->begin(); b.isValid(); b = b.next()) {
        const QTextFragment fragment = b.begin().fragment();
        lines << qMakePair(b.text(),
                           fragment.isValid() ? fragment.charFormat().foreground().color() : QColor());
    }
    return lines;
}

void closeTraceForms()
{
    for (TTraceForm *form : traceForms())
        form->close();
    // Deferred deletions are flushed so forms freed with deleteLater on close are gone before the
    // next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// With a screen the trace is a window: each kind in its colour on a dark pane, the window stays
// after the run, and "Enregistrer..." writes the trace over an older file.
void TestEngineForms::traceWindowColoursAndSave()
{
    // installTraceWindows makes TraceConsole open a trace window; the view factory is reset at the
    // end so later tests get none.
    installTraceWindows();
    QTemporaryDir dir;
    QVERIFY(traceForms().isEmpty());
    {
        TraceConsole console;
        // Opening the console opens exactly one window.
        console.open();
        QCOMPARE(traceForms().size(), 1);
        for (int kind = 0; kind < kTraceKindCount; ++kind)
            console.write(QStringLiteral("ligne %1").arg(kind), static_cast<TraceKind>(kind));
        // A text with a line break is written as one Error line.
        console.write(QStringLiteral("deux\nlignes"), TraceKind::Error);
        console.close();
    }
    QCOMPARE(traceForms().size(), 1); // the run is over, the window stays to be read
    TTraceForm *form = traceForms().first();
    QCOMPARE(form->windowTitle(), QStringLiteral("Sarvio"));
    QVERIFY(form->log()->isReadOnly());
    QCOMPARE(form->log()->palette().color(QPalette::Base), TTraceForm::background());

    const QList<QPair<QString, QColor>> lines = paneLines(form);
    // Six lines: one per kind plus the two-line text, so kTraceKindCount is 5, one per entry of
    // expected.
    QCOMPARE(lines.size(), 6);
    const QColor expected[] = {Qt::white, QColor(0x55, 0x99, 0xff), QColor(0x33, 0xcc, 0x33),
                               QColor(0xff, 0x55, 0x55), QColor(0x66, 0xff, 0x66)};
    // Kind 0 skips the hue check: its expected colour is achromatic, and QColor gives an
    // achromatic colour a hue of -1.
    for (int kind = 0; kind < kTraceKindCount; ++kind) {
        QCOMPARE(lines.at(kind).first, QStringLiteral("ligne %1").arg(kind));
        QCOMPARE(lines.at(kind).second, TTraceForm::colourOf(static_cast<TraceKind>(kind)));
        // Each colour is near the one the kind names and stands out from the dark pane.
        QVERIFY(qAbs(lines.at(kind).second.hue() - expected[kind].hue()) < 20 || kind == 0);
        QVERIFY(lines.at(kind).second.lightness() - TTraceForm::background().lightness() > 100);
    }
    // A line break in a traced text never makes a line of its own.
    QCOMPARE(lines.at(5), qMakePair(QStringLiteral("deux lignes"), TTraceForm::colourOf(TraceKind::Error)));

    const QString file = dir.filePath(QStringLiteral("trace.txt"));
    // An older, longer file is written first, so any of its bytes left after saving would show in
    // the comparison.
    sv::test::writeFile(file, "une ancienne trace bien plus longue que la nouvelle, qui doit disparaître\n");
    // The hook replaces the file dialog and returns the prepared path.
    form->askSavePath = [file](QWidget *) { return file; };
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(sv::test::readFile(file),
             QByteArray("ligne 0\nligne 1\nligne 2\nligne 3\nligne 4\ndeux lignes\n"));
    // Hidden files are listed too: saving leaves no temporary or backup file next to the trace.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("trace.txt")});

    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    // Closing via the button schedules deletion; flushing deferred deletes makes the window
    // disappear from traceForms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(traceForms().isEmpty());
    waitForTraceWindows(); // returns at once: nothing left to read
    TraceConsole::setViewFactory({});
}

// A job with Trace on opens its window as the run starts, and the window gets the run's phases,
// its folders and files, and its end, each in its colour.
void TestEngineForms::traceWindowFollowsARun()
{
    // Any window left by the previous test is closed first, so the single window counted later is
    // this run's.
    closeTraceForms();
    installTraceWindows();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Documents"));
    sv::test::writeFile(source + QStringLiteral("/notes.txt"), "notes");
    const QString job = dir.filePath(QStringLiteral("trace.sv4"));
    // The job copies one folder holding notes.txt; Trace set to 1 is what opens the window.
    sv::test::writeJob(job, {{QStringLiteral("Copy/Source"), source},
                             {QStringLiteral("Copy/Destination"), dir.filePath(QStringLiteral("Cible"))},
                             {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
                             {QStringLiteral("RstOpt/Use"), QStringLiteral("0")},
                             {QStringLiteral("MiscOpt/Trace"), QStringLiteral("1")},
                             {QStringLiteral("MiscOpt/NoEndWin"), QStringLiteral("1")}});
    // The console UI handles the run's messages, and the tray callbacks do nothing, so the run
    // needs no widget answer.
    ConsoleEngineUi ui;
    JobRunEnv env;
    env.ui = &ui;
    env.trayMessage = [](int, const QString &) {};
    env.trayActiveDir = [](const QString &) {};
    int exitCode = -1;
    // runJob returns true and sets exit code 0 for the successful run.
    QVERIFY(runJob(job, false, QString(), env, &exitCode));
    QCOMPARE(exitCode, 0);
    QCOMPARE(traceForms().size(), 1);
    const QList<QPair<QString, QColor>> lines = paneLines(traceForms().first());
    QVERIFY(!lines.isEmpty());
    // The run's first trace line is a phase line, in the Phase colour.
    QCOMPARE(lines.first(), qMakePair(QStringLiteral("Les répertoires sont étendus"),
                                      TTraceForm::colourOf(TraceKind::Phase)));
    QVERIFY(lines.contains(
        qMakePair(QStringLiteral("La copie est terminée"), TTraceForm::colourOf(TraceKind::Done))));
    bool fileLine = false;
    // Some line must both name notes.txt and use the Copied colour.
    for (const auto &line : lines)
        fileLine = fileLine || (line.second == TTraceForm::colourOf(TraceKind::Copied) &&
                                line.first.contains(QStringLiteral("notes.txt")));
    QVERIFY(fileLine);
    closeTraceForms();
    TraceConsole::setViewFactory({});
}

// The exclusion list: the path column as wide as the longest path (the list
// has room), the description taking the rest, both titles whole.
void TestEngineForms::exclusionListColumns()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ExcludeList.Lst");
    const QString longPath = "/home/utilisateur/.cache/un/chemin/assez/long/pour/dépasser/la/largeur/fixe/*";
    // Two entries: a short path and one longer than any fixed column width.
    QVERIFY(ExcludeList::save(file, {{"/a/*", "court"}, {longPath, "long"}}));
    forms::TExcludeForm form(file);
    // At 900 pixels the list has room for the whole long path plus the description.
    form.resize(900, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *list = form.list();
    QHeaderView *header = list->header();
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Chemin :"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("Description :"));
    QCOMPARE(list->topLevelItemCount(), 2);
    QVERIFY(header->sectionSize(1) >= header->sectionSizeHint(1));
    // The path column takes the larger of its header's and its content's size hints, which fits
    // the long path since the list has room.
    QCOMPARE(header->sectionSize(0), std::max(header->sectionSizeHint(0),
                                              static_cast<QAbstractItemView *>(list)->sizeHintForColumn(0)));
    QVERIFY(header->sectionSize(0) > list->fontMetrics().horizontalAdvance(longPath));
    // The two columns fill the viewport exactly, with no gap and no scroll bar.
    QCOMPARE(header->sectionSize(0) + header->sectionSize(1), list->viewport()->width());
}

// A long description beside a long path: the path no longer takes all the width, and nothing
// needs a horizontal scroll bar.
void TestEngineForms::exclusionListLeavesDescriptionsRoom()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ExcludeList.Lst");
    const QString longPath =
        "/home/utilisateur/Documents/Projets en cours/Dossier avec un nom long/Sous-dossier "
        "des archives de travail/*.mkv";
    const QString longText = "Vidéos trop lourdes pour la sauvegarde quotidienne du soir";
    QVERIFY(ExcludeList::save(file, {{longPath, longText}, {"*.swp", "Fichiers d'échange"}}));
    forms::TExcludeForm form(file);
    // At 560 pixels the long path and the long description cannot both fit whole.
    form.resize(560, 360);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidget *list = form.list();
    QHeaderView *header = list->header();
    const int viewport = list->viewport()->width();
    const int descriptionWanted = static_cast<QAbstractItemView *>(list)->sizeHintForColumn(1);
    // The description gets at least its wanted width or half the viewport, whichever is smaller.
    QVERIFY2(
        header->sectionSize(1) >= std::min(descriptionWanted, viewport / 2),
        qPrintable(QStringLiteral("description column %1 of %2").arg(header->sectionSize(1)).arg(viewport)));
    QVERIFY(header->sectionSize(0) >= header->sectionSizeHint(0));
    QCOMPARE(header->sectionSize(0) + header->sectionSize(1), viewport);
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // What does not fit keeps its both ends, and shows whole on hover.
    QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
    // The first item's tooltip is the full path, for the part elided in the middle.
    QCOMPARE(list->topLevelItem(0)->toolTip(0), longPath);
}

// --- labels of paths -------------------------------------------------------------------------

namespace {

// Long enough to be cut in every path label at both widths the path-label test uses.
const QString kDeepPath = QStringLiteral("/home/utilisateur/Documents/Un dossier au nom vraiment très long/"
                                         "Sous-dossier des archives de travail de l'année/"
                                         "Encore un niveau pour la largeur/fichier final.txt");

// Shows a window holding `path` in the label `name`; the window lives until the next call.
QWidget *windowWithPath(const QString &window, const QString &path, TCopyRun *run, QPointer<QWidget> *keep)
{
    // The QPointer is null if the window is already gone, and deleting null does nothing.
    delete keep->data();
    QWidget *w = nullptr;
    if (window == QLatin1String("copy")) {
        // The copy form gets "path -> path", so both its source and target labels hold the path.
        auto *form = new TMainCopyForm;
        form->start(run);
        form->perFileDisplay(path + QStringLiteral(" -> ") + path, 10);
        form->refresh();
        w = form;
    } else if (window == QLatin1String("error")) {
        TCopyFileProc file = failedFile();
        file.source = path;
        file.target = path;
        // The error prompt shows the failed file's source and target, both set to the path.
        w = new TErrorForm(file, 0, errorOptions(ErrorMode::Ask, DialogIgnore, 0));
    } else {
        // The splash gets the same path as group name and as entry, so both of its labels hold it.
        auto *splash = new TSplashGroupForm;
        splash->start(path, 2);
        splash->showEntry(path, 1);
        w = splash;
    }
    *keep = w;
    // The window is built but not shown; the caller sizes and shows it.
    return w;
}

} // namespace

// Each label holding a path shows as much of it as its room allows, cut in the middle: the
// start of the path and the file's name stay, the whole path is the tooltip, and a wider window
// shows more of it.
void TestEngineForms::pathLabelsKeepBothEnds_data()
{
    // prefix is the caption the label puts before the path, empty for the error prompt.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("copy source") << "copy"
                                 << "lblSource"
                                 << "Source :  ";
    QTest::newRow("copy target") << "copy"
                                 << "lblTarget"
                                 << "Cible :  ";
    QTest::newRow("error source") << "error"
                                  << "lblSource"
                                  << "";
    QTest::newRow("error target") << "error"
                                  << "lblTarget"
                                  << "";
    QTest::newRow("splash group") << "splash"
                                  << "lblGroup"
                                  << "Groupe : ";
    QTest::newRow("splash copy") << "splash"
                                 << "lblCopy"
                                 << "Copie : ";
}

void TestEngineForms::pathLabelsKeepBothEnds()
{
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(QString, prefix);
    TCopyRun run;
    QPointer<QWidget> keep;
    int shownBefore = 0;
    // The same label at 460 and then 800 pixels must show more of the path at the wider size.
    for (const int width : {460, 800}) {
        QWidget *w = windowWithPath(window, kDeepPath, &run, &keep);
        // Only the width is forced; the height stays at the window's own hint.
        w->resize(width, w->sizeHint().height());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *path = w->findChild<TPathLabel *>(label);
        QVERIFY(path);
        const QString text = path->text();
        // The shown text must fit the label's contents width in its own font.
        QVERIFY2(path->fontMetrics().horizontalAdvance(text) <= path->contentsRect().width(),
                 qPrintable(text));
        QVERIFY2(text.startsWith(prefix + QStringLiteral("/home/")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("fichier final.txt")), qPrintable(text));
        QVERIFY(text.contains(QChar(0x2026)));
        QCOMPARE(path->toolTip(), kDeepPath);
        // Text at 800 pixels must be longer than at 460; shownBefore starts at 0 so the first
        // width always passes.
        QVERIFY2(text.size() > shownBefore, qPrintable(text));
        shownBefore = int(text.size());
    }
    // A path that fits is shown whole, without a tooltip.
    QWidget *w = windowWithPath(window, QStringLiteral("/home/court.txt"), &run, &keep);
    // Shown at its default size, which fits the short path whole.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *path = w->findChild<TPathLabel *>(label);
    QCOMPARE(path->text(), prefix + QStringLiteral("/home/court.txt"));
    QVERIFY(path->toolTip().isEmpty());
    // closeByEngine ends the copy form without the abandon question that close raises on a copy
    // window.
    if (auto *copy = qobject_cast<TMainCopyForm *>(w))
        copy->closeByEngine();
    // The last window is freed here since no later call to windowWithPath does it.
    delete keep.data();
}

// The error text may run over several lines: the prompt is as tall as they need at its width,
// whatever that width is.
void TestEngineForms::errorPromptShowsTheWholeMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("short") << QStringLiteral("Impossible d'accèder au fichier source.");
    QTest::newRow("two lines") << QStringLiteral(
        "Impossible d'accèder au fichier cible. Le disque cible n'est peut-être pas connecté, plein, pas "
        "prêt, ou protégé en écriture. <br>Windows a renvoyé l'erreur suivante : Is a directory.");
    QTest::newRow("many lines") << QStringLiteral(
        "Erreur de lecture.<br>Le fichier est peut-être verrouillé par un autre programme, en cours "
        "d'écriture ou situé sur un support défectueux dont la lecture échoue par moments.<br>Une "
        "deuxième ligne d'explication, elle aussi assez longue pour passer à la ligne dans la fenêtre."
        "<br>Dernière ligne.");
}

void TestEngineForms::errorPromptShowsTheWholeMessage()
{
    QFETCH(QString, message);
    TCopyFileProc file = failedFile();
    file.message = message;
    file.source = kDeepPath;
    file.target = kDeepPath;
    // Long paths in both path labels and a 30-second delay make the prompt as crowded as it gets.
    TErrorForm form(file, 2, errorOptions(ErrorMode::AskWithAutoChoice, DialogRetry, 30));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *label = child<QLabel>(&form, "ErrorLabel");
    // The error label must be at least as tall as its text needs at its actual width.
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(
                 QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
    // Nothing below it is pushed out of the window either.
    auto *seconds = child<QLabel>(&form, "lblSeconds");
    // The seconds line below the message must still end inside the window.
    QVERIFY(seconds->geometry().bottom() < form.height());
    // The form was shown, not run with exec, so done closes it and sets a result.
    form.done(DialogIgnore);
}

// The countdown line appears at the first tick without the window growing sideways, and it is
// shown whole.
void TestEngineForms::startMessageKeepsItsWidth()
{
    TMessageOpt message;
    message.show = true;
    message.autoChoice = true;
    message.delay = 30;
    message.defaultNo = true;
    message.text = QStringLiteral("Voulez-vous lancer la sauvegarde des factures maintenant ?");
    TDialogForm form(message);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Width is taken before the first tick; the countdown line must not widen the window.
    const int width = form.width();
    form.onTimer();
    // Pending layout events run so the width is read after the line is laid out.
    QCoreApplication::processEvents();
    auto *choice = child<QLabel>(&form, "DefaultChoice");
    QCOMPARE(choice->text(), QStringLiteral("Choix automatique (Non) dans 29 seconde(s)..."));
    // Delay 30 with defaultNo shows 29 seconds and "Non" after one tick.
    QCOMPARE(form.width(), width);
    QVERIFY(choice->fontMetrics().horizontalAdvance(choice->text()) <= choice->contentsRect().width());
    form.done(QDialog::Rejected);
}

// "Détails" opens the details over the end window; the click that opens them must not close it.
void TestEngineForms::endWindowDetailsLinkKeepsItOpen()
{
    EndWindowCall call;
    call.success = false;
    call.text = QStringLiteral("Un ou des répertoire(s) source(s) sont introuvables.");
    call.details = QStringLiteral("/home/absent");
    TStopForm form(call);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *details = child<QLabel>(&form, "lblDetails");
    setNextAnswer(MsgAnswer::Ok);
    // The click lands two letters into the label, on the "Détails" link, half-way down its height.
    const QPoint onLink(details->fontMetrics().horizontalAdvance(QStringLiteral("Dé")),
                        details->height() / 2);
    QTest::mouseClick(details, Qt::LeftButton, Qt::NoModifier, onLink);
    QCOMPARE(lastText(),
             QStringLiteral("L'erreur renvoyée par Sarvio est la suivante :\r\n\r\n/home/absent"));
    QVERIFY(form.isVisible());
    // Result 0 shows the window was not closed by the click on the link.
    QCOMPARE(form.result(), 0);
    // A click anywhere else still closes it.
    QTest::mouseClick(child<QLabel>(&form, "lblText"), Qt::LeftButton);
    // A click on the text label still closes the window, as in endWindowClosesOnKeyAndClick.
    QVERIFY(!form.isVisible());

    // A cancelled run has no details: no link to an empty box.
    call.text = QStringLiteral("La copie a été annulée.");
    call.details.clear();
    TStopForm cancelled(call);
    cancelled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cancelled));
    // With no details the label is hidden, so there is no link to an empty box.
    QVERIFY(!child<QLabel>(&cancelled, "lblDetails")->isVisible());
}

// Every window of the engine shows the suite's icon in its title bar and task switcher, as set
// once for the program.
void TestEngineForms::windowsCarryTheSuiteIcon_data()
{
    QTest::addColumn<QString>("window");
    // One row per window kind the engine shows.
    for (const char *name : {"copy", "error", "start", "wait", "end", "report", "splash", "exclusion"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestEngineForms::windowsCarryTheSuiteIcon()
{
    QFETCH(QString, window);
    // The shared icon must exist at 32 pixels, or the comparison below would compare two empty
    // images.
    const QIcon suite = sv::shared::ApplicationIcon();
    QVERIFY(!suite.pixmap(32, 32).isNull());
    // The program's icon is saved so it can be put back once this row's window is built.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(suite);
    TMessageOpt message;
    message.show = true;
    EndWindowCall call;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> w;
    if (window == "copy")
        w = std::make_unique<TMainCopyForm>();
    else if (window == "error")
        w = std::make_unique<TErrorForm>(failedFile(), 0, errorOptions(ErrorMode::Ask, DialogIgnore, 0));
    else if (window == "start")
        w = std::make_unique<TDialogForm>(message);
    else if (window == "wait")
        w = std::make_unique<TWaitForm>(WaitKind::RunStart);
    else if (window == "end")
        w = std::make_unique<TStopForm>(call);
    else if (window == "report")
        w = std::make_unique<TShowRptForm>(QStringList{QStringLiteral("ligne")}, false);
    else if (window == "splash")
        w = std::make_unique<TSplashGroupForm>();
    else
        w = std::make_unique<TExcludeForm>(dir.filePath(QStringLiteral("ExcludeList.Lst")));
    // The window's icon is read while the suite icon is still the program's, then the program's
    // icon is put back before any assertion can end the test.
    const QImage shown = w->windowIcon().pixmap(32, 32).toImage();
    QApplication::setWindowIcon(before);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, suite.pixmap(32, 32).toImage());
}

// Writes the engine's small windows, with long texts in them, as pictures into
// $SV_SCREENSHOT_DIR, to be looked at by a person.
void TestEngineForms::screenshots()
{
    // Without the variable the test is skipped, so a normal run writes no pictures.
    const QString out = qEnvironmentVariable("SV_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("SV_SCREENSHOT_DIR not set");
    // Each window is shown, exposed and laid out before grab, so the picture matches what a user
    // sees.
    auto save = [&out](QWidget *w, const QString &name) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    // One picture per wait kind up to Preferences, named with two digits: attente-00, attente-01
    // and so on.
    for (int kind = 0; kind <= int(WaitKind::Preferences); ++kind) {
        TWaitForm wait(static_cast<WaitKind>(kind));
        save(&wait, QStringLiteral("attente-%1").arg(kind, 2, 10, QLatin1Char('0')));
    }
    // The storage windows are included because they show the same long texts.
    sv::burner::TBurnWaitForm burn;
    save(&burn, QStringLiteral("attente-graveur"));
    TCopyRun run;
    // The crypt and diff windows get the long path to show how they cut it.
    TCryptProgressForm crypt(kDeepPath, true, &run);
    save(&crypt, QStringLiteral("cryptage"));
    TDiffForm diff(kDeepPath, &run);
    save(&diff, QStringLiteral("analyse"));
    TMainCopyForm copy;
    copy.start(&run);
    copy.setArchiveLayout(kDeepPath);
    // A huge size and count push the labels to their widest text.
    copy.perFileDisplay(kDeepPath + QStringLiteral(" -> ") + kDeepPath, 123456789);
    // Status with 123456 files and almost 100 GB of bytes.
    copy.setStatus(123456, 98765432100.0);
    copy.refresh();
    save(&copy, QStringLiteral("copie-archive"));
    copy.closeByEngine();
    TSplashGroupForm splash;
    splash.start(QStringLiteral("Sauvegardes du dimanche soir avec un nom de groupe assez long.sg4"), 4);
    splash.showEntry(kDeepPath, 3);
    save(&splash, QStringLiteral("groupe-splash"));
}

// Creates the QApplication and runs every slot; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestEngineForms)
#include "TestEngineForms.moc"
