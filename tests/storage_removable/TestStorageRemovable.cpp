/*
 * Tests the removable-media checks run before a backup: drive readiness, volume label and serial,
 * and the presence, name and serial checks with their optional insert-medium questions.
 * initTestCase installs a fake mount list where one vfat volume with a known label and UUID is
 * mounted at a temporary folder. init maps drive letter E to that folder and unmaps F before every
 * test. AnsweringUi scripts the user's replies and can remap letters while a question is open,
 * which lets the tests drive the retry loop of RemovableCheck.
 */
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/storage/Removable.h"
#include "platform/DriveLetters.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace sv::engine;
using sv::platform::DriveLetters;
using sv::platform::MountedVolume;

namespace {

// Answers the questions in order (OK when the list runs out: Cancel) and keeps their texts;
// `onQuestion` runs before each answer, as a user inserting a medium would.
class AnsweringUi : public EngineUi
{
public:
    QList<MsgAnswer> answers;
    QStringList questions;
    std::function<void(int)> onQuestion;
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons buttons) override
    {
        questions << text;
        // Boxes without OK/Cancel are still recorded but answered No, and neither consume a
        // scripted answer nor call onQuestion.
        if (buttons != MsgButtons::OkCancel)
            return MsgAnswer::No;
        // The argument is the 1-based number of the question now being asked.
        if (onQuestion)
            onQuestion(static_cast<int>(questions.size()));
        return answers.isEmpty() ? MsgAnswer::Cancel : answers.takeFirst();
    }
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

const QString kLabel = QStringLiteral("SAUVE");
// A FAT serial "ABCD-1234" is 0xABCD1234, above the largest signed 32-bit number.
const QString kUuid = QStringLiteral("ABCD-1234");
const QString kSerial = QStringLiteral("2882343476");

// Options with only the presence check on; ask makes a missing medium raise the insert question
// instead of failing at once.
TRemovableOptions presence(QChar letter, bool ask = false)
{
    TRemovableOptions o;
    o.presenceCheck = true;
    o.presenceLetter = letter;
    o.presenceAsk = ask;
    return o;
}

// The byName and bySerial fields take enabled flag, drive letter, expected label or serial text,
// and ask flag, in that order.
TRemovableOptions byName(QChar letter, const QString &name, bool ask = false)
{
    TRemovableOptions o;
    o.byName = {true, letter, name, ask};
    return o;
}

TRemovableOptions bySerial(QChar letter, const QString &serial, bool ask = false)
{
    TRemovableOptions o;
    o.bySerial = {true, letter, serial, ask};
    return o;
}

// Text of the presence question; the name and serial variants insert "nommé …" or the serial
// phrase before "dans le lecteur", as the later tests show.
QString insertQuestion(QChar letter)
{
    return QStringLiteral(
               "La sauvegarde nécessite l'insertion du média de sauvegarde dans le lecteur \"%1:\".\r\n"
               "Insérez-le puis cliquez sur \"OK\".\r\nSinon, cliquez sur \"Annuler\" pour annuler "
               "la sauvegarde.")
        .arg(letter);
}

} // namespace

// Lets QFETCH and the data table carry TRemovableOptions values.
Q_DECLARE_METATYPE(sv::engine::TRemovableOptions)

class TestStorageRemovable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lives as long as m_dir, which stays valid for the whole test case.
    QString m_medium; // the mounted medium, on letter E

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_medium = m_dir.filePath(QStringLiteral("usb"));
        QVERIFY(QDir().mkpath(m_medium));
        const QString medium = m_medium;
        // Replaces the mount list with a root volume and one vfat volume carrying kLabel and
        // kUuid; the path is copied into the lambda so it does not depend on the test object.
        sv::platform::setMountSource([medium]() {
            return QList<MountedVolume>{
                {QStringLiteral("/dev/root"), QStringLiteral("/"), QStringLiteral("ext4"), QString(),
                 QStringLiteral("00000000-0000")},
                {QStringLiteral("/dev/sdz1"), medium, QStringLiteral("vfat"), kLabel, kUuid}};
        });
    }
    void cleanupTestCase() { sv::platform::setMountSource({}); }

    // Tests remap letters from inside questions, so each test starts again with E on the medium
    // and F unmapped.
    void init()
    {
        DriveLetters drives;
        QVERIFY(drives.setLetter(QLatin1Char('E'), m_medium));
        (void)drives.removeLetter(QLatin1Char('F'));
    }

    void volumeInformation()
    {
        // The drive letter is accepted alone, in lower case, or with ":\" after it.
        QVERIFY(DriveReady(QStringLiteral("E")));
        QVERIFY(DriveReady(QStringLiteral("e:\\")));
        QVERIFY(!DriveReady(QStringLiteral("F:")));
        QString error;
        QVERIFY(!DriveReady(QStringLiteral("  "), &error));
        QCOMPARE(error, QStringLiteral("IsDriveReady => Nom de lecteur non renseigné"));
        QCOMPARE(VolumeName(QLatin1Char('E')), kLabel);
        // The serial is printed as unsigned decimal, so it matches kSerial rather than a negative
        // number.
        QCOMPARE(QString::number(VolumeSerial(QLatin1Char('E'))), kSerial);
        QCOMPARE(VolumeName(QLatin1Char('F')), QString());
    }

    void checks_data()
    {
        QTest::addColumn<TRemovableOptions>("options");
        QTest::addColumn<QString>("error");
        const QChar e = QLatin1Char('E');
        const QChar f = QLatin1Char('F');
        QTest::newRow("nothing asked") << TRemovableOptions() << QString();
        QTest::newRow("medium present") << presence(e) << QString();
        QTest::newRow("medium missing")
            << presence(f) << QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"F:\".");
        QTest::newRow("name matches") << byName(e, kLabel) << QString();
        // The label comparison is case-sensitive.
        QTest::newRow("name differs only in case")
            << byName(e, QStringLiteral("Sauve"))
            << QStringLiteral("Le disque de sauvegarde \"Sauve\" n'est pas dans le lecteur \"E:\".");
        // An unmapped letter has an empty label, so the name check fails and the message names the
        // expected label.
        QTest::newRow("no medium reads an empty name")
            << byName(f, kLabel)
            << QStringLiteral("Le disque de sauvegarde \"SAUVE\" n'est pas dans le lecteur \"F:\".");
        QTest::newRow("serial above 2147483647 unsigned") << bySerial(e, kSerial) << QString();
        // The serial text is compared with the unsigned decimal form, so this signed text does not
        // match.
        QTest::newRow("signed serial text fails")
            << bySerial(e, QStringLiteral("-1412623820"))
            << QStringLiteral(
                   "Le disque de sauvegarde avec le numéro de série \"-1412623820\" n'est pas dans le "
                   "lecteur \"E:\".");
        TRemovableOptions all = presence(f);
        all.byName = {true, e, QStringLiteral("AUTRE"), false};
        // Checks run presence, then name, then serial, and the first failure is returned without
        // running the rest.
        QTest::newRow("presence failure stops the checks")
            << all << QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"F:\".");
        TRemovableOptions nameThenSerial = byName(e, QStringLiteral("AUTRE"));
        nameThenSerial.bySerial = {true, e, QStringLiteral("1"), false};
        QTest::newRow("name failure stops the serial check")
            << nameThenSerial
            << QStringLiteral("Le disque de sauvegarde \"AUTRE\" n'est pas dans le lecteur \"E:\".");
        TRemovableOptions threeDrives = presence(e);
        threeDrives.byName = {true, e, kLabel, false};
        threeDrives.bySerial = {true, e, kSerial, false};
        QTest::newRow("every check passes") << threeDrives << QString();
        // A blank letter turns the presence check off even though presenceCheck is set.
        QTest::newRow("blank letter leaves the check off") << presence(QChar()) << QString();
    }
    void checks()
    {
        QFETCH(TRemovableOptions, options);
        QFETCH(QString, error);
        AnsweringUi ui;
        QCOMPARE(RemovableCheck(options, &ui), error);
        // None of the rows set ask, so a failure is returned without any question.
        QVERIFY(ui.questions.isEmpty());
    }

    void questionRepeatsAfterOkUntilTheMediumIsThere()
    {
        AnsweringUi ui;
        // Three OKs: the first two re-check and find F still unmapped; the third arrives after F
        // is mapped, so the check passes.
        ui.answers = {MsgAnswer::Ok, MsgAnswer::Ok, MsgAnswer::Ok};
        const QString medium = m_medium;
        // The medium arrives while the third question is up.
        ui.onQuestion = [medium](int n) {
            if (n == 3)
                QVERIFY(DriveLetters().setLetter(QLatin1Char('F'), medium));
        };
        QCOMPARE(RemovableCheck(presence(QLatin1Char('F'), true), &ui), QString());
        QCOMPARE(ui.questions, QStringList(3, insertQuestion(QLatin1Char('F'))));
    }

    void cancelEndsWithTheError()
    {
        AnsweringUi ui;
        // After OK the medium is still missing, so the question repeats; Cancel then ends with the
        // presence error.
        ui.answers = {MsgAnswer::Ok, MsgAnswer::Cancel};
        QCOMPARE(RemovableCheck(presence(QLatin1Char('F'), true), &ui),
                 QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"F:\"."));
        QCOMPARE(ui.questions.size(), 2);
    }

    void okStartsAgainFromThePresenceCheck()
    {
        // The name is wrong; after OK the medium is gone, so the presence question comes next.
        TRemovableOptions o = presence(QLatin1Char('E'), true);
        o.byName = {true, QLatin1Char('E'), QStringLiteral("AUTRE"), true};
        AnsweringUi ui;
        // The first question comes from the name check; after its OK the checks restart from
        // presence, and the second question is the presence one, answered Cancel.
        ui.answers = {MsgAnswer::Ok, MsgAnswer::Cancel};
        ui.onQuestion = [](int n) {
            if (n == 1)
                QVERIFY(DriveLetters().removeLetter(QLatin1Char('E')));
        };
        QCOMPARE(RemovableCheck(o, &ui),
                 QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"E:\"."));
        QCOMPARE(ui.questions.size(), 2);
        QCOMPARE(ui.questions.at(0),
                 QStringLiteral(
                     "La sauvegarde nécessite l'insertion du média de sauvegarde nommé \"AUTRE\" dans le "
                     "lecteur \"E:\".\r\nInsérez-le puis cliquez sur \"OK\".\r\nSinon, cliquez sur "
                     "\"Annuler\" pour annuler la sauvegarde."));
        QCOMPARE(ui.questions.at(1), insertQuestion(QLatin1Char('E')));
    }

    void serialQuestionNamesTheSerial()
    {
        // No answers are scripted, so the first question gets Cancel and its error comes back.
        AnsweringUi ui;
        QCOMPARE(
            RemovableCheck(bySerial(QLatin1Char('E'), QStringLiteral("12"), true), &ui),
            QStringLiteral("Le disque de sauvegarde avec le numéro de série \"12\" n'est pas dans le lecteur "
                           "\"E:\"."));
        QCOMPARE(ui.questions, QStringList{QStringLiteral(
                                   "La sauvegarde nécessite l'insertion du média de sauvegarde avec le "
                                   "numéro de série \"12\" dans le lecteur \"E:\".\r\nInsérez-le puis "
                                   "cliquez sur \"OK\".\r\nSinon, cliquez sur \"Annuler\" pour annuler la "
                                   "sauvegarde.")});
    }

    void phaseChecksTheJobsOptions()
    {
        TDuvarelRec rec;
        rec.options.removable = presence(QLatin1Char('F'));
        AnsweringUi ui;
        // The phase wraps RemovableCheck with the given UI and reads the options from the job
        // record passed to checkMedia.
        RemovableMediaPhase phase(&ui);
        QVERIFY(phase.available());
        QCOMPARE(phase.checkMedia(rec),
                 QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"F:\"."));
    }
};

QTEST_GUILESS_MAIN(TestStorageRemovable)
#include "TestStorageRemovable.moc"
