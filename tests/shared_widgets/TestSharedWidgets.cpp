/*
 * Checks the shared dialog helpers through the MessageBox seam. Answers queued with setNextAnswer
 * go to the next boxes in order, and every box is recorded in shown() with its kind, text, title
 * and buttons; a box with no queued answer is really shown. The help, drive combo, folder browser
 * and shift probe are driven through setup registry values and hooks. Each test clears its own
 * values and hooks again, so no test depends on another.
 */
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace sv::shared;

class TestSharedWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so answers or records left by a failed test cannot shift the counts
    // the next test compares.
    void init()
    {
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
    }

    void seamAnswersInOrderAndRecords()
    {
        MessageBox::setNextAnswer(QMessageBox::No);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        // The first queued answer, No, goes to this box, so AskYesNo returns false; the second box
        // takes Yes and returns true.
        QVERIFY(!AskYesNo(QStringLiteral("Première ?\r\nSuite")));
        QVERIFY(AskYesNo(QStringLiteral("Seconde ?")));
        QCOMPARE(MessageBox::pendingAnswers(), 0);
        const QList<MessageBox::Shown> shown = MessageBox::shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, MessageBox::Kind::Warning);
        // The "\r\n" of the question is recorded as a single "\n".
        QCOMPARE(shown[0].text, QStringLiteral("Première ?\nSuite"));
        QCOMPARE(shown[0].title, QStringLiteral("Sarvio"));
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    }

    void realBoxIsShownWithoutAnswer()
    {
        // With no queued answer the box runs its own modal loop. This zero-delay timer fires
        // inside that loop, finds the box as the active modal widget and clicks Yes, which is what
        // AskYesNo then returns.
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Question"));
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(AskYesNo(QStringLiteral("Question")));
    }

    void configTypeRefusal()
    {
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // The expected type and the type found differ, so an error box is shown and the check
        // fails; the box's Ok comes from the queue.
        QVERIFY(!CheckConfigTypeBox(QStringLiteral("maildata"), QStringLiteral("ftpdata")));
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown()[0].kind, MessageBox::Kind::Error);
        QCOMPARE(MessageBox::shown()[0].text,
                 QStringLiteral("Impossible de lire le fichier de configuration car il contient des \n"
                                "données autres que celles attendues en entrée."));
        // The type found matches even though its letter case and surrounding blanks differ, so the
        // check passes without another box and the count stays at one.
        QVERIFY(CheckConfigTypeBox(QStringLiteral(" FTPDATA "), QStringLiteral("ftpdata")));
        QCOMPARE(MessageBox::shown().size(), 1);
    }

    void missingHelp()
    {
        QTemporaryDir dir;
        // An empty temporary folder is set as the help folder, so no help file can be found there.
        QVERIFY(RegWriteString(kSetupKey, SetupValue::HelpDir, dir.path()));
        MessageBox::setNextAnswer(QMessageBox::Ok);
        ShowHelp();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(MessageBox::shown()[0].text,
                 QStringLiteral("L'aide d'Sarvio est introuvable. Tentez de réinstaller \n"
                                "Sarvio pour résoudre le problème."));
        // Removed so the help folder does not leak into the tests that follow.
        RegDeleteValue(kSetupKey, SetupValue::HelpDir);
    }

    // "Aide" of a program of the build tree opens the manual the build laid out beside the
    // programs; when nothing opens it, the user is told where it is instead of being left with
    // no answer.
    void helpOfBuildTree_data()
    {
        QTest::addColumn<bool>("viewerOpens");
        QTest::newRow("viewer opens it") << true;
        QTest::newRow("no viewer") << false;
    }

    void helpOfBuildTree()
    {
        QFETCH(bool, viewerOpens);
        // The programs' folder is given with a trailing slash; the expected path below goes
        // through QDir::cleanPath, so its "/../" step is resolved before the comparison.
        QVERIFY(RegWriteString(kSetupKey, SetupValue::BinDir, QStringLiteral(SV_BIN_DIR "/")));
        QStringList opened;
        // The hook stands in for the desktop viewer: it records each path asked for and answers
        // whether it opened it.
        sv::platform::setOpenWithDesktopHook([&](const QString &path) {
            opened << path;
            return viewerOpens;
        });
        MessageBox::setNextAnswer(QMessageBox::Ok);
        ShowHelp();
        // The hook and the setting are cleared before the checks, so a failing comparison leaves
        // neither behind.
        sv::platform::setOpenWithDesktopHook({});
        RegDeleteValue(kSetupKey, SetupValue::BinDir);

        const QString manual = QDir::cleanPath(QStringLiteral(SV_BIN_DIR "/../share/doc/sarvio/help.pdf"));
        QCOMPARE(opened, QStringList{manual});
        QFile file(manual);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first five bytes show that a PDF file was really laid out, not just that a path was
        // named.
        QVERIFY(file.read(5) == "%PDF-");
        if (viewerOpens) {
            QCOMPARE(MessageBox::shown().size(), 0);
        } else {
            QCOMPARE(MessageBox::shown().size(), 1);
            QCOMPARE(MessageBox::shown()[0].kind, MessageBox::Kind::Information);
            // Only the end of the text is checked: it must finish with a line break followed by
            // the full manual path.
            QVERIFY2(MessageBox::shown()[0].text.endsWith(QStringLiteral("\n") + manual),
                     qUtf8Printable(MessageBox::shown()[0].text));
        }
    }

    void driveCombo()
    {
        QComboBox combo;
        FillDriveCombo(&combo);
        // One entry per letter, "A:\" through "Z:\", with the first one selected.
        QCOMPARE(combo.count(), 26);
        QCOMPARE(combo.itemText(0), QStringLiteral("A:\\"));
        QCOMPARE(combo.itemText(25), QStringLiteral("Z:\\"));
        QCOMPARE(combo.currentIndex(), 0);
        QVERIFY(SelectDriveByKey(&combo, Qt::Key_E));
        QCOMPARE(combo.currentText(), QStringLiteral("E:\\"));
        // A lower-case character code selects its drive just like the letter key does.
        QVERIFY(SelectDriveByKey(&combo, 'x'));
        QCOMPARE(combo.currentText(), QStringLiteral("X:\\"));
        // A digit selects nothing and leaves the current drive as it was.
        QVERIFY(!SelectDriveByKey(&combo, Qt::Key_5));
        QCOMPARE(combo.currentText(), QStringLiteral("X:\\"));
        // The lookup ignores letter case, so "w:\" selects "W:\".
        SelectComboText(&combo, QStringLiteral("w:\\"));
        QCOMPARE(combo.currentText(), QStringLiteral("W:\\"));
        // Text that matches no entry falls back to the first entry.
        SelectComboText(&combo, QStringLiteral("nulle part"));
        QCOMPARE(combo.currentIndex(), 0);
    }

    void browseHook()
    {
        // The hook joins its two arguments, which shows that the title and the start folder both
        // reach it unchanged.
        setBrowseForFolderHook([](const QString &title, const QString &start) { return title + start; });
        QCOMPARE(BrowseForFolder(QStringLiteral("Choisir"), QStringLiteral("/tmp")),
                 QStringLiteral("Choisir/tmp"));
        setBrowseForFolderHook({});
    }

    void shiftProbe()
    {
        installWidgetHooks();
        QVERIFY(!ShiftKeyDown()); // nothing is pressed offscreen
    }
};

QTEST_MAIN(TestSharedWidgets)
#include "TestSharedWidgets.moc"
