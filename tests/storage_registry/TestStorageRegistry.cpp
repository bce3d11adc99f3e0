/*
 * Tests registry export to REGEDIT4 text, the round trip back through import, parsing of
 * '|'-separated key lists, and the backup step that writes a job's registry file. Each test writes
 * values under a scratch current-user key through Registry, then calls the export or backup
 * function. It reads the produced file with readFile and compares exact text, including CRLF line
 * ends. init deletes the scratch parent key before every test, so no test sees another's values.
 * RecordingUi stands in for the engine's UI and counts wait-window calls; the last test runs the
 * svkernel binary as a child process.
 */
#include "TestFiles.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/storage/RegistryBackup.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::engine;
using sv::platform::Registry;
using sv::platform::RegKeyRef;
using sv::platform::RegRoot;
using sv::platform::RegValue;

namespace {

using sv::test::readFile;

// Scratch key under the current user; its parent Software\SvTest is what init deletes, which also
// removes the Sub child written by fillKey.
const QString kKey = QStringLiteral("Software\\SvTest\\Key");

// UI double for the backup tests: every message box answers Ok, file dialogs return an empty
// string, and wait-window calls are recorded so a test can check that each showWait is matched by
// one hideWait.
class RecordingUi : public EngineUi
{
public:
    QList<WaitKind> waits;
    int hides = 0;
    MsgAnswer messageBox(const QString &, const QString &, MsgIcon, MsgButtons) override
    {
        return MsgAnswer::Ok;
    }
    void endWindow(const EndWindowCall &) override {}
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
    void showWait(WaitKind kind) override { waits << kind; }
    void hideWait() override { ++hides; }
};

// "hex:" bytes in upper-case hexadecimal, broken after the comma that follows index 25, 50...
QString hexLines(const QByteArray &bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Width 2 with '0' fill keeps bytes below 0x10 as two digits (1 becomes "01"), matching
        // the export's fixed-width hex.
        out += QStringLiteral("%1").arg(static_cast<uchar>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
        // No comma follows the last byte, so a line break is never emitted at the very end even
        // when the last index is a multiple of 25.
        if (i + 1 < bytes.size()) {
            out += QLatin1Char(',');
            if (i > 0 && i % 25 == 0)
                out += QStringLiteral("\\\r\n");
        }
    }
    return out;
}

// Values 1, 5, 9 … 237 (i*4+1 for i up to 59), all inside one byte, so the first line of a hex
// dump starts "01,05,09"; sixty bytes are enough to need two line breaks.
QByteArray sixtyBytes()
{
    QByteArray b;
    for (int i = 0; i < 60; ++i)
        b.append(static_cast<char>(i * 4 + 1));
    return b;
}

// Writes one value of each type the export handles, plus a subkey, so one export covers every
// format branch. The empty name becomes the "@" default value, and the name holding a quote and a
// backslash checks that names are escaped like data.
void fillKey(Registry &reg)
{
    QVERIFY(reg.writeValues(
        RegRoot::CurrentUser, kKey,
        {RegValue::string(QString(), QStringLiteral("défaut")),
         RegValue::string(QStringLiteral("Text"), QStringLiteral("C:\\Dir \"quoted\"")),
         RegValue::string(QStringLiteral("Na\"me\\x"), QStringLiteral("v")),
         RegValue::string(QStringLiteral("Expand"), QStringLiteral("%A%"), sv::platform::RegType::ExpandSz),
         RegValue::number(QStringLiteral("Num"), 0xBEEF2A),
         RegValue::binary(QStringLiteral("Bin"), sixtyBytes()),
         RegValue::multi(QStringLiteral("Multi"), {QStringLiteral("a"), QStringLiteral("b")}),
         RegValue::raw(QStringLiteral("Q"), 11, QByteArray::fromHex("0100000000000000"))}));
    QVERIFY(reg.writeValue(RegRoot::CurrentUser, kKey + QStringLiteral("\\Sub"),
                           RegValue::string(QStringLiteral("X"), QStringLiteral("y"))));
}

} // namespace

class TestStorageRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Registry reg;
        (void)reg.deleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\SvTest"));
    }

    void exportWritesEveryValueType()
    {
        Registry reg;
        fillKey(reg);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.reg"));
        QStringList progress;
        // An empty returned string means success; the callback receives each key path as it is
        // written.
        QCOMPARE(RegistryExport({RegKeyRef(RegRoot::CurrentUser, kKey)}, file,
                                [&](const QString &k) { progress << k; }),
                 QString());

        // Expected text: header line, a blank line before each key header, backslashes and quotes
        // doubled or escaped inside strings, REG_EXPAND_SZ and REG_MULTI_SZ as one byte per
        // character with 00 terminators ("%A%" gives 25,41,25,00; the list a, b gives
        // 61,00,62,00,00), dword as eight upper-case hex digits, and raw type 11 as hex(b).
        const QString expected = QStringLiteral("REGEDIT4\r\n"
                                                "\r\n[HKEY_CURRENT_USER\\Software\\SvTest\\Key]\r\n"
                                                "@=\"défaut\"\r\n"
                                                "\"Text\"=\"C:\\\\Dir \\\"quoted\\\"\"\r\n"
                                                "\"Na\\\"me\\\\x\"=\"v\"\r\n"
                                                "\"Expand\"=hex(2):25,41,25,00\r\n"
                                                "\"Num\"=dword:00BEEF2A\r\n"
                                                "\"Bin\"=hex:") +
                                 hexLines(sixtyBytes()) +
                                 QStringLiteral("\r\n"
                                                "\"Multi\"=hex(7):61,00,62,00,00\r\n"
                                                "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                                                "\r\n[HKEY_CURRENT_USER\\Software\\SvTest\\Key\\Sub]\r\n"
                                                "\"X\"=\"y\"\r\n");
        QCOMPARE(QString::fromUtf8(readFile(file)), expected);
        // Progress is reported once per key, the parent before its subkey.
        QCOMPARE(progress, (QStringList{kKey, kKey + QStringLiteral("\\Sub")}));
    }

    void binaryLinesHold26Then25Bytes()
    {
        Registry reg;
        QVERIFY(
            reg.writeValue(RegRoot::CurrentUser, kKey, RegValue::binary(QStringLiteral("B"), sixtyBytes())));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("b.reg"));
        QCOMPARE(RegistryExport({RegKeyRef(RegRoot::CurrentUser, kKey)}, file), QString());
        const QString text = QString::fromUtf8(readFile(file));
        const qsizetype start = text.indexOf(QStringLiteral("\"B\"=hex:"));
        QVERIFY(start > 0);
        // Skips the 8 characters of "\"B\"=hex:", then trims the trailing CRLF so the split yields
        // only the dump lines.
        const QStringList lines = text.mid(start + 8).trimmed().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QList<int> counts;
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\\')))
                line.chop(1);
            counts << static_cast<int>(line.split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        }
        // With the break after indices 25 and 50, bytes 0–25 fill the first line (26), bytes 26–50
        // the second (25), and bytes 51–59 the last (9).
        QCOMPARE(counts, (QList<int>{26, 25, 9}));
        QVERIFY(lines.at(0).startsWith(QStringLiteral("01,05,09")));
        // Continuation lines begin directly with a hex byte, with no indentation.
        QVERIFY(!lines.at(1).startsWith(QLatin1Char(' ')));
    }

    void exportReadsBackThroughImport()
    {
        Registry reg;
        fillKey(reg);
        // Snapshot of every value, so the comparison after import proves each type survives export
        // and re-import unchanged.
        const QList<RegValue> before = reg.values(RegRoot::CurrentUser, kKey);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("r.reg"));
        QCOMPARE(RegistryExport({RegKeyRef(RegRoot::CurrentUser, kKey)}, file), QString());
        // Deleting the parent removes Sub too, so the later read of X shows that import recreates
        // subkeys.
        QVERIFY(reg.deleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\SvTest")));
        QString error;
        QVERIFY2(sv::platform::importFile(reg, file, &error), qPrintable(error));
        QCOMPARE(reg.values(RegRoot::CurrentUser, kKey), before);
        QCOMPARE(
            reg.readValue(RegRoot::CurrentUser, kKey + QStringLiteral("\\Sub"), QStringLiteral("X"))->text,
            QStringLiteral("y"));
    }

    void keyEntries_data()
    {
        QTest::addColumn<QString>("keys");
        // The number is the RegRoot value as the rows show it: 0 classes root, 1 current user, 2
        // local machine, 3 users, 4 current config.
        QTest::addColumn<QStringList>("expected"); // "root:path"
        // The HKLM shorthand is mapped to the current user, not the local machine.
        QTest::newRow("shorthand root is the current user")
            << QStringLiteral("HKLM\\Software") << QStringList{QStringLiteral("1:Software")};
        // Entries are split on '|', spaces around each part and a trailing backslash are removed,
        // and full root names match in any case.
        QTest::newRow("full root names, trimmed, any case")
            << QStringLiteral(
                   " hkey_local_machine\\Software\\X\\ | HKEY_USERS \\.DEFAULT|HKEY_CLASSES_ROOT\\.txt")
            << QStringList{QStringLiteral("2:Software\\X"), QStringLiteral("3:.DEFAULT"),
                           QStringLiteral("0:.txt")};
        // An entry without a backslash, or one whose root part is a single letter, yields no pair.
        QTest::newRow("no backslash or one-letter root dropped")
            << QStringLiteral("Software|X\\Software|HKEY_CURRENT_USER\\A")
            << QStringList{QStringLiteral("1:A")};
        // Of these three roots only HKEY_CURRENT_CONFIG gives a pair; the other two are dropped.
        QTest::newRow("roots without a hive dropped")
            << QStringLiteral("HKEY_DYN_DATA\\A|HKEY_PERFORMANCE_DATA\\B|HKEY_CURRENT_CONFIG\\C")
            << QStringList{QStringLiteral("4:C")};
    }
    void keyEntries()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const RegKeyRef &pair : RegistryKeyPairs(keys))
            got << QStringLiteral("%1:%2").arg(static_cast<int>(pair.first)).arg(pair.second);
        QCOMPARE(got, expected);
    }

    // Writes the same value name with different data under both hives, then backs up with the HKLM
    // shorthand: the file must hold the current user's data and none of the machine's.
    void shorthandRootSavesTheCurrentUsersKey()
    {
        Registry reg;
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, QStringLiteral("Software\\SvTest"),
                               RegValue::string(QStringLiteral("Who"), QStringLiteral("user"))));
        QVERIFY(reg.writeValue(RegRoot::LocalMachine, QStringLiteral("Software\\SvTest"),
                               RegValue::string(QStringLiteral("Who"), QStringLiteral("machine"))));
        QTemporaryDir dir;
        TDuvarelRec rec;
        rec.destination = dir.path();
        // The fields are, in order, whether the registry backup runs, the '|'-separated key list,
        // and the file name written under the destination.
        rec.options.registry = {true, QStringLiteral("HKLM\\Software\\SvTest"), QStringLiteral("Reg.reg")};
        RecordingUi ui;
        RegistryBackup(rec, &ui);
        const QString text = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("Reg.reg"))));
        QVERIFY(text.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\SvTest]\r\n\"Who\"=\"user\"")));
        // init only clears the current-user hive, so the machine-hive key is deleted here.
        QVERIFY(!text.contains(QStringLiteral("machine")));
        (void)reg.deleteKey(RegRoot::LocalMachine, QStringLiteral("Software\\SvTest"));
    }

    void backupFollowsTheJobAndTheCancelChoice_data()
    {
        // use turns the registry backup on, cancelled sets the job's cancelNoRegistry flag,
        // waitWindow enables the wait display; written is whether the file must exist afterwards.
        QTest::addColumn<bool>("use");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("waitWindow");
        QTest::addColumn<bool>("written");
        QTest::newRow("on") << true << false << true << true;
        QTest::newRow("hidden windows") << true << false << false << true;
        QTest::newRow("off") << false << false << true << false;
        QTest::newRow("dropped by the cancel window") << true << true << true << false;
    }
    void backupFollowsTheJobAndTheCancelChoice()
    {
        QFETCH(bool, use);
        QFETCH(bool, cancelled);
        QFETCH(bool, waitWindow);
        QFETCH(bool, written);
        Registry reg;
        fillKey(reg);
        QTemporaryDir dir;
        TDuvarelRec rec;
        rec.destination = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(rec.destination));
        // The empty file name gives the Registry.reg checked below, and the trailing backslash on
        // the key does not appear in the written header.
        rec.options.registry = {use, QStringLiteral("HKEY_CURRENT_USER\\Software\\SvTest\\"), QString()};
        rec.options.internal.cancelNoRegistry = cancelled;
        rec.options.internal.display.waitWindow = waitWindow;
        RecordingUi ui;
        QStringList shown;
        // Captures each progress text shown during the backup.
        setRegistryProgressDisplay([&](const QString &t) { shown << t; });
        RegistryBackup(rec, &ui);
        // Reset before the local list goes out of scope, so later calls never write through a
        // dangling reference.
        setRegistryProgressDisplay({});
        const QString file = dir.filePath(QStringLiteral("target/Registry.reg"));
        QCOMPARE(QFile::exists(file), written);
        // The wait window is shown only when a file is actually written and the display is on;
        // each show is paired with exactly one hide.
        QCOMPARE(ui.waits, (written && waitWindow ? QList<WaitKind>{WaitKind::Registry} : QList<WaitKind>{}));
        QCOMPARE(ui.hides, written && waitWindow ? 1 : 0);
        if (written && waitWindow) {
            // At most one text per 200 ms: the first key at least.
            QVERIFY(!shown.isEmpty());
            // The text is the French prefix, a line break, then the key path without its root.
            QCOMPARE(shown.first(), QStringLiteral("Sauvegarde de la clé : \nSoftware\\SvTest"));
        } else {
            QVERIFY(shown.isEmpty());
        }
        if (written)
            QVERIFY(readFile(file).startsWith("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\SvTest]\r\n"));
    }

    void nulTargetWritesNothing()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // Runs inside the empty temporary folder so any file created from the "nul" destination as
        // a relative path would land here and fail the emptiness check.
        QVERIFY(QDir::setCurrent(dir.path()));
        TDuvarelRec rec;
        rec.destination = QStringLiteral("nul");
        rec.options.registry = {true, QStringLiteral("HKEY_CURRENT_USER\\Software"), QStringLiteral("R.reg")};
        RecordingUi ui;
        RegistryBackup(rec, &ui);
        // The working directory is restored before the check, so a failing QVERIFY still leaves
        // later tests in the right folder.
        QDir::setCurrent(previous);
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void exportConfigWritesTheSettingsKey()
    {
        QVERIFY(sv::shared::RegWriteString(sv::shared::kConfigKey, QStringLiteral("SvTestValue"),
                                           QStringLiteral("42")));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.reg"));
        // ExportConfig exports the settings key written just above; an empty result means success.
        QCOMPARE(ExportConfig(file), QString());
        const QString text = QString::fromUtf8(readFile(file));
        QVERIFY(text.startsWith(QStringLiteral(
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Oskane\\Sarvio\\4.0\\Config]\r\n")));
        QVERIFY(text.contains(QStringLiteral("\"SvTestValue\"=\"42\"\r\n")));
        // A folder that cannot exist: the error comes back, nothing is written.
        QFile block(dir.filePath(QStringLiteral("block")));
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        QVERIFY(!ExportConfig(dir.filePath(QStringLiteral("block/prefs.reg"))).isEmpty());
    }

    void svkernelExportPrefsWritesTheSettingsKey()
    {
        QVERIFY(sv::shared::RegWriteString(sv::shared::kConfigKey, QStringLiteral("SvKernelExport"),
                                           QStringLiteral("oui")));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.reg"));
        // Runs the built svkernel with the target file and /ExportPrefs, the offscreen platform so
        // it needs no display, and forwarded output so its messages show in the test log.
        QProcess kernel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        kernel.setProcessEnvironment(env);
        kernel.setProcessChannelMode(QProcess::ForwardedChannels);
        kernel.start(QStringLiteral(SV_BIN_DIR "/svkernel"), {file, QStringLiteral("/ExportPrefs")});
        // Waits up to 60 s; a zero exit code plus the expected header shows the command-line
        // export path writes the same text as ExportConfig.
        QVERIFY(kernel.waitForFinished(60000));
        QCOMPARE(kernel.exitCode(), 0);
        const QString text = QString::fromUtf8(readFile(file));
        QVERIFY(text.startsWith(QStringLiteral(
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Oskane\\Sarvio\\4.0\\Config]\r\n")));
        QVERIFY(text.contains(QStringLiteral("\"SvKernelExport\"=\"oui\"\r\n")));
    }
};

QTEST_GUILESS_MAIN(TestStorageRegistry)
#include "TestStorageRegistry.moc"
