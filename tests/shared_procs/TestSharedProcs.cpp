/*
 * Exercises the shared helper library under QtTest, one private slot per behaviour, grouped into
 * the settings store, user folders, list and text helpers, locale-dependent size and time
 * formatting, path helpers, job files and the copies tree, logon registration and program
 * starters, the password scrambler, mail and FTP profiles, and WebDrive. initTestCase sets a
 * French default locale first, so every formatted number and message is checked in French. The
 * slots share one per-user settings hive and data folder for the whole run, so each settings test
 * uses its own value name. They must not depend on values left behind by another slot.
 */
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "shared/FastReg.h"
#include "shared/ProfileFile.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"
#include "shared/TranslatableStrings.h"
#include "shared/WebDrive.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace sv::shared;
using sv::platform::IniFile;
using sv::platform::Registry;
using sv::platform::RegRoot;
using sv::platform::RegType;
using sv::platform::RegValue;

namespace {
// Fixed GUID used as the scrambling key for job-file passwords and as the input to the WebDrive
// temporary site name.
const QString kGuid = QStringLiteral("{12345678-1234-1234-1234-123456789ABC}");

// Creates the parent folders first so fixtures can sit in nested paths, then writes the bytes.
// Returns the path, or an empty string if the file cannot be opened; the write result itself is
// not checked.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}
} // namespace

// Each private slot is one QtTest case, and a slot with a _data twin runs once per row added
// there.
class TestSharedProcs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The French default locale drives the comma decimal separator, the size unit words and
        // the French message texts expected below.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // Every test runs under tests/with-temp-home: the hive and the data folder are fresh.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(QDir::tempPath()) ||
                qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    }

    // --- settings store ----------------------------------------------------------------------

    void readMissingIntegerStoresDefault()
    {
        // Reading a missing integer both returns the default and writes it back as a DWord, which
        // the raw registry read below confirms.
        const QString key = kConfigKey;
        QCOMPARE(RegReadInteger(key, QStringLiteral("TestInt"), 42), 42);
        const auto v = Registry().readValue(RegRoot::CurrentUser, key, QStringLiteral("TestInt"));
        QVERIFY(v.has_value());
        QCOMPARE(v->type, RegType::DWord);
        QCOMPARE(v->dword, 42u);
        // The stored value now wins over another default.
        QCOMPARE(RegReadInteger(key, QStringLiteral("TestInt"), 7), 42);
    }

    void readMissingBoolStoresDefault()
    {
        // A missing bool is stored like an integer. The second read with default false therefore
        // still sees the stored true, and only an explicit write changes it.
        QCOMPARE(RegReadBool(kConfigKey, QStringLiteral("TestBool"), true), true);
        QCOMPARE(RegReadBool(kConfigKey, QStringLiteral("TestBool"), false), true);
        QVERIFY(RegWriteBool(kConfigKey, QStringLiteral("TestBool"), false));
        QCOMPARE(RegReadBool(kConfigKey, QStringLiteral("TestBool"), true), false);
    }

    void readMissingStringStoresNothing()
    {
        // Unlike integers and bools, a missing string returns the default without storing it, so
        // the next check finds no value.
        QCOMPARE(RegReadString(kConfigKey, QStringLiteral("TestText"), QStringLiteral("déf")),
                 QStringLiteral("déf"));
        QVERIFY(!Registry().valueExists(RegRoot::CurrentUser, kConfigKey, QStringLiteral("TestText")));
        QVERIFY(RegWriteString(kConfigKey, QStringLiteral("TestText"), QStringLiteral("écrit")));
        QCOMPARE(RegReadString(kConfigKey, QStringLiteral("TestText"), QString()), QStringLiteral("écrit"));
    }

    void readOfAnotherTypeGivesDefaultAndKeepsValue()
    {
        // A string value "12" stands where an integer is asked for.
        QVERIFY(Registry().writeValue(RegRoot::CurrentUser, kConfigKey,
                                      RegValue::string(QStringLiteral("Mixed"), QStringLiteral("12"))));
        // A type mismatch is not converted: the caller gets the default, 5. The following raw read
        // shows the stored Sz value is neither overwritten nor retyped.
        QCOMPARE(RegReadInteger(kConfigKey, QStringLiteral("Mixed"), 5), 5);
        const auto v = Registry().readValue(RegRoot::CurrentUser, kConfigKey, QStringLiteral("Mixed"));
        QVERIFY(v.has_value());
        QCOMPARE(v->type, RegType::Sz);
        QCOMPARE(v->text, QStringLiteral("12"));
    }

    void settingsTableDefaults()
    {
        // readSetting takes its defaults from the settings table, typed per setting: an integer
        // for the cancel timer and a string for the proxy port.
        QCOMPARE(readSetting(Setting::CancelFormTmr), 30);
        QCOMPARE(readSetting(Setting::PPort), QStringLiteral("8080"));
        // An explicit default passed by the caller overrides the table default on first read and
        // is then stored, so the plain read on the next line returns it too.
        QCOMPARE(readSetting(Setting::SchActive, false), false); // the tray's automation default
        QCOMPARE(readSetting(Setting::SchActive), false);        // now stored
        // The built-in profile key must encode to exactly 32 cp1252 bytes. With no profile key
        // configured, profileKey() falls back to it.
        QCOMPARE(platform_cp1252Size(builtInProfileKey()), 32);
        QCOMPARE(profileKey(), builtInProfileKey());
    }

    // --- folders ---------------------------------------------------------------------------------

    void foldersFollowSetupValues()
    {
        // QTemporaryDir removes the folder at scope end, but the setup value is deleted explicitly
        // below so later slots see the default user folder again.
        QTemporaryDir dir;
        QVERIFY(RegWriteString(kSetupKey, SetupValue::UserDir, dir.path()));
        // GetUserDir appends a trailing slash, while GetCopiesDir has none and creates the Copies
        // folder on demand, which the isDir check proves.
        QCOMPARE(GetUserDir(), dir.path() + QLatin1Char('/'));
        QCOMPARE(GetCopiesDir(), dir.path() + QStringLiteral("/Copies"));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/Copies")).isDir());
        QCOMPARE(GetExcludeListPath(), dir.path() + QStringLiteral("/Config/ExcludeList.Lst"));
        QVERIFY(RegDeleteValue(kSetupKey, SetupValue::UserDir));
        // Once the setup value is gone, the user folder falls back to the built-in default name.
        QVERIFY(GetUserDir().endsWith(QStringLiteral("/Sarvio/")));
        QVERIFY(GetBinDir().endsWith(QLatin1Char('/')));
    }

    void resolveCopyPath_data()
    {
        // An empty expected relative part means ResolveCopyPath must return the input unchanged.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relative"); // empty: unchanged
        // Both "~\" and "~/" prefixes map into the copies folder, and backslashes in the rest
        // become slashes.
        QTest::newRow("backslash") << QStringLiteral("~\\Travail\\Job.sv4")
                                   << QStringLiteral("/Travail/Job.sv4");
        QTest::newRow("slash") << QStringLiteral("~/Job.sv4") << QStringLiteral("/Job.sv4");
        QTest::newRow("absolute") << QStringLiteral("/home/x/Job.sv4") << QString();
        // A tilde not followed by a separator is an ordinary file name and is left alone.
        QTest::newRow("tilde name") << QStringLiteral("~Job.sv4") << QString();
    }
    void resolveCopyPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, relative);
        // The expected value is built from GetCopiesDir at run time because the copies folder
        // depends on the test home.
        const QString expected = relative.isEmpty() ? path : GetCopiesDir() + relative;
        QCOMPARE(ResolveCopyPath(path), expected);
    }

    void resolveCopyPathKeepsExistingFile()
    {
        QTemporaryDir dir;
        // A real folder literally named "~" in the working directory makes "~/Job.sv4" an existing
        // relative file.
        const QString tildeDir = dir.path() + QStringLiteral("/~");
        QVERIFY(QDir().mkpath(tildeDir));
        writeFile(tildeDir + QStringLiteral("/Job.sv4"), "x");
        const QString cwd = QDir::currentPath();
        // The working directory is restored before comparing, because a failing QCOMPARE returns
        // at once and would otherwise leave later slots in the temporary folder.
        QDir::setCurrent(dir.path());
        const QString resolved = ResolveCopyPath(QStringLiteral("~/Job.sv4"));
        QDir::setCurrent(cwd);
        // An existing relative file wins over the copies-folder mapping, so the path comes back as
        // given.
        QCOMPARE(resolved, QStringLiteral("~/Job.sv4"));
    }

    // --- lists and texts -------------------------------------------------------------------------

    void splitList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // Items are trimmed, a trailing separator yields a final empty item, and empty text yields
        // one empty item rather than none.
        QTest::newRow("trailing separator") << QStringLiteral("a | b|") << QStringList{"a", "b", ""};
        QTest::newRow("empty") << QString() << QStringList{""};
        QTest::newRow("one") << QStringLiteral("  C:\\Data  ") << QStringList{"C:\\Data"};
        // Adjacent separators keep an empty item between them. RemoveEmptyItems is the separate
        // step that drops such items.
        QTest::newRow("double") << QStringLiteral("a||b") << QStringList{"a", "", "b"};
    }
    void splitList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        // The returning overload and the out-parameter overload must give the same list.
        QCOMPARE(SplitList(text, QLatin1Char('|')), items);
        QStringList out;
        SplitList(text, QLatin1Char('|'), out);
        QCOMPARE(out, items);
        RemoveEmptyItems(out);
        // After RemoveEmptyItems no empty string may remain, for example "a||b" becomes a and b.
        QVERIFY(!out.contains(QString()));
    }

    void listToSentence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        // Items are trimmed and joined with ", " and closed by a period, so "a|b |c" gives "a, b,
        // c.".
        QTest::newRow("three") << QStringLiteral("a|b |c") << QStringLiteral("a, b, c.");
        QTest::newRow("two") << QStringLiteral("a|b") << QStringLiteral("a, b.");
        // Without a separator the text is returned untouched, spaces included, and gets no period.
        QTest::newRow("one") << QStringLiteral(" a ") << QStringLiteral(" a ");
        QTest::newRow("empty") << QString() << QString();
    }
    void listToSentence()
    {
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        QCOMPARE(ListToSentence(text), sentence);
    }

    void isDynamicPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("dynamic");
        // Empty or blank paths count as dynamic, just like paths with the program's own variables.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("blank") << QStringLiteral("   ") << true;
        // Variable matching ignores case, so %sv_day% counts as dynamic. A general environment
        // variable such as %HOME% does not.
        QTest::newRow("lower case variable") << QStringLiteral("/mnt/%sv_day%/x") << true;
        QTest::newRow("variable") << QStringLiteral("E:\\%SV_DATE%") << true;
        QTest::newRow("other variable") << QStringLiteral("%HOME%/x") << false;
        QTest::newRow("plain") << QStringLiteral("/mnt/backup") << false;
    }
    void isDynamicPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, dynamic);
        QCOMPARE(IsDynamicPath(path), dynamic);
    }

    void isAllDigits()
    {
        // Empty text counts as all digits, which is why ownVersion also checks that each part is
        // non-empty.
        QVERIFY(IsAllDigits(QString()));
        QVERIFY(IsAllDigits(QStringLiteral("0123")));
        QVERIFY(!IsAllDigits(QStringLiteral("12a")));
        // A minus sign is not a digit, so negative numbers are refused.
        QVERIFY(!IsAllDigits(QStringLiteral("-1")));
    }

    // --- sizes and times -------------------------------------------------------------------------

    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero uses the full unit word, while other byte counts use the abbreviation.
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 Octets");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1 Oct.");
        // Each unit switch happens only above 1024 of the smaller unit: 1024 stays in bytes, and
        // 1025 becomes 1 Ko.
        QTest::newRow("1024 bytes form") << qint64(1024) << QStringLiteral("1024 Oct.");
        QTest::newRow("1025 kilo form") << qint64(1025) << QStringLiteral("1 Ko");
        // Up to two decimals with a French comma and no trailing zeros: 1536/1024 = 1.5 gives
        // "1,5", and 1300/1024 = 1.2695 rounds to "1,27".
        QTest::newRow("1.5 Ko comma") << qint64(1536) << QStringLiteral("1,5 Ko");
        QTest::newRow("two decimals") << qint64(1300) << QStringLiteral("1,27 Ko");
        QTest::newRow("1 MiB kilo form") << qint64(1048576) << QStringLiteral("1024 Ko");
        QTest::newRow("1048577 mega") << qint64(1048577) << QStringLiteral("1 Mo");
        QTest::newRow("1 GiB mega form") << qint64(1073741824) << QStringLiteral("1024 Mo");
        QTest::newRow("5 GiB") << qint64(5) * 1073741824 << QStringLiteral("5 Go");
        QTest::newRow("4 GiB") << qint64(4294967296) << QStringLiteral("4 Go");
        // Gigabytes are the largest unit and carry no thousands separator, even though the French
        // locale would group digits.
        QTest::newRow("no grouping") << qint64(2000) * 1073741824 << QStringLiteral("2000 Go");
    }
    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatSize(bytes), text);
    }

    void formatDuration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Zero and negative durations both read as less than a second.
        QTest::newRow("zero") << 0 << QStringLiteral("Durée de la sauvegarde : moins d'une seconde.");
        QTest::newRow("negative") << -5 << QStringLiteral("Durée de la sauvegarde : moins d'une seconde.");
        // The plural word is used even for 1, and minutes are not split into hours: 7384 s = 123 ×
        // 60 + 4 gives "123 minutes et 4 secondes".
        QTest::newRow("one") << 1 << QStringLiteral("Durée de la sauvegarde : 1 secondes");
        QTest::newRow("59") << 59 << QStringLiteral("Durée de la sauvegarde : 59 secondes");
        QTest::newRow("60") << 60 << QStringLiteral("Durée de la sauvegarde : 1 minutes et 0 secondes");
        QTest::newRow("100") << 100 << QStringLiteral("Durée de la sauvegarde : 1 minutes et 40 secondes");
        QTest::newRow("hours") << 7384
                               << QStringLiteral("Durée de la sauvegarde : 123 minutes et 4 secondes");
    }
    void formatDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        // Only the difference between the two times matters. A fixed start keeps the test
        // independent of the clock.
        const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
        QCOMPARE(FormatDuration(start, start.addSecs(seconds)), text);
    }

    void formatRelativeTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        // now: 15/03/2024 14:30:00
        QTest::newRow("seconds") << QStringLiteral("15/03/2024 14:29:30") << QStringLiteral("Tout de suite");
        // A time 20 seconds in the future still reads as just now.
        QTest::newRow("future seconds")
            << QStringLiteral("15/03/2024 14:30:20") << QStringLiteral("Tout de suite");
        QTest::newRow("minutes") << QStringLiteral("15/03/2024 14:05:00")
                                 << QStringLiteral("Il y a 25 minutes");
        // At 59 minutes 30 seconds the hours bucket is already chosen, and truncating division
        // prints 0 hours.
        QTest::newRow("59 minutes reads 0 hours")
            << QStringLiteral("15/03/2024 13:30:30") << QStringLiteral("Il y a 0 heures");
        // 3 hours 30 minutes truncates to 3.
        QTest::newRow("hours") << QStringLiteral("15/03/2024 11:00:00") << QStringLiteral("Il y a 3 heures");
        // Further back on the same calendar day, only the clock time is shown.
        QTest::newRow("today") << QStringLiteral("15/03/2024 08:10:00")
                               << QStringLiteral("Aujourd'hui, à 08:10");
        QTest::newRow("yesterday later hour")
            << QStringLiteral("14/03/2024 20:15:00") << QStringLiteral("Hier, à 20:15");
        QTest::newRow("yesterday") << QStringLiteral("14/03/2024 09:00:00")
                                   << QStringLiteral("Hier, à 09:00");
        // Two calendar days back has its own phrase. Anything older returns the stored text
        // unchanged.
        QTest::newRow("two days") << QStringLiteral("13/03/2024 09:00:00")
                                  << QStringLiteral("Il y a deux jours, à 09:00");
        QTest::newRow("older") << QStringLiteral("10/03/2024 09:00:00")
                               << QStringLiteral("10/03/2024 09:00:00");
        // ISO 8601 input is also parsed: 14:00 against 14:30 gives 30 minutes.
        QTest::newRow("iso") << QStringLiteral("2024-03-15T14:00:00") << QStringLiteral("Il y a 30 minutes");
        // Text that parses as no date is returned as-is.
        QTest::newRow("not a date") << QStringLiteral("jamais") << QStringLiteral("jamais");
    }
    void formatRelativeTime()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        const QDateTime now(QDate(2024, 3, 15), QTime(14, 30, 0));
        QCOMPARE(FormatRelativeTime(stored, now), text);
    }

    void storedDateTimeRoundTrip()
    {
        const QDateTime when(QDate(2024, 3, 15), QTime(9, 5, 7));
        // Formatting uses the same dd/MM/yyyy HH:mm:ss layout that ParseStoredDateTime reads, so
        // the round trip keeps every field down to the second.
        QCOMPARE(FormatStoredDateTime(when), QStringLiteral("15/03/2024 09:05:07"));
        QCOMPARE(ParseStoredDateTime(FormatStoredDateTime(when)), when);
    }

    // --- paths -----------------------------------------------------------------------------------

    void pathDepth_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("depth");
        // Depth counts the components after a leading double separator, with either slash style,
        // and a trailing separator adds nothing.
        QTest::newRow("share") << QStringLiteral("\\\\serveur\\partage") << 2;
        QTest::newRow("share trailing") << QStringLiteral("\\\\serveur\\partage\\") << 2;
        QTest::newRow("folder") << QStringLiteral("\\\\serveur\\partage\\dossier") << 3;
        QTest::newRow("server") << QStringLiteral("\\\\serveur") << 1;
        QTest::newRow("slashes") << QStringLiteral("//serveur/partage/a/b/") << 4;
        // Paths without a leading double separator, drive or Unix, have depth 0.
        QTest::newRow("local") << QStringLiteral("C:\\Data\\x") << 0;
        QTest::newRow("unix") << QStringLiteral("/home/x") << 0;
    }
    void pathDepth()
    {
        QFETCH(QString, path);
        QFETCH(int, depth);
        QCOMPARE(PathDepth(path), depth);
    }

    void lastPathComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("editor");
        // The engine form and the editor form, which has the second argument false, agree except
        // where there is no separator at all.
        QTest::newRow("windows") << QStringLiteral("C:\\Data\\Photos") << QStringLiteral("Photos")
                                 << QStringLiteral("Photos");
        QTest::newRow("native") << QStringLiteral("/home/a/Docs") << QStringLiteral("Docs")
                                << QStringLiteral("Docs");
        QTest::newRow("mixed") << QStringLiteral("C:\\Data/b") << QStringLiteral("b") << QStringLiteral("b");
        // A trailing separator gives an empty last component in both forms.
        QTest::newRow("trailing") << QStringLiteral("C:\\Data\\") << QString() << QString();
        // With no separator the engine form returns the whole text and the editor form returns
        // empty.
        QTest::newRow("none") << QStringLiteral("Photos") << QStringLiteral("Photos") << QString();
    }
    void lastPathComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, engine);
        QFETCH(QString, editor);
        QCOMPARE(LastPathComponent(path), engine);
        QCOMPARE(LastPathComponent(path, false), editor);
    }

    void folderNamesAreUnique()
    {
        // Last folder names are compared case-insensitively, ignoring a trailing slash, so "Docs"
        // and "docs/" clash.
        QVERIFY(FolderNamesAreUnique({QStringLiteral("C:\\a\\Docs"), QStringLiteral("/b/Photos")}));
        QVERIFY(!FolderNamesAreUnique({QStringLiteral("C:\\a\\Docs"), QStringLiteral("/b/docs/")}));
        // Drive roots have empty last names, and these are not treated as duplicates of each
        // other.
        QVERIFY(FolderNamesAreUnique({QStringLiteral("C:\\"), QStringLiteral("D:\\")}));
    }

    void makeDrivePath()
    {
        // Slashes become backslashes, and the drive prefix is "E:" followed by exactly one
        // backslash.
        QCOMPARE(MakeDrivePath(QLatin1Char('E'), QStringLiteral("/Sauvegardes/Jour")),
                 QStringLiteral("E:\\Sauvegardes\\Jour"));
        QCOMPARE(MakeDrivePath(QLatin1Char('X'), QStringLiteral("\\dossier")), QStringLiteral("X:\\dossier"));
        // An empty folder gives the drive root.
        QCOMPARE(MakeDrivePath(QLatin1Char('X'), QString()), QStringLiteral("X:\\"));
    }

    void accelerators_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("doubled");
        // RemoveAccelerators drops single ampersands and turns "&&" into one literal ampersand.
        // DoubleAccelerators escapes each ampersand.
        QTest::newRow("single") << QStringLiteral("&Ouvrir") << QStringLiteral("Ouvrir")
                                << QStringLiteral("&&Ouvrir");
        QTest::newRow("literal") << QStringLiteral("A && B") << QStringLiteral("A & B")
                                 << QStringLiteral("A &&& B");
        QTest::newRow("none") << QStringLiteral("Copie") << QStringLiteral("Copie")
                              << QStringLiteral("Copie");
        // A trailing star is expected to become "&" after removal and "&&&" after doubling.
        QTest::newRow("star") << QStringLiteral("Copie*") << QStringLiteral("Copie&")
                              << QStringLiteral("Copie&&&");
    }
    void accelerators()
    {
        QFETCH(QString, caption);
        QFETCH(QString, removed);
        QFETCH(QString, doubled);
        QCOMPARE(RemoveAccelerators(caption), removed);
        QCOMPARE(DoubleAccelerators(caption), doubled);
    }

    void ownVersion()
    {
        // The program version must have four dot-separated numeric parts.
        const QStringList parts = OwnVersion().split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 4);
        for (const QString &p : parts)
            QVERIFY(IsAllDigits(p) && !p.isEmpty());
    }

    // --- job files and the copies tree ----------------------------------------------------------

    void readJobSummaryOfCp1252File()
    {
        // SV_TEST_DATA_DIR is a build-time macro joined with the literal by string concatenation.
        const QString fixture = QStringLiteral(SV_TEST_DATA_DIR "/fixtures/job_cp1252.sv4");
        const JobSummary s = ReadJobSummary(fixture);
        // The fixture is cp1252-encoded, so accented letters and "Œ" must come through decoded.
        // Multiple sources are joined with '|'.
        QCOMPARE(s.source, QStringLiteral("C:\\Mes Données|D:\\Photos été"));
        QCOMPARE(s.destination, QStringLiteral("E:\\Sauvegardes\\Œuvres"));
        QCOMPARE(s.owner, QStringLiteral("Frédéric Noël"));
        QCOMPARE(s.description, QStringLiteral("Sauvegarde des données – été"));
        QCOMPARE(ReadJobGuid(fixture), QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
        QVERIFY(IsSyncJob(fixture));
        // The fixture's static schedule value is 2.
        QCOMPARE(ReadStaticSchedule(fixture), 2);
    }

    void staticScheduleWriteAndMissingFile()
    {
        QTemporaryDir dir;
        // Only an [Infos] section exists, so there is no schedule key before the first write.
        const QString job = writeFile(dir.filePath(QStringLiteral("a.sv4")), "[Infos]\r\nGUID=x\r\n");
        QVERIFY(WriteStaticSchedule(job, 0, true));
        // Writing index 0 yields 1. Writing index 1 afterwards yields 3, so the first value is
        // kept and the second is added to it.
        QCOMPARE(ReadStaticSchedule(job), 1);
        QVERIFY(WriteStaticSchedule(job, 1, true));
        QCOMPARE(ReadStaticSchedule(job), 3);
        const QString missing = dir.filePath(QStringLiteral("none.sv4"));
        QString error;
        // A missing job file makes the write fail with an error text, and the file is not created.
        QVERIFY(!WriteStaticSchedule(missing, 0, true, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(missing));
        // Reads on a missing file fall back to 0 and an empty GUID.
        QCOMPARE(ReadStaticSchedule(missing), 0);
        QCOMPARE(ReadJobGuid(missing), QString());
    }

    void findJobByGuidAndName()
    {
        QTemporaryDir dir;
        // Jobs sit at different depths, so the search has to recurse. The .txt file carries the
        // same GUID but has another extension.
        writeFile(dir.filePath(QStringLiteral("a/b/Deep.sv4")), "[Infos]\r\nGUID={AAAA}\r\n");
        writeFile(dir.filePath(QStringLiteral("a/Other.sv4")), "[Infos]\r\nGUID={BBBB}\r\n");
        writeFile(dir.filePath(QStringLiteral("z/NotAJob.txt")), "[Infos]\r\nGUID={AAAA}\r\n");
        QString found = QStringLiteral("untouched");
        // GUID matching ignores case: "{aaaa}" finds the file holding "{AAAA}".
        QVERIFY(FindJobByGuid(dir.path(), QStringLiteral("{aaaa}"), &found));
        QCOMPARE(found, dir.filePath(QStringLiteral("a/b/Deep.sv4")));
        found = QStringLiteral("untouched");
        // On a miss the function returns false and leaves the out-parameter untouched.
        QVERIFY(!FindJobByGuid(dir.path(), QStringLiteral("{CCCC}"), &found));
        QCOMPARE(found, QStringLiteral("untouched"));
        // File names are matched case-insensitively.
        QVERIFY(FindFileByName(dir.path(), QStringLiteral("deep.SV4"), &found));
        QCOMPARE(found, dir.filePath(QStringLiteral("a/b/Deep.sv4")));
    }

    void deleteRestoreFilesKeepsOthers()
    {
        QTemporaryDir dir;
        // Only the job path is kept, because the other files are created just to be deleted or
        // kept.
        const QString job = writeFile(dir.filePath(QStringLiteral("Travail.sv4")), "x");
        writeFile(dir.filePath(QStringLiteral("Travail.rg4")), "x");
        writeFile(dir.filePath(QStringLiteral("travail.RL4")), "x");
        writeFile(dir.filePath(QStringLiteral("Travail.svp")), "x");
        writeFile(dir.filePath(QStringLiteral("Travail2.rg4")), "x");
        writeFile(dir.filePath(QStringLiteral("Autre.rg4")), "x");
        // Siblings with the job's base name, compared case-insensitively, and another extension
        // are removed: .rg4, .RL4 and .svp, three in all. The .sv4 job itself survives.
        QCOMPARE(DeleteRestoreFiles(dir.path(), job), 3);
        QVERIFY(QFileInfo::exists(job)); // the job file itself stays
        // A longer base name such as Travail2 is not a match.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Travail2.rg4"))));
        QStringList list{QStringLiteral("kept")};
        // ListRegistryBackups appends to the list instead of clearing it, and adds bare names in
        // sorted order.
        ListRegistryBackups(dir.path(), list);
        QCOMPARE(list, (QStringList{"kept", "Autre.rg4", "Travail2.rg4"}));
    }

    void jobDisplayName()
    {
        // Under the copies folder the name is the relative path with only the final extension
        // removed. Outside it, only the base name is used.
        QCOMPARE(JobDisplayName(GetCopiesDir() + QStringLiteral("/Pro/Compta.v2.sv4")),
                 QStringLiteral("Pro/Compta.v2"));
        QCOMPARE(JobDisplayName(QStringLiteral("/ailleurs/Photos.sv4")), QStringLiteral("Photos"));
    }

    void folderSize()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.bin")), QByteArray(1000, 'a'));
        writeFile(dir.filePath(QStringLiteral("s/t/b.bin")), QByteArray(24, 'b'));
        // Sizes are summed recursively: 1000 + 24 = 1024.
        QCOMPARE(FolderSize(dir.path()), qint64(1024));
    }

    // --- start at logon and program starters ----------------------------------------------------

    void registerTrayAtLogon()
    {
        // Registration writes both the run value and a desktop autostart entry, each with the
        // quoted tray path and "/start".
        QVERIFY(RegisterTrayAtLogon(true));
        const QString run = RegReadString(kRunKey, kTrayRunValue, QString());
        QCOMPARE(run, QStringLiteral("\"%1svtray\" /start").arg(GetBinDir()));
        QFile desktop(TrayAutostartFilePath());
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(desktop.readAll());
        QVERIFY(text.contains(QStringLiteral("Exec=\"%1svtray\" /start\n").arg(GetBinDir())));
        // The file is closed before unregistering so that its removal can be checked.
        desktop.close();
        QVERIFY(IsTrayRegisteredAtLogon());
        // Unregistering removes both the run value and the autostart file, and the status check
        // must then report false.
        QVERIFY(RegisterTrayAtLogon(false));
        QVERIFY(!Registry().valueExists(RegRoot::CurrentUser, kRunKey, kTrayRunValue));
        QVERIFY(!QFileInfo::exists(TrayAutostartFilePath()));
        QVERIFY(!IsTrayRegisteredAtLogon());
    }

    void startersPassArgumentLists()
    {
        struct Call
        {
            QString program;
            QStringList args;
        };
        QList<Call> calls;
        // The hook records each detached start instead of launching a program, and reports
        // success.
        sv::platform::setStartDetachedHook(
            [&](const QString &program, const QStringList &args, const QString &) {
                calls.append({program, args});
                return true;
            });
        // The path holds quotes, spaces and "$(...)" so the test can show it passes through as one
        // argument, not through a shell.
        const QString odd = QStringLiteral("/tmp/a \"b\" $(c).sv4");
        QVERIFY(StartEngine(odd, {QStringLiteral("/maskname"), QStringLiteral("/postaction2")}));
        QVERIFY(EditJob(odd));
        QVERIFY(NewJob(QString()));
        QVERIFY(NewGroup(QStringLiteral("/x y")));
        QVERIFY(StartTray(QStringLiteral("/start")));
        // The hook is cleared before any QCOMPARE, because a failing compare returns early and
        // would otherwise leave a hook that refers to the local call list.
        sv::platform::setStartDetachedHook({});
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[0].program, GetBinDir() + QStringLiteral("svkernel"));
        // Extra engine switches follow the job path in the given order.
        QCOMPARE(calls[0].args, (QStringList{odd, "/maskname", "/postaction2"}));
        QCOMPARE(calls[1].program, GetBinDir() + QStringLiteral("jobeditor"));
        QCOMPARE(calls[1].args, (QStringList{odd, "/EditCopy"}));
        // NewJob with an empty path passes only its switch.
        QCOMPARE(calls[2].args, QStringList{"/CreateCopy"});
        QCOMPARE(calls[3].args, (QStringList{"/CreateGroup", "/x y"}));
        QCOMPARE(calls[4].program, GetBinDir() + QStringLiteral("svtray"));
        QCOMPARE(calls[4].args, QStringList{"/start"});
    }

    // --- scrambler -------------------------------------------------------------------------------

    void scramblePositions()
    {
        // A three-byte key: shifts by key[1], key[2], nothing, key[1] again.
        const QByteArray key("ABC", 3);
        // Traced: 0x10 + 'A' (0x41) = 0x51, 0x20 + 'B' (0x42) = 0x62, 0x30 unshifted, 0x40 + 0x41
        // = 0x81.
        const QByteArray plain("\x10\x20\x30\x40", 4);
        QCOMPARE(ScrambleBytes(plain, key), QByteArray("\x51\x62\x30\x81", 4));
        QCOMPARE(UnscrambleBytes(ScrambleBytes(plain, key), key), plain);
        // Wrap-around modulo 256.
        QCOMPARE(ScrambleBytes(QByteArray("\xFE", 1), QByteArray("\xF0!", 2)), QByteArray("\xEE", 1));
        // A job-file password as the Windows version stores it.
        QCOMPARE(Scramble(QStringLiteral("secret"), kGuid), QStringLiteral("î–•¥™©"));
        // encodeStoredPassword gives the same result as Scramble when no escaping is needed.
        QCOMPARE(encodeStoredPassword(QStringLiteral("secret"), kGuid), QStringLiteral("î–•¥™©"));
        QCOMPARE(decodeStoredPassword(QStringLiteral("î–•¥™©"), kGuid), QStringLiteral("secret"));
    }

    void blankKeyGivesNothing()
    {
        // A key that is empty or only whitespace yields an empty result instead of an unscrambled
        // copy.
        QCOMPARE(Scramble(QStringLiteral("secret"), QString()), QString());
        QCOMPARE(Scramble(QStringLiteral("secret"), QStringLiteral("   ")), QString());
        QCOMPARE(Unscramble(QStringLiteral("secret"), QStringLiteral(" \t")), QString());
    }

    void everyByteAtEveryKeyPositionSurvivesIni_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("job guid") << kGuid;
        QTest::newRow("profile key") << builtInProfileKey();
    }
    void everyByteAtEveryKeyPositionSurvivesIni()
    {
        QFETCH(QString, key);
        // The key length is measured in cp1252 bytes because scrambling works per byte.
        const int len = static_cast<int>(sv::platform::toCp1252(key).size());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.sv4"));
        QStringList plains;
        {
            // The IniFile lives in its own scope so it is saved and destroyed before the file is
            // reopened for reading.
            IniFile ini(path);
            // Each byte value at each key position (one more for the unshifted L-th byte), in the
            // middle of a password and at its end.
            for (int pos = 0; pos <= len; ++pos) {
                for (int b = 0; b < 256; ++b) {
                    for (int atEnd = 0; atEnd < 2; ++atEnd) {
                        // Each plaintext is pos filler bytes, then the byte under test, then an
                        // optional 'z'. That makes (len + 1) × 256 × 2 entries, for example 39 ×
                        // 512 = 19968 for the 38-character GUID.
                        QByteArray bytes(pos, 'k');
                        bytes.append(static_cast<char>(b));
                        if (!atEnd)
                            bytes.append('z');
                        const QString plain = sv::platform::fromCp1252(bytes);
                        // Entry names use the count before appending, so entry Ki always matches
                        // plains[i].
                        ini.writeString(QStringLiteral("P"), QStringLiteral("K%1").arg(plains.size()),
                                        encodeStoredPassword(plain, key));
                        plains << plain;
                    }
                }
            }
            QString error;
            QVERIFY2(ini.save(&error), qPrintable(error));
        }
        const IniFile back(path);
        for (int i = 0; i < plains.size(); ++i) {
            const QString stored = back.readString(QStringLiteral("P"), QStringLiteral("K%1").arg(i));
            const QString plain = decodeStoredPassword(stored, key);
            // A mismatch reports the index and both values in hex, since they may hold control
            // characters.
            if (plain != plains.at(i))
                QFAIL(qPrintable(QStringLiteral("entry %1 (%2) came back as %3")
                                     .arg(i)
                                     .arg(QString::fromLatin1(sv::platform::toCp1252(plains.at(i)).toHex()),
                                          QString::fromLatin1(sv::platform::toCp1252(plain).toHex()))));
        }
    }

    void escapedFormOnlyWhenNeeded()
    {
        // Plain text whose scrambled form holds a line feed at position 1: 0x0A - '{' mod 256.
        const QString plain = sv::platform::fromCp1252(QByteArray(1, static_cast<char>(0x0A - 0x7B + 256)));
        const QString stored = encodeStoredPassword(plain, kGuid);
        // Such output is stored in the escaped form behind the marker and still decodes back
        // exactly.
        QVERIFY(stored.startsWith(kEscapedMarker));
        QCOMPARE(decodeStoredPassword(stored, kGuid), plain);
        // No stored form of the Windows version starts with the marker: it is not cp1252.
        QCOMPARE(sv::platform::toCp1252(QString(kEscapedMarker)), QByteArray("?"));
    }

    void textOutsideCp1252BecomesQuestionMark()
    {
        // "€" exists in cp1252 and survives, while "Ł" does not and is stored as '?'.
        const QString stored = encodeStoredPassword(QStringLiteral("mot€Ł"), kGuid);
        QCOMPARE(decodeStoredPassword(stored, kGuid), QStringLiteral("mot€?"));
        // Md5Hex returns uppercase hex. The empty-string row is the standard MD5 of no input.
        QCOMPARE(Md5Hex(QStringLiteral("été")), QStringLiteral("70B06E3087350C8C4FC3F13E741879F3"));
        QCOMPARE(Md5Hex(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    }

    void proxyPasswordRoundTrip()
    {
        // The CR LF pair checks that line breaks survive the stored form.
        QVERIFY(writeProxyPassword(QStringLiteral("prox\r\ny")));
        // The raw setting must not hold the plain password.
        QVERIFY(readSetting(Setting::PPassword) != QStringLiteral("prox\r\ny"));
        QCOMPARE(readProxyPassword(), QStringLiteral("prox\r\ny"));
    }

    // --- profiles --------------------------------------------------------------------------------

    void mailProfileRoundTripAndTypeRefusal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mail.svc"));
        MailProfile mail;
        mail.sender = QStringLiteral("moi@exemple.fr");
        mail.recipients = QStringLiteral("toi@exemple.fr");
        mail.server = QStringLiteral("smtp.exemple.fr");
        mail.port = QStringLiteral("587");
        mail.subject = QStringLiteral("Rapport été");
        mail.useAuth = true;
        mail.login = QStringLiteral("moi");
        // The password holds a control character and a trailing space to check that both survive
        // the profile.
        mail.password = QStringLiteral("p@ss\x01 ");
        QVERIFY(writeMailProfile(path, mail));

        MailProfile back;
        const ProfileLoadInfo info = readMailProfile(path, &back);
        // Ok with passwordRejected false means the password passed its check.
        QCOMPARE(info.result, ProfileLoad::Ok);
        QVERIFY(!info.passwordRejected);
        QCOMPARE(back.subject, mail.subject);
        QCOMPARE(back.port, QStringLiteral("587"));
        QCOMPARE(back.password, mail.password);

        FtpProfile ftp;
        ftp.server = QStringLiteral("untouched");
        // Reading a mail profile as FTP is refused as WrongType and leaves the output struct
        // unchanged.
        QCOMPARE(readFtpProfile(path, &ftp).result, ProfileLoad::WrongType);
        QCOMPARE(ftp.server, QStringLiteral("untouched"));
        // A missing file is reported as Missing, not as WrongType.
        QCOMPARE(readFtpProfile(dir.filePath(QStringLiteral("none.svc")), &ftp).result, ProfileLoad::Missing);
        // A job-style file without a profile type is also refused.
        const QString notProfile = writeFile(dir.filePath(QStringLiteral("x.svc")), "[Infos]\r\nGUID=1\r\n");
        QCOMPARE(readMailProfile(notProfile, &back).result, ProfileLoad::WrongType);
        // The type check ignores case and surrounding spaces.
        QVERIFY(CheckConfigType(QStringLiteral("  MailData "), QStringLiteral("maildata")));
    }

    void ftpProfileDigestMismatchEmptiesPassword()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ftp.svc"));
        FtpProfile ftp;
        ftp.server = QStringLiteral("ftp://exemple.fr");
        ftp.backupDir = QStringLiteral("/sauve");
        ftp.user = QStringLiteral("moi");
        ftp.password = QStringLiteral("secret");
        ftp.diskName = QStringLiteral("W");
        QVERIFY(writeFtpProfile(path, ftp));
        FtpProfile back;
        QCOMPARE(readFtpProfile(path, &back).result, ProfileLoad::Ok);
        QCOMPARE(back.password, QStringLiteral("secret"));
        QCOMPARE(back.diskName, QStringLiteral("W"));
        {
            // Overwriting the stored digest with the digest of another password simulates a
            // tampered or mismatched file.
            IniFile ini(path);
            ini.writeString(QStringLiteral("Data"), QStringLiteral("PassVfy"),
                            Md5Hex(QStringLiteral("autre")));
            QVERIFY(ini.save());
        }
        // The load still succeeds, but passwordRejected is set and the password is cleared while
        // the other fields are kept.
        const ProfileLoadInfo info = readFtpProfile(path, &back);
        QCOMPARE(info.result, ProfileLoad::Ok);
        QVERIFY(info.passwordRejected);
        QCOMPARE(back.password, QString());
        QCOMPARE(back.server, ftp.server);
        QCOMPARE(back.user, ftp.user);
    }

    // --- WebDrive --------------------------------------------------------------------------------

    void webDriveContract()
    {
        // The temporary site name is derived from the job GUID, so each job gets its own site
        // name.
        QCOMPARE(WebDriveTempSiteName(kGuid), QStringLiteral("SVTempSite_C414C"));
        QCOMPARE(WebDriveMountSiteArgs(QStringLiteral("Mon site"), QLatin1Char('W')),
                 (QStringList{"/s:Mon site", "/d:W"}));
        // Each switch is its own list element, so a password with a space stays one argument.
        QCOMPARE(WebDriveMountTempSiteArgs(QStringLiteral("SVTempSite_C414C"), QStringLiteral("u"),
                                           QStringLiteral("p w"), QStringLiteral("ftp://h"),
                                           QLatin1Char('X')),
                 (QStringList{"/s:SVTempSite_C414C", "/u:u", "/p:p w", "/pr:0", "/url:ftp://h", "/d:X",
                              "/nosaveuserinfo"}));
        QCOMPARE(WebDriveUnmountArgs(QLatin1Char('X')), (QStringList{"X:", "/d"}));
        // Only exit code 1 counts as a mount failure among the codes tested, 0 and 2 included.
        QVERIFY(WebDriveMountFailed(1));
        QVERIFY(!WebDriveMountFailed(0));
        QVERIFY(!WebDriveMountFailed(2));
    }

    void webDriveConnections()
    {
        // With no connection stored, the given fallback letter is returned.
        QCOMPARE(GetWebDriveLetter(QStringLiteral("Site"), QLatin1Char('X')), QLatin1Char('X'));
        Registry reg;
        const QString site = kWebDriveConnectionsKey + QStringLiteral("\\Site");
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, site,
                               RegValue::string(kWebDriveDriveNameValue, QStringLiteral("W:"))));
        // The "Vide" site key has no drive value, so lookups on it fall back.
        QVERIFY(reg.createKey(RegRoot::CurrentUser, kWebDriveConnectionsKey + QStringLiteral("\\Vide")));
        // Site names are matched case-insensitively, and the "W:" value gives the letter 'W'.
        QCOMPARE(GetWebDriveLetter(QStringLiteral("site"), QLatin1Char('X')), QLatin1Char('W'));
        QCOMPARE(GetWebDriveLetter(QStringLiteral("Vide"), QLatin1Char('X')), QLatin1Char('X'));
        // Both site keys are listed, the one without a drive value included.
        QCOMPARE(WebDriveSites().size(), 2);
        // Deleting a site removes only its own key and keeps the parent connections key.
        QVERIFY(DeleteWebDriveSite(QStringLiteral("Site")));
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, site));
        QVERIFY(reg.keyExists(RegRoot::CurrentUser, kWebDriveConnectionsKey));
        // Without a setting and without the default program, WebDrive is unknown.
        QCOMPARE(WebDriveAppPath(), QString());
        // An explicit setting takes over as the WebDrive program path.
        QVERIFY(writeSetting(Setting::WebDriveAppPath, QStringLiteral("/opt/wd/webdrive")));
        QCOMPARE(WebDriveAppPath(), QStringLiteral("/opt/wd/webdrive"));
    }

private:
    // Returns the key length in cp1252 bytes, which is what the 32-byte profile-key check needs.
    static int platform_cp1252Size(const QString &text)
    {
        return static_cast<int>(sv::platform::toCp1252(text).size());
    }
};

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestSharedProcs)
#include "TestSharedProcs.moc"
