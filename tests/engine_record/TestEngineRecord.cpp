/*
 * Tests the engine's job record: mask matching, expansion of %SV_...% and environment variables in
 * paths, the copy command-line parser, and the loader that fills a TDuvarelRec from a job INI
 * file. The clock is fixed at kNow through setPathVariablesClock and JobLoadHooks.now, and the
 * locale is French, so every date and day name has one expected text. switchesOn and `field` turn
 * a record into strings, so the data-driven tests can state their expectations as short tables.
 * Loader tests write a fresh job file per test that holds kGuid, so the loader finds a GUID and
 * has nothing to write back, except in the tests that check exactly that.
 */
#include "TestFiles.h"
#include "engine/core/CmdLineParser.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/JobLoader.h"
#include "engine/core/MaskList.h"
#include "engine/core/PathVariables.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::engine;

namespace {

using sv::test::readFile;
using sv::test::writeFile;

// Wednesday 10 March 2004, 15:04:05.
const QDateTime kNow(QDate(2004, 3, 10), QTime(15, 4, 5));

// Section lines joined with CRLF, as the job files are written.
QByteArray ini(const QStringList &lines)
{
    // Every line, the last one included, ends in CRLF; loaderWritesGuidBackFirst relies on this
    // when it splits on '\n' and expects a trailing "\r" on each line.
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// "1" or "0", the form in which the field table gives booleans.
QString yesNo(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The record's switch fields that are on, by name, for compact expectations.
QStringList switchesOn(const TDuvarelRec &r)
{
    // The names come out in this fixed order, not in the order the switches were given, so
    // expectations must follow it: "/S /E /FORCE" gives recursive, emptyDirs, force.
    const QList<QPair<const char *, bool>> fields = {
        {"archiveOnly", r.archiveOnly},
        {"clearCopyArchiveBit", r.clearCopyArchiveBit},
        {"prompt", r.prompt},
        {"recursive", r.recursive},
        {"emptyDirs", r.emptyDirs},
        {"verify", r.verify},
        {"waitBeforeStart", r.waitBeforeStart},
        {"continueOnError", r.continueOnError},
        {"interactive", r.interactive},
        {"quiet", r.quiet},
        {"fullNames", r.fullNames},
        {"simulation", r.simulation},
        {"hiddenAndSystem", r.hiddenAndSystem},
        {"overwriteRO", r.overwriteRO},
        {"treeOnly", r.treeOnly},
        {"destMustExist", r.destMustExist},
        {"keepAttr", r.keepAttr},
        {"shortNames", r.shortNames},
        {"deleteSources", r.deleteSources},
        {"keepSourceFolders", r.keepSourceFolders},
        {"force", r.force},
        {"silent", r.silent},
        {"dateL", r.dateL},
        {"dateE", r.dateE},
        {"dateH", r.dateH},
        {"sizeLw1", r.sizeLw1},
        {"sizeEq1", r.sizeEq1},
        {"sizeHg1", r.sizeHg1},
        {"includeByMasks", r.includeByMasks},
        {"excludeByMasks", r.excludeByMasks},
    };
    QStringList on;
    // Only true fields are listed, so a record with nothing set gives an empty list.
    for (const auto &f : fields) {
        if (f.second)
            on.append(QLatin1String(f.first));
    }
    return on;
}

// One field of a loaded record as text, for the loader's data tables.
QString field(const TDuvarelRec &r, const QString &name)
{
    // Looks up one field of the record by name and returns it as text. The lambdas capture `r` and
    // `o` by reference and live only as long as this call. An unknown name warns and returns "?",
    // so a misspelt name in a data row fails its comparison without stopping the run.
    const TSvData &o = r.options;
    const QHash<QString, std::function<QString()>> fields = {
        {QStringLiteral("method"), [&] { return QString::number(int(r.method)); }},
        {QStringLiteral("force"), [&] { return yesNo(r.force); }},
        {QStringLiteral("compareContents"), [&] { return yesNo(r.compareContents); }},
        {QStringLiteral("recursive"), [&] { return yesNo(r.recursive); }},
        {QStringLiteral("emptyDirs"), [&] { return yesNo(r.emptyDirs); }},
        {QStringLiteral("archiveOnly"), [&] { return yesNo(r.archiveOnly); }},
        {QStringLiteral("clearCopyArchiveBit"), [&] { return yesNo(r.clearCopyArchiveBit); }},
        {QStringLiteral("clearSourceArchiveBit"), [&] { return yesNo(r.clearSourceArchiveBit); }},
        {QStringLiteral("archAttrSelectiveMode"), [&] { return QString::number(r.archAttrSelectiveMode); }},
        {QStringLiteral("useAutoExcludeList"), [&] { return yesNo(r.useAutoExcludeList); }},
        {QStringLiteral("includeByMasks"), [&] { return yesNo(r.includeByMasks); }},
        {QStringLiteral("excludeByMasks"), [&] { return yesNo(r.excludeByMasks); }},
        {QStringLiteral("includeList"), [&] { return r.lists.include.masks().join(QLatin1Char('|')); }},
        {QStringLiteral("excludeList"), [&] { return r.lists.exclude.masks().join(QLatin1Char('|')); }},
        {QStringLiteral("includeMasks"), [&] { return r.includeMasks; }},
        {QStringLiteral("dateIgnore"), [&] { return yesNo(r.dateIgnore); }},
        {QStringLiteral("date"), [&] { return r.date.date().toString(Qt::ISODate); }},
        {QStringLiteral("sizeIgnore1"), [&] { return yesNo(r.sizeIgnore1); }},
        {QStringLiteral("size1"), [&] { return QString::number(r.size1); }},
        {QStringLiteral("source"), [&] { return r.source; }},
        {QStringLiteral("destination"), [&] { return r.destination; }},
        {QStringLiteral("logLevel"), [&] { return QString::number(r.log.level); }},
        {QStringLiteral("netSrcUse"), [&] { return yesNo(o.net.source.use); }},
        {QStringLiteral("netSrcAsk"), [&] { return yesNo(o.net.source.askManualConnection); }},
        {QStringLiteral("netSrcLetter"), [&] { return QString(o.net.source.letter); }},
        {QStringLiteral("netDstUse"), [&] { return yesNo(o.net.target.use); }},
        {QStringLiteral("reportUse"), [&] { return yesNo(o.report.use); }},
        {QStringLiteral("threshold"), [&] { return QString::number(o.report.successThreshold); }},
        {QStringLiteral("overwrite"), [&] { return yesNo(o.report.overwrite); }},
        {QStringLiteral("logDates"), [&] { return yesNo(o.report.logDates); }},
        {QStringLiteral("reportFile"), [&] { return o.report.fileName; }},
        {QStringLiteral("mailSubject"), [&] { return o.report.mail.subject; }},
        {QStringLiteral("mailPort"), [&] { return QString::number(o.report.mail.port); }},
        {QStringLiteral("msgShow"), [&] { return yesNo(o.startMessage.show); }},
        {QStringLiteral("msgText"), [&] { return o.startMessage.text; }},
        {QStringLiteral("msgDelay"), [&] { return QString::number(o.startMessage.delay); }},
        {QStringLiteral("msgDefaultNo"), [&] { return yesNo(o.startMessage.defaultNo); }},
        {QStringLiteral("beforeRunMode"), [&] { return QString::number(int(o.programs.before.runMode)); }},
        {QStringLiteral("beforeWait"), [&] { return QString::number(o.programs.before.waitSeconds); }},
        {QStringLiteral("beforeShowMode"), [&] { return QString::number(o.programs.before.showMode); }},
        {QStringLiteral("beforeUseExitCode"), [&] { return yesNo(o.programs.before.useExitCode); }},
        {QStringLiteral("presenceLetter"), [&] { return QString(o.removable.presenceLetter); }},
        {QStringLiteral("presenceAsk"), [&] { return yesNo(o.removable.presenceAsk); }},
        {QStringLiteral("errorMode"), [&] { return QString::number(int(o.errors.mode)); }},
        {QStringLiteral("errorDefault"), [&] { return QString::number(o.errors.defaultAction); }},
        {QStringLiteral("errorDelay"), [&] { return QString::number(o.errors.autoDelay); }},
        {QStringLiteral("retries"), [&] { return QString::number(o.errors.retries); }},
        {QStringLiteral("keepEndWindow"), [&] { return yesNo(o.errors.keepEndWindowOnError); }},
        {QStringLiteral("display"),
         [&] {
             // Three digits for the copy, wait and end windows: "111" shows all three, and "000"
             // is the reduced display.
             const TDisplayFlags &d = o.internal.display;
             return yesNo(d.copyWindow) + yesNo(d.waitWindow) + yesNo(d.endWindow);
         }},
        {QStringLiteral("newState"), [&] { return QString::number(o.newState); }},
        {QStringLiteral("burnMode"), [&] { return QString::number(o.burn.mode); }},
        {QStringLiteral("registryFile"), [&] { return o.registry.fileName; }},
        {QStringLiteral("zipUse"), [&] { return yesNo(o.zip.use); }},
        {QStringLiteral("zipName"), [&] { return o.zip.archiveName; }},
        {QStringLiteral("zipWork"), [&] { return o.zip.workFolder; }},
        {QStringLiteral("zipInPlace"), [&] { return yesNo(o.zip.inPlace); }},
        {QStringLiteral("zipAes"), [&] { return yesNo(o.zip.aes); }},
        {QStringLiteral("smartRelink"), [&] { return yesNo(o.restore.smartRelink); }},
        {QStringLiteral("autoDeleteParam"), [&] { return QString::number(o.autoDelete.param); }},
        {QStringLiteral("webUseCreated"), [&] { return yesNo(o.webDrive.useCreated); }},
        {QStringLiteral("webLetter"), [&] { return QString(o.webDrive.letter); }},
        {QStringLiteral("lastDest"), [&] { return o.internal.lastDestPath; }},
    };
    const auto it = fields.constFind(name);
    if (it == fields.constEnd()) {
        qWarning("unknown field %s", qPrintable(name));
        return QStringLiteral("?");
    }
    return it.value()();
}

// A fixed GUID-shaped string written into each test job's Infos section, so the loader finds a
// GUID and does not add one.
const QString kGuid = QStringLiteral("{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}");

} // namespace

class TestEngineRecord : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_job;

    // The clock is always kNow; warnings are collected only when a list is given.
    JobLoadHooks hooks(QStringList *warnings = nullptr) const
    {
        JobLoadHooks h;
        h.now = [] { return kNow; };
        // Without a list, no warning hook is set at all.
        if (warnings)
            h.warning = [warnings](const QString &text) { warnings->append(text); };
        return h;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
        // SVTEST_VAR expands to "abc" in the tests below, and SVTEST_UNSET is made sure to be
        // absent.
        qputenv("SVTEST_VAR", "abc");
        qunsetenv("SVTEST_UNSET");
        // This clock serves the expansion calls that take no time of their own, such as
        // pathVariablesUseTheClock.
        setPathVariablesClock([] { return kNow; });
    }

    void init()
    {
        // Each test gets a file of its own, so the GUID a loader writes, or an invalid date it
        // corrects, cannot carry over into the next test.
        m_job = m_dir.filePath(QStringLiteral("job%1.sv4").arg(QDateTime::currentMSecsSinceEpoch()));
    }

    // --- masks -----------------------------------------------------------------------------

    void maskMatching_data()
    {
        // Matching ignores case and covers the whole name: '*' takes any run of characters,
        // including none, and '?' takes exactly one. Regex characters in a mask match only
        // themselves.
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("suffix any case") << QStringList{QStringLiteral("*.tmp")} << "x.TMP" << true;
        QTest::newRow("suffix other") << QStringList{QStringLiteral("*.TMP")} << "x.TMPX" << false;
        QTest::newRow("question one char") << QStringList{QStringLiteral("A?C")} << "abc" << true;
        QTest::newRow("question not zero") << QStringList{QStringLiteral("A?C")} << "ac" << false;
        QTest::newRow("star empty") << QStringList{QStringLiteral("A*C")} << "AC" << true;
        QTest::newRow("star alone") << QStringList{QStringLiteral("*")} << "anything" << true;
        // "*.*" needs a dot in the name, so "README" does not match.
        QTest::newRow("dot star dot needs a dot") << QStringList{QStringLiteral("*.*")} << "README" << false;
        QTest::newRow("whole name") << QStringList{QStringLiteral("B.TXT")} << "AB.TXT" << false;
        QTest::newRow("exact") << QStringList{QStringLiteral("pagefile.sys")} << "PAGEFILE.SYS" << true;
        QTest::newRow("regex characters literal")
            << QStringList{QStringLiteral("a+b(1)[x].txt")} << "A+B(1)[X].TXT" << true;
        QTest::newRow("regex characters not special")
            << QStringList{QStringLiteral("a+b(1).txt")} << "AAB1.TXT" << false;
        // Backslashes in a folder mask are literal, and case is ignored along the whole path.
        QTest::newRow("folder mask") << QStringList{QStringLiteral("C:\\DATA\\TEMP\\*")}
                                     << "C:\\Data\\Temp\\a.txt" << true;
        QTest::newRow("folder mask other folder")
            << QStringList{QStringLiteral("C:\\DATA\\TEMP\\*")} << "C:\\Data\\a.txt" << false;
        // A list matches when any one of its masks does; "X?.*" takes "xy.doc".
        QTest::newRow("second of several")
            << QStringList{QStringLiteral("*.BAK"), QStringLiteral("X?.*"), QStringLiteral("*.TMP")}
            << "xy.doc" << true;
        QTest::newRow("none of several")
            << QStringList{QStringLiteral("*.BAK"), QStringLiteral("X?.*"), QStringLiteral("*.TMP")}
            << "xyz.doc" << false;
        QTest::newRow("empty list") << QStringList{} << "a" << false;
        QTest::newRow("accents any case") << QStringList{QStringLiteral("été*")} << "ÉTÉ.TXT" << true;
        // A mask of a job file may hold many stars: it must still match, and fail, in due time.
        const QString manyStars = QStringLiteral("*a").repeated(30) + QStringLiteral("*b");
        QTest::newRow("many stars") << QStringList{manyStars} << QStringLiteral("xya").repeated(30) + "xyb"
                                    << true;
        QTest::newRow("many stars, other end")
            << QStringList{manyStars} << QStringLiteral("xya").repeated(30) + "xyc" << false;
        QTest::newRow("many stars, too few letters")
            << QStringList{manyStars} << QStringLiteral("xya").repeated(29) + "xyb" << false;
        // The emoji takes two QChars, yet '?' takes it as one character.
        QTest::newRow("question takes a surrogate pair")
            << QStringList{QStringLiteral("a?b")} << "a\U0001F600b" << true;
        // 0xDC80 is a lone low surrogate with no pair, and '?' still takes it as one character.
        QTest::newRow("question takes a byte not UTF-8")
            << QStringList{QStringLiteral("a?c")} << QStringLiteral("a") + QChar(0xDC80) + QStringLiteral("c")
            << true;
        // '?' needs a character, so "*?" does not match the empty name.
        QTest::newRow("star then question at the end") << QStringList{QStringLiteral("*?")} << "" << false;
    }

    void maskMatching()
    {
        QFETCH(QStringList, masks);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // The list and the single-mask function are both checked, so the two cannot disagree.
        const MaskList list(masks);
        QCOMPARE(list.matchesAny(name), matches);
        if (masks.size() == 1)
            QCOMPARE(MaskList::matches(masks.first(), name), matches);
    }

    void maskListDropsEmptyItems()
    {
        MaskList list;
        // Items are trimmed, empty ones between or after the ';' are dropped, and the rest are
        // upper-cased: " *.doc ;; *.xls;" gives "*.DOC" and "*.XLS".
        list.setFromText(QStringLiteral(" *.doc ;; *.xls;"));
        QCOMPARE(list.masks(), (QStringList{QStringLiteral("*.DOC"), QStringLiteral("*.XLS")}));
    }

    // --- path variables ----------------------------------------------------------------------

    void pathVariables_data()
    {
        // Variable names ignore case. Dates and times are zero-padded and joined with underscores,
        // so kNow, 10 March 2004 at 15:04:05, gives "10_03_2004" and "15_04_05". Day and month
        // names follow the French locale.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "%SV_DATE%" << kNow << "10_03_2004";
        QTest::newRow("date lower case") << "%sv_date%" << kNow << "10_03_2004";
        QTest::newRow("time") << "%SV_TIME%" << kNow << "15_04_05";
        QTest::newRow("day") << "%SV_DAY%" << kNow << "mercredi";
        QTest::newRow("month mixed case") << "%Sv_Month%" << kNow << "mars";
        QTest::newRow("year") << "%SV_YEAR%" << kNow << "2004";
        QTest::newRow("hour") << "%SV_HOUR%" << QDateTime(QDate(2004, 3, 10), QTime(9, 7, 8)) << "09";
        QTest::newRow("min") << "%SV_MIN%" << kNow << "04";
        QTest::newRow("daydate") << "%SV_DAYDATE%" << QDateTime(QDate(2004, 3, 1), QTime(1, 0)) << "01";
        QTest::newRow("monthnum") << "%SV_MONTHNUM%" << kNow << "03";
        QTest::newRow("year2") << "%SV_YEAR2%" << kNow << "04";
        // SV_HOUR12 gives only "am" or "pm": 15:00 gives "pm" and 11:59 gives "am".
        QTest::newRow("hour12 pm") << "%SV_HOUR12%" << QDateTime(QDate(2004, 3, 10), QTime(15, 0)) << "pm";
        QTest::newRow("hour12 am") << "%SV_HOUR12%" << QDateTime(QDate(2004, 3, 10), QTime(11, 59)) << "am";
        QTest::newRow("short day name") << "%SV_SHDAYNAME%" << kNow << "mer.";
        QTest::newRow("sec") << "%SV_SEC%" << kNow << "05";
        QTest::newRow("dated target")
            << "D:\\Save\\%SV_YEAR%-%SV_MONTHNUM%-%SV_DAYDATE%" << kNow << "D:\\Save\\2004-03-10";
        QTest::newRow("twice") << "%SV_YEAR%/%sv_year%" << kNow << "2004/2004";
        // The text is trimmed, so blanks alone expand to an empty string.
        QTest::newRow("blank") << "   " << kNow << "";
        QTest::newRow("empty") << "" << kNow << "";
        QTest::newRow("trimmed") << "  /x/%SV_YEAR%  " << kNow << "/x/2004";
        // An unknown %SV_...% name, or a job variable used without a record, stays as written.
        QTest::newRow("unknown variable stays") << "/x/%SV_NOPE%" << kNow << "/x/%SV_NOPE%";
        QTest::newRow("job variable without record") << "%SV_COPYNAME%.RP4" << kNow << "%SV_COPYNAME%.RP4";
        // Environment names ignore case too, and an unset name stays as written.
        QTest::newRow("environment any case") << "%svtest_var%/x" << kNow << "abc/x";
        QTest::newRow("environment unset") << "/a/%SVTEST_UNSET%/b" << kNow << "/a/%SVTEST_UNSET%/b";
        // An unresolved name first does not stop the one right after it from expanding.
        QTest::newRow("unset before set") << "%SVTEST_UNSET%%SVTEST_VAR%" << kNow << "%SVTEST_UNSET%abc";
        // A single percent sign with no closing one is left as it is.
        QTest::newRow("lone percent") << "100% sûr" << kNow << "100% sûr";
        QTest::newRow("variable then environment") << "%SV_YEAR%%SVTEST_VAR%" << kNow << "2004abc";
        // Here the system drive expands to an empty string, so "%SV_SYSDRIVE%/Backup" gives
        // "/Backup", and SV_WINDIR gives "/usr".
        QTest::newRow("system drive is the root here") << "%SV_SYSDRIVE%/Backup" << kNow << "/Backup";
        QTest::newRow("windows folder") << "%SV_WINDIR%" << kNow << "/usr";
    }

    void pathVariables()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        // No record is passed, so job variables stay unexpanded.
        QCOMPARE(expandPathVariables(text, nullptr, now), expected);
    }

    void pathVariablesFollowLocale()
    {
        // The names come from the regional settings, not from a table of ours.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString day = expandPathVariables(QStringLiteral("%SV_DAY%"), nullptr, kNow);
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(day, QStringLiteral("Wednesday"));
    }

    void pathVariablesUseTheClock()
    {
        // With no time given, the clock set in initTestCase applies, so the date is kNow's.
        QCOMPARE(expandPathVariables(QStringLiteral("%SV_DATE%")), QStringLiteral("10_03_2004"));
    }

    void engineClockByDefault()
    {
        // Without a clock of their own, the expansion and the loader follow the engine's clock.
        setPathVariablesClock({});
        {
            TestClock clock(QDateTime(QDate(2010, 7, 14), QTime(8, 30)));
            QCOMPARE(expandPathVariables(QStringLiteral("%SV_DATE%-%SV_HOUR12%")),
                     QStringLiteral("14_07_2010-am"));
            writeFile(m_job,
                      ini({"[Infos]", "GUID=" + kGuid, "[Copy]", "DateRelativeUse=1", "DateValue=14"}));
            TDuvarelRec rec;
            QCOMPARE(loadJobForRun(m_job, rec), QString());
            QCOMPARE(rec.date.date(), QDate(2010, 6, 30));
            QCOMPARE(rec.options.internal.startTime, clock.now());
        }
        // Puts back the fixed clock for the tests that follow this one.
        setPathVariablesClock([] { return kNow; });
    }

    void folderVariables_data()
    {
        QTest::addColumn<QString>("variable");
        // One data row for each folder variable: every %SV_WIN...% name, the user folder and the
        // report folder.
        for (const QString &name : pathVariableNames()) {
            if (name.startsWith(QLatin1String("%SV_WIN")) || name == QLatin1String("%SV_USERDIR%") ||
                name == QLatin1String("%SV_REPORTDIR%"))
                QTest::newRow(qPrintable(name)) << name;
        }
    }

    void folderVariables()
    {
        QFETCH(QString, variable);
        const QString value = expandPathVariables(variable, nullptr, kNow);
        // Each folder variable must expand completely, and must not end in a separator unless it
        // is the root "/" or empty.
        QVERIFY2(!value.contains(QLatin1String("%SV_"), Qt::CaseInsensitive), qPrintable(value));
        if (!value.isEmpty() && value != QLatin1String("/")) {
            QVERIFY2(!value.endsWith(QLatin1Char('/')), qPrintable(value));
            QVERIFY2(!value.endsWith(QLatin1Char('\\')), qPrintable(value));
        }
    }

    void reportDirVariable()
    {
        const QString value = expandPathVariables(QStringLiteral("%SV_REPORTDIR%"), nullptr, kNow);
        QVERIFY(QFileInfo(value).isDir());
        // The report folder exists and is named "Rapports".
        QCOMPARE(QDir(value).dirName(), QStringLiteral("Rapports"));
    }

    void userDirVariableTakesTheStoredValue()
    {
        // The stored value "%SVTEST_VAR%/Docs" is expanded again through the environment, giving
        // "abc/Docs".
        const QString key =
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
        QVERIFY(
            sv::shared::RegWriteString(key, QStringLiteral("Personal"), QStringLiteral("%SVTEST_VAR%/Docs")));
        const QString value = expandPathVariables(QStringLiteral("%SV_USERDIR%"), nullptr, kNow);
        // The value is deleted before the comparison, so a failure does not leave it behind for
        // other runs.
        sv::shared::RegDeleteValue(key, QStringLiteral("Personal"));
        QCOMPARE(value, QStringLiteral("abc/Docs"));
    }

    // COPYNAME is the job file's base name, COPYGUID and COPYOWNER come from the record's info,
    // and RELPATHNAME is the path below the copies folder without its extension: "Travail/Mon
    // job".
    void jobVariables()
    {
        TDuvarelRec rec;
        const QString copies = sv::shared::GetCopiesDir();
        rec.options.internal.jobFilePath = copies + QStringLiteral("/Travail/Mon job.sv4");
        rec.options.info.description = QStringLiteral("%SV_DATE% %SVTEST_VAR%");
        rec.options.info.guid = kGuid;
        rec.options.info.owner = QStringLiteral("Alice");
        QCOMPARE(
            expandPathVariables(QStringLiteral("%SV_COPYNAME%|%SV_COPYGUID%|%SV_COPYOWNER%"), &rec, kNow),
            QStringLiteral("Mon job|%1|Alice").arg(kGuid));
        QCOMPARE(expandPathVariables(QStringLiteral("%SV_RELPATHNAME%.RP4"), &rec, kNow),
                 QStringLiteral("Travail/Mon job.RP4"));
        // A replacement is not scanned again for variables earlier in the table, but the
        // environment step applies to it.
        QCOMPARE(expandPathVariables(QStringLiteral("[%SV_COPYINFO%]"), &rec, kNow),
                 QStringLiteral("[%SV_DATE% abc]"));

        // A job file outside the copies folder gives its base name alone, "Ailleurs", and the name
        // is matched in lower case too.
        rec.options.internal.jobFilePath = m_dir.filePath(QStringLiteral("Ailleurs.sv4"));
        QCOMPARE(expandPathVariables(QStringLiteral("%sv_relpathname%"), &rec, kNow),
                 QStringLiteral("Ailleurs"));
    }

    void tooLongEnvironmentResultKeepsText()
    {
        // A 20000-character value is too long to put in. The environment step then gives up and
        // keeps its input as it was: the year is still replaced, the long variable stays literal,
        // and unlike the "trimmed" row the outer blanks remain.
        qputenv("SVTEST_BIG", QByteArray(20000, 'x'));
        const QString text = QStringLiteral(" %SV_YEAR% %SVTEST_BIG% ");
        QCOMPARE(expandPathVariables(text, nullptr, kNow), QStringLiteral(" 2004 %SVTEST_BIG% "));
        qunsetenv("SVTEST_BIG");
    }

    // --- copy command line ---------------------------------------------------------------

    void commandLine_data()
    {
        // A line gives a source, then a destination, then switches. Each switch letter is tried as
        // "/X" and as "-x" and must set exactly its own field.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("on");

        const QList<QPair<QString, QString>> letters = {
            {"A", "archiveOnly"},     {"M", "clearCopyArchiveBit"},
            {"P", "prompt"},          {"S", "recursive"},
            {"E", "emptyDirs"},       {"V", "verify"},
            {"W", "waitBeforeStart"}, {"C", "continueOnError"},
            {"I", "interactive"},     {"Q", "quiet"},
            {"F", "fullNames"},       {"L", "simulation"},
            {"H", "hiddenAndSystem"}, {"R", "overwriteRO"},
            {"T", "treeOnly"},        {"U", "destMustExist"},
            {"K", "keepAttr"},        {"N", "shortNames"},
            {"X", "deleteSources"},   {"Y", "keepSourceFolders"},
            {"FORCE", "force"},       {"SILENT", "silent"},
        };
        for (const auto &l : letters) {
            QTest::addRow("/%s", qPrintable(l.first))
                << QStringLiteral("C:\\Data D:\\Save /%1").arg(l.first) << true << "C:\\Data"
                << "D:\\Save" << QStringList{l.second};
            QTest::addRow("-%s lower case", qPrintable(l.first))
                << QStringLiteral("C:\\Data D:\\Save -%1").arg(l.first.toLower()) << true << "C:\\Data"
                << "D:\\Save" << QStringList{l.second};
        }
        QTest::newRow("several") << "C:\\Data D:\\Save /S /E /FORCE" << true << "C:\\Data"
                                 << "D:\\Save" << QStringList{"recursive", "emptyDirs", "force"};
        // Quoted paths keep their blanks, and a trailing backslash is removed from the
        // destination.
        QTest::newRow("quoted with blanks and trailing backslash")
            << "\"C:\\My Data\" \"D:\\My Save\\\" /V" << true << "C:\\My Data"
            << "D:\\My Save" << QStringList{"verify"};
        // "/s" is a switch while "/home/a/src" is a path, and the destination's trailing slash is
        // removed.
        QTest::newRow("paths of this system") << "/home/a/src /media/b/save/ /s" << true << "/home/a/src"
                                              << "/media/b/save" << QStringList{"recursive"};
        // A leading "/data" is taken as the source, not as a switch; with no destination, the
        // current folder is used.
        QTest::newRow("root path that is not a switch")
            << "/data /S" << true << "/data" << QDir::currentPath() << QStringList{"recursive"};
        // "nul" is upper-cased to "NUL" as the destination.
        QTest::newRow("target NUL") << "C:\\Data nul" << true << "C:\\Data"
                                    << "NUL" << QStringList{};
        QTest::newRow("no target is the current folder")
            << "C:\\Data /Q" << true << "C:\\Data" << QDir::currentPath() << QStringList{"quiet"};
        // Source and destination are expanded through the environment, names ignoring case, and
        // the trailing slash is removed.
        QTest::newRow("environment in source and target")
            << "%SVTEST_VAR%/src %svtest_var%/dst/" << true << "abc/src"
            << "abc/dst" << QStringList{};
        // Unknown switches are ignored, and so is "/home/x" once the switches have started.
        QTest::newRow("unknown switches ignored")
            << "C:\\Data D:\\Save /ZZZ -QQQ /S /home/x" << true << "C:\\Data"
            << "D:\\Save" << QStringList{"recursive"};
        // A switch in the destination's place leaves the destination as the current folder.
        QTest::newRow("switch in target slot")
            << "C:\\Data /S /E" << true << "C:\\Data" << QDir::currentPath()
            << QStringList{"recursive", "emptyDirs"};
        // For refused lines, the source and destination columns are not checked, because
        // commandLine returns before reaching them.
        QTest::newRow("empty") << "" << false << ""
                               << "" << QStringList{};
        QTest::newRow("blank") << "   " << false << ""
                               << "" << QStringList{};
        QTest::newRow("switch first") << "/S C:\\Data" << false << ""
                                      << "" << QStringList{};
        QTest::newRow("dash first") << "-x C:\\Data" << false << ""
                                    << "" << QStringList{};
        // A third path, or a path after a switch, refuses the whole line.
        QTest::newRow("third path") << "C:\\a D:\\b E:\\c" << false << "C:\\a"
                                    << "D:\\b" << QStringList{};
        QTest::newRow("switch then path") << "C:\\a /S D:\\b" << false << "C:\\a"
                                          << "" << QStringList{};
    }

    void commandLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, accepted);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QStringList, on);
        TDuvarelRec rec;
        QString error;
        QCOMPARE(parseCopyCommandLine(rec, line, kNow, &error), accepted);
        // An error text is given exactly when the line is refused.
        QCOMPARE(error.isEmpty(), accepted);
        if (!accepted)
            return;
        QCOMPARE(rec.source, source);
        QCOMPARE(rec.destination, destination);
        QCOMPARE(switchesOn(rec), on);
    }

    void commandLineMethods_data()
    {
        QTest::addColumn<QString>("switchText");
        QTest::addColumn<int>("method");
        QTest::newRow("none") << "" << 0;
        // "/SYNCHRONIZE" sets method 1 and "-bisynchronize" sets 2. With no method switch, the
        // method goes back to 0 even though the record started as Synchronize.
        QTest::newRow("synchronize is the mirror") << "/SYNCHRONIZE" << 1;
        QTest::newRow("bisynchronize") << "-bisynchronize" << 2;
    }

    void commandLineMethods()
    {
        QFETCH(QString, switchText);
        QFETCH(int, method);
        TDuvarelRec rec;
        rec.method = CopyMethod::Synchronize;
        QVERIFY(parseCopyCommandLine(rec, QStringLiteral("a b ") + switchText, kNow));
        QCOMPARE(int(rec.method), method);
    }

    void commandLineCriteria_data()
    {
        QTest::addColumn<QString>("switchText");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("on");
        // Relative ages count back from kNow's date: "+7" gives 2004-03-03 and sets dateL, while
        // "=3" and "-3" give 2004-03-07 and set dateE or dateH.
        QTest::newRow("age older") << "/D:+7" << true << "2004-03-03" << 0 << QStringList{"dateL"};
        QTest::newRow("age equal") << "/D:=3" << true << "2004-03-07" << 0 << QStringList{"dateE"};
        QTest::newRow("age younger") << "/D:-3" << true << "2004-03-07" << 0 << QStringList{"dateH"};
        // Only the digits count: "1x0" reads as 10 days, and 10 March 2004 minus 10 days is 29
        // February, 2004 being a leap year.
        QTest::newRow("age digits only") << "/D:+1x0" << true << "2004-02-29" << 0 << QStringList{"dateL"};
        // A fixed date reads as dd/mm/yyyy or ISO. Its suffix chooses the flags: none or "=+"
        // gives on or after, "-" gives before, and "=" gives equal only.
        QTest::newRow("fixed date") << "/D:05/02/2004" << true << "2004-02-05" << 0
                                    << QStringList{"dateE", "dateH"};
        QTest::newRow("fixed date before")
            << "/D:05/02/2004-" << true << "2004-02-05" << 0 << QStringList{"dateL"};
        QTest::newRow("fixed date on or after")
            << "/D:05/02/2004=+" << true << "2004-02-05" << 0 << QStringList{"dateE", "dateH"};
        QTest::newRow("fixed ISO date")
            << "/D:2004-02-05=" << true << "2004-02-05" << 0 << QStringList{"dateE"};
        // Only the first /D: switch counts, and the same holds for /SIZE:.
        QTest::newRow("only the first date")
            << "/D:+1 /D:=5" << true << "2004-03-09" << 0 << QStringList{"dateL"};
        QTest::newRow("bad date") << "/D:31/31/2004" << false << "" << 0 << QStringList{};
        // Sizes need a sign, '+' larger, '=' equal or '-' smaller, and digits only; "/SIZE:100"
        // and "/SIZE:+abc" refuse the line.
        QTest::newRow("size larger") << "/SIZE:+100" << true << "" << 100 << QStringList{"sizeHg1"};
        QTest::newRow("size equal") << "/size:=0" << true << "" << 0 << QStringList{"sizeEq1"};
        QTest::newRow("size smaller") << "-SIZE:-2048" << true << "" << 2048 << QStringList{"sizeLw1"};
        QTest::newRow("only the first size")
            << "/SIZE:-5 /SIZE:+9" << true << "" << 5 << QStringList{"sizeLw1"};
        QTest::newRow("bad size") << "/SIZE:+abc" << false << "" << 0 << QStringList{};
        QTest::newRow("size without sign") << "/SIZE:100" << false << "" << 0 << QStringList{};
    }

    void commandLineCriteria()
    {
        QFETCH(QString, switchText);
        QFETCH(bool, accepted);
        QFETCH(QString, date);
        QFETCH(int, size);
        QFETCH(QStringList, on);
        TDuvarelRec rec;
        QCOMPARE(parseCopyCommandLine(rec, QStringLiteral("a b ") + switchText, kNow), accepted);
        if (!accepted)
            return;
        QCOMPARE(rec.dateIgnore, date.isEmpty());
        if (!date.isEmpty())
            QCOMPARE(rec.date, QDateTime(QDate::fromString(date, Qt::ISODate), QTime(0, 0)));
        // The first size limit is ignored only when no size was given; "=0" checks that a zero
        // size still counts as given.
        QCOMPARE(rec.sizeIgnore1, size == 0 && !switchText.contains(QLatin1String("=0")));
        QCOMPARE(rec.size1, size);
        // The command line never sets the second size limit.
        QVERIFY(rec.sizeIgnore2);
        QCOMPARE(switchesOn(rec), on);
    }

    void commandLineMasksAndLog()
    {
        TDuvarelRec rec;
        // The exclude text is kept exactly as given, and its list drops the empty item and
        // upper-cases the others. A quoted "-LOG:file|level|extra" splits into three fields.
        QVERIFY(parseCopyCommandLine(
            rec, QStringLiteral("a b /EXCLUDE:*.tmp;;%SV_YEAR%*;~* \"-LOG:/tmp/r p.rp4|2|7\" /include:*.doc"),
            kNow));
        QVERIFY(rec.excludeByMasks);
        QCOMPARE(rec.excludeMasks, QStringLiteral("*.tmp;;%SV_YEAR%*;~*"));
        // Masks of the command line are not expanded.
        QCOMPARE(rec.lists.exclude.masks(),
                 (QStringList{QStringLiteral("*.TMP"), QStringLiteral("%SV_YEAR%*"), QStringLiteral("~*")}));
        QVERIFY(rec.includeByMasks);
        QCOMPARE(rec.lists.include.masks(), QStringList{QStringLiteral("*.DOC")});
        QCOMPARE(rec.log.fileName, QStringLiteral("/tmp/r p.rp4"));
        QCOMPARE(rec.log.level, 2);
        QCOMPARE(rec.log.extra, 7);

        // A second parse on the same record starts from a reset: the log level goes back to
        // standard and both mask flags go off.
        QVERIFY(parseCopyCommandLine(rec, QStringLiteral("a b /LOG:x.rp4"), kNow));
        QCOMPARE(rec.log.fileName, QStringLiteral("x.rp4"));
        QCOMPARE(rec.log.level, int(ReportStandard));
        QVERIFY(!rec.excludeByMasks);
        QVERIFY(!rec.includeByMasks);
    }

    void commandLineResetsSwitches()
    {
        TDuvarelRec rec;
        QVERIFY(parseCopyCommandLine(rec, QStringLiteral("a b /S /FORCE /SILENT /D:+1 /SIZE:+1 /SYNCHRONIZE"),
                                     kNow));
        rec.log.level = ReportMaximal;
        // The placeholder line resets every switch, the date and size limits, the method and even
        // the log level set just above, and puts the placeholder paths in.
        QVERIFY(parseCopyCommandLine(rec, placeholderCommandLine(), kNow));
        QCOMPARE(rec.source, kNoSourcePlaceholder);
        QCOMPARE(rec.destination, kNoDestPlaceholder);
        QCOMPARE(switchesOn(rec), QStringList{});
        QVERIFY(rec.dateIgnore);
        QVERIFY(rec.sizeIgnore1);
        QVERIFY(rec.sizeIgnore2);
        QCOMPARE(rec.method, CopyMethod::Standard);
        QCOMPARE(rec.log.level, int(ReportStandard));

        // A refused line leaves the record reset.
        QVERIFY(!parseCopyCommandLine(rec, QStringLiteral("/S"), kNow));
        QVERIFY(rec.source.isEmpty());
        QVERIFY(rec.destination.isEmpty());
    }

    // --- loader ------------------------------------------------------------------------------

    void loaderEngineDefaults()
    {
        // A file with only the GUID, a source and a destination; every other field must take the
        // engine's default.
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[Copy]", "Source=C:\\a", "Destination=D:\\b"}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        const QList<QPair<QString, QString>> expected = {
            {"source", "C:\\a"},
            {"destination", "D:\\b"},
            {"method", "0"},
            {"force", "1"}, // Mode absent: 0, copy every file
            {"compareContents", "0"},
            {"recursive", "0"},
            {"emptyDirs", "0"},
            {"clearSourceArchiveBit", "1"},
            {"useAutoExcludeList", "0"},
            {"dateIgnore", "1"},
            {"date", "2004-03-10"},
            {"sizeIgnore1", "1"},
            {"logLevel", "1"},
            {"reportUse", "0"},
            {"threshold", "100"},
            {"msgShow", "0"},
            {"msgText", "Lancer la copie ?"},
            {"errorMode", "1"},
            {"errorDefault", "5"},
            {"retries", "3"},
            {"keepEndWindow", "1"},
            {"display", "111"},
            {"zipUse", "0"},
            {"smartRelink", "1"},
            {"registryFile", "Registry.reg"},
            {"presenceLetter", "a"},
            {"beforeShowMode", "1"},
            {"netSrcUse", "0"},
            {"newState", "0"},
        };
        // On failure, the message shows the field's name, the value it has and the value expected.
        for (const auto &e : expected)
            QVERIFY2(field(rec, e.first) == e.second,
                     qPrintable(e.first + QStringLiteral(": ") + field(rec, e.first) +
                                QStringLiteral(" != ") + e.second));
        QCOMPARE(rec.options.info.guid, kGuid);
        QCOMPARE(rec.options.internal.jobFilePath, m_job);
        QCOMPARE(rec.options.internal.jobFileName, QFileInfo(m_job).fileName());
        // The start time and the default date both come from the hooks' clock, kNow.
        QCOMPARE(rec.options.internal.startTime, kNow);
    }

    void loaderValues_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("expected");

        // Prefixes the keys with the [Copy] header; loaderValues adds [Infos] and the GUID before
        // each row's lines.
        const auto copy = [](const QStringList &keys) { return QStringList{"[Copy]"} + keys; };
        QTest::newRow("method mirror") << copy({"Method=1"}) << "method"
                                       << "1";
        QTest::newRow("method sync") << copy({"Method=2"}) << "method"
                                     << "2";
        // An out-of-range, negative or non-numeric Method falls back to 0.
        QTest::newRow("method out of range") << copy({"Method=3"}) << "method"
                                             << "0";
        QTest::newRow("method negative") << copy({"Method=-1"}) << "method"
                                         << "0";
        QTest::newRow("method not a number") << copy({"Method=deux"}) << "method"
                                             << "0";
        // With Mode absent, force is 1; Mode 1 clears force, Mode 2 sets compareContents and
        // clears force, and an out-of-range 3 also leaves force at 0.
        QTest::newRow("mode by date") << copy({"Mode=1"}) << "force"
                                      << "0";
        QTest::newRow("mode by content") << copy({"Mode=2"}) << "compareContents"
                                         << "1";
        QTest::newRow("mode by content no force") << copy({"Mode=2"}) << "force"
                                                  << "0";
        QTest::newRow("mode out of range keeps placeholder state") << copy({"Mode=3"}) << "force"
                                                                   << "0";
        // Recursive 1 recurses without empty folders, 2 adds empty folders, and 3 turns both off.
        QTest::newRow("recursive 1") << copy({"Recursive=1"}) << "recursive"
                                     << "1";
        QTest::newRow("recursive 1 no empty dirs") << copy({"Recursive=1"}) << "emptyDirs"
                                                   << "0";
        QTest::newRow("recursive 2 empty dirs") << copy({"Recursive=2"}) << "emptyDirs"
                                                << "1";
        QTest::newRow("recursive out of range") << copy({"Recursive=3"}) << "recursive"
                                                << "0";
        // ArchAttrMode 1 sets archiveOnly and 2 sets clearCopyArchiveBit; 4 sets neither.
        QTest::newRow("arch attr mode 1") << copy({"ArchAttrMode=1"}) << "archiveOnly"
                                          << "1";
        QTest::newRow("arch attr mode 2") << copy({"ArchAttrMode=2"}) << "clearCopyArchiveBit"
                                          << "1";
        QTest::newRow("arch attr mode out of range") << copy({"ArchAttrMode=4"}) << "clearCopyArchiveBit"
                                                     << "0";
        QTest::newRow("arch attr selective") << copy({"ArchAttrSelectiveMode=2"}) << "archAttrSelectiveMode"
                                             << "2";
        QTest::newRow("arch attr reset off") << copy({"ArchAttrReset=0"}) << "clearSourceArchiveBit"
                                             << "0";
        // IncludeExcludeMode 1 fills the include list and 2 the exclude list, while 3 sets
        // neither. Lists drop empty items and are upper-cased, and the raw text is kept in
        // includeMasks.
        QTest::newRow("include two masks")
            << copy({"IncludeExcludeMode=1", "IncludeExcludeParams=*.doc;;*.xls"}) << "includeList"
            << "*.DOC|*.XLS";
        QTest::newRow("include text kept")
            << copy({"IncludeExcludeMode=1", "IncludeExcludeParams=*.doc;*.xls"}) << "includeMasks"
            << "*.doc;*.xls";
        // Loaded masks are expanded for clock variables such as SV_YEAR, while %SV_COPYNAME% stays
        // literal.
        QTest::newRow("exclude expanded")
            << copy({"IncludeExcludeMode=2", "IncludeExcludeParams=*.tmp;%SV_YEAR%*;%SV_COPYNAME%*"})
            << "excludeList"
            << "*.TMP|2004*|%SV_COPYNAME%*";
        QTest::newRow("filter mode out of range")
            << copy({"IncludeExcludeMode=3", "IncludeExcludeParams=*.doc"}) << "includeByMasks"
            << "0";
        // NetworkSrcOpt 1 uses a fixed letter, taken from "K:\\" as "K", and 2 asks; 5 is out of
        // range and turns the option off.
        QTest::newRow("network src ask") << copy({"NetworkSrcOpt=2", "NetworkSrcDrive=K:\\"}) << "netSrcAsk"
                                         << "1";
        QTest::newRow("network src letter")
            << copy({"NetworkSrcOpt=1", "NetworkSrcDrive=K:\\"}) << "netSrcLetter"
            << "K";
        QTest::newRow("network src out of range") << copy({"NetworkSrcOpt=5"}) << "netSrcUse"
                                                  << "0";
        QTest::newRow("network dst") << copy({"NetworkDstOpt=1"}) << "netDstUse"
                                     << "1";
        // A relative DateValue of 7 gives 2004-03-03. A fixed one reads as dd/mm/yyyy, and an
        // absent fixed one gives today.
        QTest::newRow("relative date") << copy({"DateUse=1", "DateRelativeUse=1", "DateValue=7"}) << "date"
                                       << "2004-03-03";
        QTest::newRow("date use") << copy({"DateUse=1"}) << "dateIgnore"
                                  << "0";
        QTest::newRow("fixed date") << copy({"DateRelativeUse=0", "DateValue=05/02/2004"}) << "date"
                                    << "2004-02-05";
        QTest::newRow("fixed date absent is today") << copy({"DateRelativeUse=0"}) << "date"
                                                    << "2004-03-10";
        QTest::newRow("size limit") << copy({"SizeUse1=1", "KeySize1=4096"}) << "size1"
                                    << "4096";
        // A KeySize1 that is not a number, such as "4k", reads as 0.
        QTest::newRow("size not a number") << copy({"SizeUse1=1", "KeySize1=4k"}) << "size1"
                                           << "0";
        // Without a [Copy] section, the source is a single blank.
        QTest::newRow("blank source") << QStringList{"[Infos]"} << "source"
                                      << " ";

        // ErrorOpt Mode is stored in another numbering: 0 gives 1, 1 gives 0, 2 stays 2, and
        // anything else gives 0.
        QTest::newRow("error mode 0 asks") << QStringList{"[ErrorOpt]", "Mode=0"} << "errorMode"
                                           << "1";
        QTest::newRow("error mode 1 no message") << QStringList{"[ErrorOpt]", "Mode=1"} << "errorMode"
                                                 << "0";
        QTest::newRow("error mode 2 auto") << QStringList{"[ErrorOpt]", "Mode=2"} << "errorMode"
                                           << "2";
        QTest::newRow("error mode out of range") << QStringList{"[ErrorOpt]", "Mode=7"} << "errorMode"
                                                 << "0";
        // Default 1 gives 3 and 2 gives 4; an out-of-range 9 gives 0, while an absent key keeps
        // the default of 5.
        QTest::newRow("error default cancel") << QStringList{"[ErrorOpt]", "Default=1"} << "errorDefault"
                                              << "3";
        QTest::newRow("error default retry") << QStringList{"[ErrorOpt]", "Default=2"} << "errorDefault"
                                             << "4";
        QTest::newRow("error default out of range")
            << QStringList{"[ErrorOpt]", "Default=9"} << "errorDefault"
            << "0";
        // AutoDelay is read only in mode 2, where it defaults to 5; in mode 0 it stays 0.
        QTest::newRow("error delay only in auto mode")
            << QStringList{"[ErrorOpt]", "Mode=0", "AutoDelay=9"} << "errorDelay"
            << "0";
        QTest::newRow("error delay default") << QStringList{"[ErrorOpt]", "Mode=2"} << "errorDelay"
                                             << "5";
        // A RetryNumber that is not a number keeps the default of 3 retries.
        QTest::newRow("retries not a number") << QStringList{"[ErrorOpt]", "RetryNumber=abc"} << "retries"
                                              << "3";

        // RunMode 1 becomes run mode 2 with a default wait of 5 seconds, and RunMode 2 becomes run
        // mode 1.
        QTest::newRow("run mode 1 waits seconds")
            << QStringList{"[LinkBefore]", "Use=1", "RunMode=1"} << "beforeRunMode"
            << "2";
        QTest::newRow("run mode 1 default wait")
            << QStringList{"[LinkBefore]", "Use=1", "RunMode=1"} << "beforeWait"
            << "5";
        QTest::newRow("run mode 2 waits end")
            << QStringList{"[LinkBefore]", "Use=1", "RunMode=2"} << "beforeRunMode"
            << "1";
        // UseCodeOpt is honoured only with RunMode 2.
        QTest::newRow("exit code only when waiting the end")
            << QStringList{"[LinkBefore]", "Use=1", "RunMode=0", "UseCodeOpt=1"} << "beforeUseExitCode"
            << "0";
        QTest::newRow("exit code when waiting the end")
            << QStringList{"[LinkBefore]", "Use=1", "RunMode=2", "UseCodeOpt=1"} << "beforeUseExitCode"
            << "1";

        // Report keys count only when Use=1: the threshold defaults to 100, FullLog sets the log
        // level, and Mode 1 appends while Mode 0 overwrites.
        QTest::newRow("report threshold default") << QStringList{"[ReportOpt]", "Use=1"} << "threshold"
                                                  << "100";
        QTest::newRow("report level") << QStringList{"[ReportOpt]", "Use=1", "FullLog=2"} << "logLevel"
                                      << "2";
        QTest::newRow("report level unused without report")
            << QStringList{"[ReportOpt]", "Use=0", "FullLog=2"} << "logLevel"
            << "1";
        QTest::newRow("report append") << QStringList{"[ReportOpt]", "Use=1", "Mode=1"} << "overwrite"
                                       << "0";
        QTest::newRow("report overwrite") << QStringList{"[ReportOpt]", "Use=1", "Mode=0"} << "overwrite"
                                          << "1";
        // A file name that has a folder is kept as is; loaderSpecialValues covers a bare name.
        QTest::newRow("report file with folder")
            << QStringList{"[ReportOpt]", "Use=1", "FileName=/tmp/r.RP4"} << "reportFile"
            << "/tmp/r.RP4";
        QTest::newRow("mail subject default") << QStringList{"[ReportOpt]", "SendMail=1"} << "mailSubject"
                                              << "Rapport de copie Sarvio";
        QTest::newRow("mail port default") << QStringList{"[ReportOpt]", "SendMail=1"} << "mailPort"
                                           << "25";

        QTest::newRow("start message default text")
            << QStringList{"[StartMessage]", "ShowMessage=1"} << "msgText"
            << "Lancer la copie ?";
        // The delay defaults to 10000 when AutoChoice is on, and AutoTimer=30 is stored as 30.
        QTest::newRow("start message delay default")
            << QStringList{"[StartMessage]", "ShowMessage=1", "AutoChoice=1"} << "msgDelay"
            << "10000";
        QTest::newRow("start message delay read")
            << QStringList{"[StartMessage]", "AutoChoice=1", "AutoTimer=30"} << "msgDelay"
            << "30";
        QTest::newRow("start message answer no")
            << QStringList{"[StartMessage]", "AutoDefault=2"} << "msgDefaultNo"
            << "1";

        // VsHide=1 turns off all three windows.
        QTest::newRow("reduced display") << QStringList{"[MiscOpt]", "VsHide=1"} << "display"
                                         << "000";
        QTest::newRow("end action armed")
            << QStringList{"[MiscOpt]", "ChangeState=1", "NewState=2"} << "newState"
            << "2";
        // NewState 2 is kept and an out-of-range 9 gives 0; burn modes above 2 also give 0.
        QTest::newRow("end action out of range") << QStringList{"[MiscOpt]", "NewState=9"} << "newState"
                                                 << "0";
        QTest::newRow("burn mode") << QStringList{"[BurnOpt]", "Use=1", "Mode=2"} << "burnMode"
                                   << "2";
        QTest::newRow("burn mode out of range") << QStringList{"[BurnOpt]", "Use=1", "Mode=3"} << "burnMode"
                                                << "0";
        // A blank registry file name falls back to the default name.
        QTest::newRow("registry file blank") << QStringList{"[RegistryOpt]", "FileName="} << "registryFile"
                                             << "Registry.reg";

        // A blank zip name falls back to the default name. InPlace defaults to 1. With ZProtect
        // on, AES is off only when ZEncryption is absent, and any value given, 1 or 7, turns it
        // on.
        QTest::newRow("zip name blank") << QStringList{"[ZipOpt]", "Use=1", "ZFileName= "} << "zipName"
                                        << "Sauvegarde.zip";
        QTest::newRow("zip in place default") << QStringList{"[ZipOpt]", "Use=1"} << "zipInPlace"
                                              << "1";
        QTest::newRow("zip cipher absent") << QStringList{"[ZipOpt]", "Use=1", "ZProtect=1"} << "zipAes"
                                           << "0";
        QTest::newRow("zip cipher AES-256")
            << QStringList{"[ZipOpt]", "Use=1", "ZProtect=1", "ZEncryption=1"} << "zipAes"
            << "1";
        QTest::newRow("zip cipher unknown value")
            << QStringList{"[ZipOpt]", "Use=1", "ZProtect=1", "ZEncryption=7"} << "zipAes"
            << "1";
        // With Use=0, the other zip keys are not read at all, so the name stays empty.
        QTest::newRow("zip keys unread when off")
            << QStringList{"[ZipOpt]", "Use=0", "ZFileName=a.zip"} << "zipName"
            << "";

        // A blank presence letter clears the request to insert the disk; "e:\\" keeps just "e", in
        // lower case.
        QTest::newRow("removable blank letter")
            << QStringList{"[RmvbOpt]", "DiskPresenceCheck=1",
                           "DiskPresenceLetter= ", "DiskPresenceRequestInsert=1"}
            << "presenceAsk"
            << "0";
        QTest::newRow("removable letter")
            << QStringList{"[RmvbOpt]", "DiskPresenceCheck=1", "DiskPresenceLetter=e:\\",
                           "DiskPresenceRequestInsert=1"}
            << "presenceLetter"
            << "e";
        QTest::newRow("auto delete param default")
            << QStringList{"[AutoDelete]", "Use=1"} << "autoDeleteParam"
            << "5";
        QTest::newRow("smart relink off") << QStringList{"[SmartRelink]", "Use=0"} << "smartRelink"
                                          << "0";
        QTest::newRow("webdrive existing connection default")
            << QStringList{"[FTPOptions]", "Use=1"} << "webUseCreated"
            << "1";
        // An unknown WebDriveCopyName gives the letter "X", and UseCreated=0 takes the letter from
        // Disk.
        QTest::newRow("webdrive unknown connection letter")
            << QStringList{"[FTPOptions]", "Use=1", "WebDriveCopyName=nope"} << "webLetter"
            << "X";
        QTest::newRow("webdrive disk letter")
            << QStringList{"[FTPOptions]", "Use=1", "UseCreated=0", "Disk=W"} << "webLetter"
            << "W";
        QTest::newRow("last target") << QStringList{"[Cache]", "LastDestPath=/media/x/2004"} << "lastDest"
                                     << "/media/x/2004";
    }

    void loaderValues()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, fieldName);
        QFETCH(QString, expected);
        // Each row's lines follow [Infos] and the GUID, so every load finds a GUID and writes
        // nothing back.
        writeFile(m_job, ini(QStringList{"[Infos]", "GUID=" + kGuid} + lines));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        QCOMPARE(field(rec, fieldName), expected);
    }

    void loaderSpecialValues()
    {
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[ReportOpt]", "Use=1", "FileName=Rapport.RP4",
                              "[ZipOpt]", "Use=1", "ZTempPath="}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        // A bare report name is put in the reports folder, and a blank zip work folder becomes the
        // temp folder plus "SvTemp/".
        QCOMPARE(rec.options.report.fileName, sv::shared::GetReportsDir() + QStringLiteral("/Rapport.RP4"));
        QCOMPARE(rec.options.zip.workFolder, sv::shared::GetTempDir() + QStringLiteral("SvTemp/"));
    }

    void loaderUnscramblesWithTheGuid()
    {
        // The password is encoded with the job's GUID, and the loader decodes the zip password and
        // the encryption key with the GUID it reads from Infos.
        const QString stored = sv::shared::encodeStoredPassword(QStringLiteral("s3cret"), kGuid);
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[ZipOpt]", "Use=1", "ZProtect=1", "ZPwd=" + stored,
                              "[EncryptOpt]", "Use=1", "Ask=0", "Key=" + stored, "Hash=ABC"}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        QCOMPARE(rec.options.zip.password, QStringLiteral("s3cret"));
        QCOMPARE(rec.options.encrypt.key, QStringLiteral("s3cret"));
        QCOMPARE(rec.options.encrypt.hash, QStringLiteral("ABC"));
    }

    void loaderWritesGuidBackFirst()
    {
        // The file has no GUID and starts with a comment line; the loader must add a GUID and
        // change nothing else.
        const QByteArray before = ini({"; kept", "[Infos]", "Owner=Bob", "[Copy]", "Source=C:\\a",
                                       "Destination=D:\\b", "[ReportOpt]", "Use=0"});
        writeFile(m_job, before);
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        const QString guid = rec.options.info.guid;
        QVERIFY(sv::shared::JobFile::isGuid(guid));

        const QByteArray after = readFile(m_job);
        QList<QByteArray> afterLines = after.split('\n');
        const QByteArray guidLine = "GUID=" + guid.toUtf8() + "\r";
        // The new GUID line appears exactly once, right after "Owner=Bob", the last key of Infos;
        // removing it gives back the original bytes.
        QCOMPARE(afterLines.count(guidLine), 1);
        // The GUID goes into `Infos`, and nothing else in the file changes.
        QCOMPARE(afterLines.indexOf(guidLine), afterLines.indexOf("Owner=Bob\r") + 1);
        afterLines.removeOne(guidLine);
        QCOMPARE(afterLines.join('\n'), before);

        // The next run finds it and writes nothing.
        TDuvarelRec again;
        // A second load reuses that GUID and leaves the file byte for byte as it was.
        QCOMPARE(loadJobForRun(m_job, again, hooks()), QString());
        QCOMPARE(again.options.info.guid, guid);
        QCOMPARE(readFile(m_job), after);
    }

    void loaderWithGuidWritesNothing()
    {
        const QByteArray content =
            ini({"[Infos]", "GUID=" + kGuid, "[Copy]", "Source=C:\\a|C:\\b ", "Destination=%SV_YEAR%",
                 "DateUse=1", "DateRelativeUse=0", "DateValue=05/02/2004"});
        writeFile(m_job, content);
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        // The blank after the last source is trimmed, and the file is left unchanged.
        QCOMPARE(rec.source, QStringLiteral("C:\\a|C:\\b"));
        QCOMPARE(readFile(m_job), content);
    }

    void loaderInvalidDateIsCorrected()
    {
        // 31/31/2004 is not a date: the loader warns once with kInvalidDateWarning, uses today at
        // midnight, writes today's date back into DateValue and keeps the GUID.
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[Copy]", "DateUse=1", "DateRelativeUse=0",
                              "DateValue=31/31/2004"}));
        QStringList warnings;
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks(&warnings)), QString());
        QCOMPARE(warnings, QStringList{kInvalidDateWarning});
        QCOMPARE(rec.date, QDateTime(kNow.date(), QTime(0, 0)));
        const sv::platform::IniFile file(m_job);
        QCOMPARE(sv::shared::JobFile::parseDate(
                     file.readString(QStringLiteral("Copy"), QStringLiteral("DateValue"))),
                 kNow.date());
        QCOMPARE(file.readString(QStringLiteral("Infos"), QStringLiteral("GUID")), kGuid);
    }

    void loaderDuvarelExclusive()
    {
        // Only the command line defines the job: no other section is read, nothing is written.
        const QByteArray content =
            ini({"[Duvarel]", "CmdLine=C:\\Data D:\\Save /S /E /FORCE", "DuvarelExclusive=1", "[ReportOpt]",
                 "Use=1", "[Copy]", "Source=C:\\Other"});
        writeFile(m_job, content);
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        // Only the [Duvarel] line counts: the Copy source, the report and the GUID are all
        // ignored, and the file is not touched.
        QCOMPARE(rec.source, QStringLiteral("C:\\Data"));
        QCOMPARE(rec.destination, QStringLiteral("D:\\Save"));
        QCOMPARE(switchesOn(rec), (QStringList{"recursive", "emptyDirs", "force"}));
        QCOMPARE(rec.method, CopyMethod::Standard);
        QVERIFY(!rec.options.report.use);
        QVERIFY(rec.options.info.guid.isEmpty());
        QCOMPARE(readFile(m_job), content);
    }

    void loaderDuvarelThenSections()
    {
        // The command line is applied first, and the sections after it override only the keys they
        // hold.
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[Duvarel]", "CmdLine=C:\\Data D:\\Save /V /Q",
                              "[Copy]", "Source=C:\\Other", "Destination=E:\\x"}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        // The sections override what they hold; switches they do not hold stay from the line.
        QCOMPARE(rec.source, QStringLiteral("C:\\Other"));
        QCOMPARE(rec.destination, QStringLiteral("E:\\x"));
        QVERIFY(!rec.verify); // `CheckAfter` absent reads false
        QVERIFY(rec.quiet);
    }

    void loaderPlaceholderWithoutCopySection()
    {
        // The placeholder line, with no [Copy] section, still leaves the source as a single blank.
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[Duvarel]", "CmdLine=$NONE$"}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        QCOMPARE(rec.source, QStringLiteral(" "));
    }

    void loaderMissingFile()
    {
        TDuvarelRec rec;
        // A missing file returns kJobReadError. The record is left with the placeholder source and
        // the start text "Lancer la sauvegarde ?", which differs from the text a loaded job gets.
        QCOMPARE(loadJobForRun(m_dir.filePath(QStringLiteral("absent.sv4")), rec, hooks()), kJobReadError);
        QCOMPARE(rec.options.startMessage.text, QStringLiteral("Lancer la sauvegarde ?"));
        QCOMPARE(rec.source, kNoSourcePlaceholder);
    }

    void autoExcludeList()
    {
        const QString listFile = sv::shared::GetExcludeListPath();
        writeFile(listFile, ini({"[ExcludeList]", "*\\pagefile.sys=Fichier d'échange",
                                 "%SV_YEAR%*.log=Journaux", "*/.cache/*=Cache"}));
        writeFile(m_job, ini({"[Infos]", "GUID=" + kGuid, "[Copy]", "UseAutoExcludeList=1"}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        QVERIFY(rec.useAutoExcludeList);
        QCOMPARE(rec.lists.autoExclude.masks(),
                 (QStringList{QStringLiteral("*\\PAGEFILE.SYS"), QStringLiteral("2004*.LOG"),
                              QStringLiteral("*/.CACHE/*")}));
        QVERIFY(rec.lists.autoExclude.matchesAny(QStringLiteral("/home/a/.cache/x")));

        // The list is refilled, never appended to: without a file there are no exclusions.
        QFile::remove(listFile);
        // Reloading without the file leaves the list empty, so nothing from the previous load
        // remains.
        loadAutoExcludeList(rec);
        QVERIFY(rec.lists.autoExclude.isEmpty());
    }

    void expandRecord()
    {
        // The file holds variables in the source, destination, zip name and report name, so each
        // one's expansion can be checked after expandRecordPaths.
        writeFile(m_job,
                  ini({"[Infos]", "GUID=" + kGuid, "Description=Compta", "[Copy]", "Source=%SVTEST_VAR%/src",
                       "Destination=/save/%SV_YEAR%/%SV_COPYINFO%", "[ZipOpt]", "Use=1",
                       "ZFileName=%SV_YEAR%.zip", "[ReportOpt]", "Use=1", "FileName=/r/%SV_COPYNAME%.RP4"}));
        TDuvarelRec rec;
        QCOMPARE(loadJobForRun(m_job, rec, hooks()), QString());
        // The source expands through the environment, and the destination through SV_COPYINFO, the
        // job's description "Compta", with the raw text kept in rawDestination. The report name
        // takes the job file's base name, while the zip name stays literal for now.
        expandRecordPaths(rec, kNow);
        QCOMPARE(rec.source, QStringLiteral("abc/src"));
        QCOMPARE(rec.destination, QStringLiteral("/save/2004/Compta"));
        QCOMPARE(rec.options.internal.rawDestination, QStringLiteral("/save/%SV_YEAR%/%SV_COPYINFO%"));
        QCOMPARE(rec.options.zip.archiveName, QStringLiteral("%SV_YEAR%.zip"));
        QCOMPARE(rec.options.report.fileName,
                 QStringLiteral("/r/%1.RP4").arg(QFileInfo(m_job).completeBaseName()));

        // Once ExpandInZipFileName is set, the zip name is expanded too, giving "2004.zip"; the
        // setting is turned off again before the comparison.
        QVERIFY(
            sv::shared::RegWriteBool(sv::shared::kConfigKey, QStringLiteral("ExpandInZipFileName"), true));
        expandRecordPaths(rec, kNow);
        sv::shared::RegWriteBool(sv::shared::kConfigKey, QStringLiteral("ExpandInZipFileName"), false);
        QCOMPARE(rec.options.zip.archiveName, QStringLiteral("2004.zip"));
    }

    void recordCopiesDoNotAlias()
    {
        TDuvarelRec rec;
        rec.lists.exclude.setFromText(QStringLiteral("*.tmp"));
        rec.options.report.lines.append(QStringLiteral("a"));
        // A copied record holds lists and report lines of its own: changing the copy must leave
        // the original's single line and "*.tmp" mask untouched.
        TDuvarelRec copy = rec;
        copy.options.report.lines.append(QStringLiteral("b"));
        copy.lists.exclude.setFromText(QStringLiteral("*.bak"));
        QCOMPARE(rec.options.report.lines.size(), 1);
        QVERIFY(rec.lists.exclude.matchesAny(QStringLiteral("x.tmp")));
        QVERIFY(!rec.lists.exclude.matchesAny(QStringLiteral("x.bak")));
    }
};

// The engine record needs no window system, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestEngineRecord)
#include "TestEngineRecord.moc"
