/*
 * Exercises the job-file model and its group, link and list helpers against real files in one
 * temporary directory, using the Qt Test framework. Each slot builds a job in memory or copies the
 * Windows job file from the test data directory, then loads it with editor or engine defaults and
 * saves it or calls a static writer. It reads the result back through IniFile, the model or the
 * raw bytes to check values, which keys are present and exact file contents. The
 * anonymous-namespace helpers give byte-level file access, list section headers and map
 * "Section/Key" names to model members, so table-driven slots can compare plain text. Every slot
 * shares m_dir; initTestCase checks it and fixes the default locale before any other slot runs,
 * and slots that reuse a file name remove or overwrite it first.
 */
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "shared/GroupFile.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/ListFiles.h"
#include "shared/PasswordVerifier.h"
#include "shared/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <tuple>

using namespace sv::shared;
using sv::platform::IniFile;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; byte comparisons after a load or a save rely on this.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Succeeds only if the open works and the whole buffer goes out in one write. QFile's WriteOnly
// truncates an existing file, so a slot that reuses a name starts from exactly these bytes.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The section names of a file, in file order.
QStringList sectionsOf(const QString &path)
{
    // Duplicate headers are appended each time they occur, so a file that repeats a section would
    // fail an exact order comparison.
    QStringList sections;
    // Decodes as UTF-8 and splits on '\n' only. The trimmed() on the next step strips the '\r' of
    // CRLF lines, so "[Copy]\r" still counts as a header.
    const QString text = QString::fromUtf8(readBytes(path));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // For "[Infos]" (size 7), mid(1, 5) yields "Infos".
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            sections.append(t.mid(1, t.size() - 2));
    }
    return sections;
}

// Booleans are compared as "1" and "0", the same text the defaults table uses for flags.
QString str(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// A few members of the model by "Section/Key", as text, for the defaults table.
QString valueOf(const JobFile &job, const QString &name)
{
    // Built once, on the first call, and shared by every row of the defaults table. Each lambda
    // turns one member into text: integers through QString::number, flags through str, QChar and
    // QString members as they stand.
    static const std::map<QString, std::function<QString(const JobFile &)>> getters = {
        {"Copy/Method", [](const JobFile &j) { return QString::number(j.copy.Method); }},
        {"Copy/Mode", [](const JobFile &j) { return QString::number(j.copy.Mode); }},
        {"Copy/Recursive", [](const JobFile &j) { return QString::number(j.copy.Recursive); }},
        {"Copy/UseAutoExcludeList", [](const JobFile &j) { return str(j.copy.UseAutoExcludeList); }},
        {"Copy/Source", [](const JobFile &j) { return j.copy.sourceText(); }},
        {"Copy/Destination", [](const JobFile &j) { return j.copy.Destination; }},
        {"Copy/ArchAttrReset", [](const JobFile &j) { return str(j.copy.ArchAttrReset); }},
        {"Copy/DateRelativeUse", [](const JobFile &j) { return str(j.copy.DateRelativeUse); }},
        {"RstOpt/Use", [](const JobFile &j) { return str(j.rstOpt.Use); }},
        {"ZipOpt/ZFileName", [](const JobFile &j) { return j.zipOpt.ZFileName; }},
        {"ZipOpt/ZInPlaceProceed", [](const JobFile &j) { return str(j.zipOpt.ZInPlaceProceed); }},
        {"MiscOpt/NoAutoClose", [](const JobFile &j) { return str(j.miscOpt.NoAutoClose); }},
        {"FTPOptions/UseCreated", [](const JobFile &j) { return str(j.ftpOptions.UseCreated); }},
        {"AutoDelete/Param", [](const JobFile &j) { return j.autoDelete.Param; }},
        {"AutoDelete/BeforeCopy", [](const JobFile &j) { return str(j.autoDelete.BeforeCopy); }},
        {"ErrorOpt/RetryNumber", [](const JobFile &j) { return QString::number(j.errorOpt.RetryNumber); }},
        {"ErrorOpt/AutoDelay", [](const JobFile &j) { return QString::number(j.errorOpt.AutoDelay); }},
        {"ErrorOpt/DontCloseWinOnError",
         [](const JobFile &j) { return str(j.errorOpt.DontCloseWinOnError); }},
        {"SmartRelink/Use", [](const JobFile &j) { return str(j.smartRelink.Use); }},
        {"SmartRelink/LastCopyName", [](const JobFile &j) { return j.smartRelink.LastCopyName; }},
        {"LinkBefore/ShowMode", [](const JobFile &j) { return QString::number(j.linkBefore.ShowMode); }},
        {"LinkBefore/TimerValue", [](const JobFile &j) { return j.linkBefore.TimerValue; }},
        {"StartMessage/Message", [](const JobFile &j) { return j.startMessage.Message; }},
        {"StartMessage/AutoTimer",
         [](const JobFile &j) { return QString::number(j.startMessage.AutoTimer); }},
        {"RegistryOpt/FileName", [](const JobFile &j) { return j.registryOpt.FileName; }},
        {"RmvbOpt/DiskPresenceLetter",
         [](const JobFile &j) { return QString(j.rmvbOpt.DiskPresenceLetter); }},
        {"ReportOpt/LogDates", [](const JobFile &j) { return str(j.reportOpt.LogDates); }},
        {"ReportOpt/Percent", [](const JobFile &j) { return QString::number(j.reportOpt.Percent); }},
        {"ReportOpt/MailPort", [](const JobFile &j) { return QString::number(j.reportOpt.MailPort); }},
        {"ReportOpt/MailSubject", [](const JobFile &j) { return j.reportOpt.MailSubject; }},
        {"Duvarel/CmdLine", [](const JobFile &j) { return j.duvarel.CmdLine; }},
    };
    // A name missing from the map gives "<unknown>", so a mistyped key in the data table fails the
    // comparison instead of crashing.
    const auto it = getters.find(name);
    return it == getters.end() ? QStringLiteral("<unknown>") : it->second(job);
}

} // namespace

// Each private slot is one test case, and Qt Test runs the slots in declaration order.
// initTestCase runs first and must succeed, because every path() call depends on the temporary
// directory.
class TestJobFile : public QObject
{
    Q_OBJECT

private:
    // Created when the test object is built and removed with it. Files inside persist between
    // slots, so a slot that needs a fresh file removes it or overwrites it.
    QTemporaryDir m_dir;
    // Joins a bare file name onto the temporary directory; no check is made that the file exists.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A job as the editor would fill it: every password set.
    static JobFile sampleJob()
    {
        // Starts from editor defaults and sets every password field with non-ASCII text, so save
        // and load have to scramble and convert each password. The Destination carries a %SV_DATE%
        // variable, which the round-trip test pairs with AutoDelete/Use written as "1". A plain
        // folder, as in the resave test, pairs with "0".
        JobFile j(Defaults::Editor);
        j.infos.Owner = QStringLiteral("Frédéric");
        j.infos.Description = QStringLiteral("Photos de l'été");
        j.copy.Method = MethodStandard;
        j.copy.Mode = ModeAllFiles;
        // Three paths, one with a space, so the round-trip test can check the '|'-joined Source
        // value.
        j.copy.Source = {QStringLiteral("/home/u/a"), QStringLiteral("/home/u/b c"),
                         QStringLiteral("/srv/d")};
        j.copy.Destination = QStringLiteral("/media/save/%SV_DATE%");
        j.autoDelete.Use = true;
        // Network connection settings for both source and destination, each with a drive letter
        // and a password to scramble.
        j.copy.NetworkSrcOpt = NetworkConnect;
        j.copy.NetworkSrcDrive = QLatin1Char('Z');
        j.copy.NetworkSrcPwd = QStringLiteral("réseau");
        j.copy.NetworkDstOpt = NetworkConnectOrAsk;
        j.copy.NetworkDstDrive = QLatin1Char('Y');
        j.copy.NetworkDstPwd = QStringLiteral("cible€");
        j.zipOpt.Use = true;
        j.zipOpt.ZFileName = QStringLiteral("Archive.zip");
        j.zipOpt.ZProtect = true;
        j.zipOpt.ZPwd = QStringLiteral("zip pass");
        j.ftpOptions.Use = true;
        j.ftpOptions.Server = QStringLiteral("ftp.example.org");
        // The '=' and ';' are characters with meaning in INI text; the round trip checks they come
        // back unchanged.
        j.ftpOptions.Password = QStringLiteral("ftp=pass;x");
        j.encryptOpt.Use = true;
        j.encryptOpt.Key = QStringLiteral("clé secrète");
        j.reportOpt.Use = true;
        j.reportOpt.FileName = QStringLiteral("rapport.txt");
        j.reportOpt.SendMail = true;
        j.reportOpt.MailUseAuth = true;
        j.reportOpt.MailUser = QStringLiteral("moi");
        j.reportOpt.MailPasswd = QStringLiteral("courrier");
        return j;
    }

private slots:
    void initTestCase()
    {
        // Fixes the default QLocale for every later slot, so results don't depend on the locale of
        // the machine running the tests.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // If the temporary directory could not be created, every later file path would be invalid,
        // so the whole run stops here.
        QVERIFY(m_dir.isValid());
    }

    void windowsFileLoads()
    {
        // Works on a copy so the fixture in the test data directory is never modified.
        const QString file = path(QStringLiteral("Windows.sv4"));
        QVERIFY(QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/windows_job.sv4"), file));
        // Makes the copy writable whatever permissions the source file carried, since several
        // later slots save over such copies.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // Captured before any load so the final comparison can prove that loading leaves the bytes
        // untouched.
        const QByteArray before = readBytes(file);

        JobFile j;
        // Engine defaults: keys the engine does not read keep their defaults, as the Key and
        // DiskNameName checks below show.
        QVERIFY(j.load(file, Defaults::Engine));
        QCOMPARE(j.infos.GUID, QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
        // The file carries its own GUID, so none is generated in memory.
        QVERIFY(!j.guidCreated());
        QCOMPARE(j.infos.Owner, QStringLiteral("Frédéric Müller"));
        QCOMPARE(j.infos.Description, QStringLiteral("Sauvegarde de l'été – photos"));
        QCOMPARE(j.infos.CreationDate, QDateTime(QDate(2009, 3, 15), QTime(14, 22, 5)));
        QCOMPARE(j.infos.LastRun, QDateTime(QDate(2010, 1, 2), QTime(8, 5)));
        QCOMPARE(j.copy.Method, int(MethodMirror));
        QCOMPARE(j.copy.Mode, int(ModeCompareContent));
        QCOMPARE(j.copy.Source, (QStringList{"C:\\Données\\Photos", "D:\\Travail", "E:\\Musique"}));
        QCOMPARE(j.copy.Destination, QStringLiteral("F:\\Sauvegardes\\%SV_DATE%"));
        QCOMPARE(j.copy.Recursive, int(RecursiveNonEmpty));
        QVERIFY(j.copy.CheckAfter);
        QVERIFY(j.copy.HiddenAndSystem); // -1 is true
        QVERIFY(!j.copy.KeepAttr);       // not an integer: the default
        QVERIFY(!j.copy.UseAutoExcludeList);
        QCOMPARE(j.copy.IncludeExcludeMode, int(FilterExclude));
        QCOMPARE(j.copy.IncludeExcludeParams, (QStringList{"*.tmp", "*.bak", "~*.*"}));
        QVERIFY(j.copy.SizeUse1 && j.copy.SizeLw1);
        QCOMPARE(j.copy.KeySize1, 1048576);
        QVERIFY(!j.copy.ArchAttrReset);
        QCOMPARE(j.copy.ArchAttrSelectiveMode, int(ArchAttrOnlySet));
        QVERIFY(j.copy.DateUse && !j.copy.DateRelativeUse && j.copy.AbsoluteDateUse);
        // With absolute dates in use, DateValue is read as a date rather than as a day count.
        QCOMPARE(j.copy.dateValueDate(), QDate(2009, 3, 15));
        QVERIFY(j.copy.DateH);
        QCOMPARE(j.copy.NetworkSrcOpt, int(NetworkConnectOrAsk));
        QCOMPARE(j.copy.NetworkSrcDrive, QLatin1Char('Z'));
        // Read back unscrambled, with non-ASCII characters and the euro sign intact.
        QCOMPARE(j.copy.NetworkSrcPwd, QStringLiteral("Réseau€2"));
        QCOMPARE(j.copy.NetworkSrcPath, QStringLiteral("\\\\serveur\\partage"));
        QVERIFY(j.copy.NetworkSrcUnmount);
        QVERIFY(j.rstOpt.Use && j.rstOpt.CopySVLoader);
        QVERIFY(j.zipOpt.Use);
        QCOMPARE(j.zipOpt.ZFileName, QStringLiteral("Archive %SV_DAY%.zip"));
        QCOMPARE(j.zipOpt.ZPwd, QStringLiteral("Zip-Passé1"));
        QVERIFY(j.zipOpt.ZTempPath.endsWith(QStringLiteral("SvTemp/"))); // blank counts as absent
        QVERIFY(!j.zipOpt.ZInPlaceProceed);
        QVERIFY(j.miscOpt.VsHide && j.miscOpt.ChangeState);
        QCOMPARE(j.miscOpt.NewState, int(StateRestart));
        QVERIFY(!j.encryptOpt.Use);
        QVERIFY(j.encryptOpt.Key.isEmpty()); // the engine reads the key only when encryption is on
        QVERIFY(j.autoDelete.Use);
        QCOMPARE(j.autoDelete.Mode, int(AutoDeleteByAge));
        // paramValue gives Param as an integer; with the by-age mode loaded, this reads as 48.
        QCOMPARE(j.autoDelete.paramValue(), 48);
        QVERIFY(!j.staticSchdl.OnLaunch && j.staticSchdl.OnClose);
        QCOMPARE(j.errorOpt.Mode, int(ErrorAutoChoice));
        QCOMPARE(j.errorOpt.RetryNumber, 3); // "x" reads as the default
        QCOMPARE(j.errorOpt.AutoDelay, 7);
        QVERIFY(j.errorOpt.IgnoreSysShared); // taken from Copy where the editor keeps it
        QVERIFY(j.linkBefore.Use);
        QCOMPARE(j.linkBefore.Path, QStringLiteral("C:\\Outils\\prépare.bat"));
        QCOMPARE(j.linkBefore.ShowMode, int(ShowHidden));
        QCOMPARE(j.linkBefore.RunMode, int(RunWaitEnd));
        QVERIFY(j.linkBefore.UseCodeOpt);
        QCOMPARE(j.linkBefore.CodeAction, int(AbortIfGreater));
        QCOMPARE(j.linkBefore.RetCode, 4);
        QCOMPARE(j.startMessage.Message, QStringLiteral("Brancher le disque ?"));
        QCOMPARE(j.startMessage.AutoTimer, 15);
        QCOMPARE(j.startMessage.AutoDefault, int(AnswerNo));
        QCOMPARE(j.registryOpt.Keys,
                 (QStringList{"HKEY_CURRENT_USER\\Software\\A", "HKEY_LOCAL_MACHINE\\Software\\B"}));
        QCOMPARE(j.rmvbOpt.DiskPresenceLetter, QLatin1Char('e'));
        QVERIFY(j.rmvbOpt.DiskNameLetter.isNull()); // blank letter: the check is unusable
        QVERIFY(j.rmvbOpt.DiskNameName.isEmpty());
        QCOMPARE(j.reportOpt.Percent, 90);
        QCOMPARE(j.reportOpt.FullLog, int(ReportMaximal));
        QCOMPARE(j.reportOpt.FileName, QStringLiteral("%SV_RELPATHNAME%.RP4"));
        QCOMPARE(j.reportOpt.Mode, int(ReportAppend));
        QCOMPARE(j.reportOpt.MailRcpt, QStringLiteral("moi@example.org"));
        QCOMPARE(j.reportOpt.MailSubject, QStringLiteral("Rapport de copie Sarvio"));
        QCOMPARE(j.reportOpt.MailPasswd, QStringLiteral("courrier"));
        QCOMPARE(j.cache.LastDestPath, QStringLiteral("F:\\Sauvegardes\\2010-01-02"));
        QCOMPARE(j.copyList.size(), 2);
        QCOMPARE(j.copyList.at(1).when, QDateTime(QDate(2010, 1, 1), QTime(8, 0)));
        QCOMPARE(j.copyList.at(1).folder, QStringLiteral("F:\\Sauvegardes\\2010-01-01"));
        // No command line is stored in this file.
        QVERIFY(!j.duvarel.hasCmdLine());

        // The editor reads the left-over keys too.
        JobFile e;
        // The same file loaded with editor defaults fills members that the engine load left empty.
        QVERIFY(e.load(file, Defaults::Editor));
        QCOMPARE(e.encryptOpt.Key, QStringLiteral("chiffré!"));
        // The loaded Hash equals passwordDigest of the loaded key, so the digest and the key
        // agree.
        QCOMPARE(e.encryptOpt.Hash, JobFile::passwordDigest(QStringLiteral("chiffré!")));
        QCOMPARE(e.rmvbOpt.DiskNameName, QStringLiteral("CLE"));

        // Loading never writes.
        QCOMPARE(readBytes(file), before);
    }

    void windowsFileEditedKeepsEverything()
    {
        // Saving goes over this copy, so the loads before and after the edit read two different
        // versions of one path.
        const QString file = path(QStringLiteral("Edited.sv4"));
        QVERIFY(QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/windows_job.sv4"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        JobFile before;
        QVERIFY(before.load(file, Defaults::Editor));
        // A copy, so before stays as the reference while edited is changed and saved.
        JobFile edited = before;
        edited.infos.Description = QStringLiteral("Modifiée");
        // Only the description changes; everything else, including the GUID used to scramble
        // passwords, must come back unchanged on reload.
        QVERIFY(edited.save(file));

        JobFile after;
        QVERIFY(after.load(file, Defaults::Editor));
        // The GUID survives the save, which is why each scrambled password below still reads back
        // equal.
        QCOMPARE(after.infos.GUID, before.infos.GUID);
        QCOMPARE(after.infos.Description, QStringLiteral("Modifiée"));
        QCOMPARE(after.infos.Owner, before.infos.Owner);
        QCOMPARE(after.infos.CreationDate, before.infos.CreationDate);
        QCOMPARE(after.infos.LastRun, before.infos.LastRun);
        QCOMPARE(after.copy.NetworkSrcPwd, before.copy.NetworkSrcPwd);
        QCOMPARE(after.zipOpt.ZPwd, before.zipOpt.ZPwd);
        QCOMPARE(after.encryptOpt.Key, before.encryptOpt.Key);
        QCOMPARE(after.reportOpt.MailPasswd, before.reportOpt.MailPasswd);
        QCOMPARE(after.copy.IncludeExcludeParams, before.copy.IncludeExcludeParams);
        QCOMPARE(after.copyList.size(), 2);
        QCOMPARE(after.cache.LastDestPath, before.cache.LastDestPath);
        // Each key once, whatever its letter case in the old file.
        QCOMPARE(IniFile(file).keys(QStringLiteral("Infos")).size(), 5);
    }

    void defaults_data()
    {
        // Each row names a "Section/Key" that valueOf understands, with the text expected after an
        // editor load and after an engine load of a file lacking that key.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("engine");
        const QString zipTemp = QDir::tempPath() + QStringLiteral("/SvTemp/");
        QTest::newRow("Method") << "Copy/Method"
                                << "0"
                                << "0";
        QTest::newRow("Mode") << "Copy/Mode"
                              << "1"
                              << "0";
        QTest::newRow("Recursive") << "Copy/Recursive"
                                   << "2"
                                   << "0";
        QTest::newRow("UseAutoExcludeList") << "Copy/UseAutoExcludeList"
                                            << "1"
                                            << "0";
        // The engine side expects a single blank where the editor expects an empty string; the
        // same holds for Destination.
        QTest::newRow("Source") << "Copy/Source"
                                << ""
                                << " ";
        QTest::newRow("Destination") << "Copy/Destination"
                                     << ""
                                     << " ";
        QTest::newRow("ArchAttrReset") << "Copy/ArchAttrReset"
                                       << "1"
                                       << "1";
        QTest::newRow("DateRelativeUse") << "Copy/DateRelativeUse"
                                         << "0"
                                         << "1";
        QTest::newRow("RstOpt/Use") << "RstOpt/Use"
                                    << "1"
                                    << "0";
        QTest::newRow("ZFileName") << "ZipOpt/ZFileName"
                                   << "Sauvegarde.zip"
                                   << "Sauvegarde.zip";
        QTest::newRow("ZInPlaceProceed") << "ZipOpt/ZInPlaceProceed"
                                         << "1"
                                         << "1";
        QTest::newRow("NoAutoClose") << "MiscOpt/NoAutoClose"
                                     << "1"
                                     << "0";
        QTest::newRow("UseCreated") << "FTPOptions/UseCreated"
                                    << "0"
                                    << "1";
        QTest::newRow("Param") << "AutoDelete/Param"
                               << "5"
                               << "5";
        QTest::newRow("BeforeCopy") << "AutoDelete/BeforeCopy"
                                    << "1"
                                    << "0";
        QTest::newRow("RetryNumber") << "ErrorOpt/RetryNumber"
                                     << "3"
                                     << "3";
        QTest::newRow("AutoDelay") << "ErrorOpt/AutoDelay"
                                   << "10"
                                   << "5";
        QTest::newRow("DontCloseWinOnError") << "ErrorOpt/DontCloseWinOnError"
                                             << "1"
                                             << "1";
        QTest::newRow("SmartRelink") << "SmartRelink/Use"
                                     << "1"
                                     << "1";
        // Both sides expect the name of the loaded file itself, since the defaults slot loads
        // "Empty.sv4" and the file holds no LastCopyName.
        QTest::newRow("LastCopyName") << "SmartRelink/LastCopyName"
                                      << "Empty.sv4"
                                      << "Empty.sv4";
        QTest::newRow("ShowMode") << "LinkBefore/ShowMode"
                                  << "1"
                                  << "1";
        QTest::newRow("TimerValue") << "LinkBefore/TimerValue"
                                    << "1"
                                    << "5";
        // Only the engine supplies a default start message; the editor leaves it empty.
        QTest::newRow("Message") << "StartMessage/Message"
                                 << ""
                                 << "Lancer la copie ?";
        QTest::newRow("AutoTimer") << "StartMessage/AutoTimer"
                                   << "10"
                                   << "10000";
        QTest::newRow("Registry") << "RegistryOpt/FileName"
                                  << "Registry.reg"
                                  << "Registry.reg";
        QTest::newRow("DiskPresenceLetter") << "RmvbOpt/DiskPresenceLetter"
                                            << "a"
                                            << "a";
        QTest::newRow("LogDates") << "ReportOpt/LogDates"
                                  << "1"
                                  << "1";
        // Percent defaults differ by side: 0 for the editor and 100 for the engine.
        QTest::newRow("Percent") << "ReportOpt/Percent"
                                 << "0"
                                 << "100";
        QTest::newRow("MailPort") << "ReportOpt/MailPort"
                                  << "25"
                                  << "25";
        QTest::newRow("MailSubject") << "ReportOpt/MailSubject"
                                     << "Sarvio - Rapport de sauvegarde"
                                     << "Rapport de copie Sarvio";
        QTest::newRow("CmdLine") << "Duvarel/CmdLine"
                                 << "$NONE$"
                                 << "$NONE$";
    }
    void defaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, editor);
        QFETCH(QString, engine);
        // A file that exists but holds nothing of the job.
        const QString file = path(QStringLiteral("Empty.sv4"));
        // The file exists and parses but has only an unrelated section, so every job key is absent
        // and the values read are pure defaults. Each row rewrites the same file.
        QVERIFY(writeBytes(file, "[Other]\r\nx=1\r\n"));
        // Two separate models load the same file, one per defaults side, so neither can leak
        // values into the other.
        JobFile e, k;
        QVERIFY(e.load(file, Defaults::Editor));
        QVERIFY(k.load(file, Defaults::Engine));
        // Compared as text through valueOf, so an unknown key in the table gives "<unknown>" and
        // fails here.
        QCOMPARE(valueOf(e, key), editor);
        QCOMPARE(valueOf(k, key), engine);
    }

    void autoDeleteParamFollowsModeInEditor()
    {
        const QString file = path(QStringLiteral("Age.sv4"));
        // Only Mode is present, so Param comes from the defaults of each side.
        QVERIFY(writeBytes(file, "[AutoDelete]\r\nMode=1\r\n"));
        JobFile e, k;
        QVERIFY(e.load(file, Defaults::Editor));
        QVERIFY(k.load(file, Defaults::Engine));
        // The editor's default Param follows the loaded Mode: with Mode=1 it becomes "72" instead
        // of the "5" shown in the defaults table.
        QCOMPARE(e.autoDelete.Param, QStringLiteral("72"));
        // The engine's default stays 5 whatever the mode.
        QCOMPARE(k.autoDelete.paramValue(), 5);
    }

    void editorReadsModeModuloThree()
    {
        const QString file = path(QStringLiteral("Mode.sv4"));
        // Mode=5 is out of the range the editor accepts.
        QVERIFY(writeBytes(file, "[Copy]\r\nMode=5\r\n"));
        JobFile e;
        QVERIFY(e.load(file, Defaults::Editor));
        // 5 modulo 3 is 2, so the editor folds the value back into range instead of rejecting it.
        QCOMPARE(e.copy.Mode, 2);
    }

    void missingFileFails()
    {
        JobFile j;
        QString error;
        // The optional error pointer is filled on failure, and load returns false.
        QVERIFY(!j.load(path(QStringLiteral("absent.sv4")), Defaults::Engine, &error));
        QVERIFY(!error.isEmpty());
        // A failed load must not create the file as a side effect.
        QVERIFY(!QFile::exists(path(QStringLiteral("absent.sv4"))));
    }

    void newFileSectionOrder()
    {
        const QString file = path(QStringLiteral("New.sv4"));
        JobFile j = sampleJob();
        QString error;
        // The first option field asks for a creation date, with a null time; on failure QVERIFY2
        // prints the error text.
        QVERIFY2(j.save(file, {true, {}}, &error), qPrintable(error));
        // The order a new file gets. No Cache section is written by a save, and LinkAfter comes
        // before LinkBefore.
        QCOMPARE(sectionsOf(file), (QStringList{"Infos", "Copy", "RstOpt", "ZipOpt", "BurnOpt", "MiscOpt",
                                                "FTPOptions", "EncryptOpt", "AutoDelete", "StaticSchdl",
                                                "ErrorOpt", "SmartRelink", "LinkAfter", "LinkBefore",
                                                "StartMessage", "RegistryOpt", "RmvbOpt", "ReportOpt"}));
    }

    // The bytes a save writes are part of the format: other programs and older files read them
    // as they are. Each row saves a record built one way and compares with the bytes kept beside
    // this test ("windows*" rows start from the Windows file, edited in place or re-read by the
    // engine and saved anew).
    void saveWritesKnownBytes_data()
    {
        // Each row names a file in the test data directory holding the expected bytes; the same
        // name, prefixed "Bytes-", is used for the saved output.
        QTest::addColumn<QString>("fixture");
        QTest::newRow("every option on") << "saved_full.sv4";
        QTest::newRow("other branches") << "saved_branches.sv4";
        QTest::newRow("windows file edited") << "saved_windows_editor.sv4";
        QTest::newRow("windows file read by the engine") << "saved_windows_engine.sv4";
    }

    void saveWritesKnownBytes()
    {
        QFETCH(QString, fixture);
        const QString file = path(QStringLiteral("Bytes-") + fixture);
        // The Windows rows copy onto this path, and QFile::copy fails if the destination exists,
        // so a leftover file from an earlier row must go.
        QFile::remove(file);
        // A fixed time and GUID make the output deterministic. Otherwise each run would write a
        // fresh GUID, scramble passwords with it and write the current time.
        const QDateTime now(QDate(2024, 2, 29), QTime(23, 59, 58));
        const QString guid = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
        // Writes the creation date with the fixed time; the editor Windows row turns this off
        // below.
        JobSaveOptions options{true, now};
        JobFile j = sampleJob();
        j.infos.GUID = guid;
        // The default temp path depends on QDir::tempPath, which differs between machines, so a
        // fixed path keeps the bytes stable.
        j.zipOpt.ZTempPath = QStringLiteral("/var/tmp/sv/");
        // Sets nearly every option and dependent field, so every conditional key of the writer
        // appears in the output.
        if (fixture == QLatin1String("saved_full.sv4")) {
            Copy &c = j.copy;
            c.Recursive = RecursiveAll;
            c.DeleteDestDirectory = c.CheckAfter = c.DelAfter = c.HiddenAndSystem = true;
            c.OverwriteRO = c.KeepAttr = c.DestMustExists = c.IgnoreSysShared = true;
            c.RecopyIfDestModified = c.FullInEx = true;
            c.IncludeExcludeMode = FilterExclude;
            c.IncludeExcludeParams = {QStringLiteral("*.tmp"), QStringLiteral("~*")};
            c.SizeUse1 = c.SizeLw1 = c.SizeUse2 = c.SizeHg2 = true;
            c.KeySize1 = 1024;
            c.KeySize2 = 4096;
            c.ArchAttrSelectiveMode = true;
            c.DateUse = true;
            c.DateRelativeUse = false;
            c.AbsoluteDateUse = true;
            // With DateRelativeUse false and AbsoluteDateUse true, the value is written as a date
            // rather than a day count.
            c.setDateValueDate(QDate(2023, 7, 14));
            c.DateE = true;
            c.NetworkSrcPath = QStringLiteral("//serveur/partage");
            c.NetworkSrcUnmount = true;
            c.NetworkDstPath = QStringLiteral("//nas/cible");
            j.rstOpt.CopySVLoader = true;
            j.burnOpt.Use = true;
            j.burnOpt.Mode = 1;
            j.burnOpt.CDName = QStringLiteral("SAUVEGARDE");
            j.burnOpt.CleanBurnZoneBefore = j.burnOpt.CleanBurnZoneAfter = true;
            j.miscOpt.ShowFilesAtEnd = j.miscOpt.VsHide = j.miscOpt.Trace = j.miscOpt.NoEndWin = true;
            j.miscOpt.NewState = StateShutdown;
            j.ftpOptions.Mode = 1;
            j.ftpOptions.Disk = QStringLiteral("D");
            j.ftpOptions.Directory = QStringLiteral("/sauv");
            j.ftpOptions.User = QStringLiteral("anonyme");
            j.ftpOptions.WebDriveCopyName = QStringLiteral("copie");
            j.autoDelete.Mode = AutoDeleteByAge;
            j.autoDelete.Param = QStringLiteral("72");
            j.staticSchdl.OnLaunch = j.staticSchdl.OnClose = true;
            j.errorOpt.Mode = ErrorAutoChoice;
            j.errorOpt.Default = 2;
            j.errorOpt.AutoRegenerate = j.errorOpt.ExecCmdOnError = true;
            j.errorOpt.CmdLine = QStringLiteral("notify-send échec");
            j.smartRelink.Use = true;
            j.linkAfter.Use = true;
            j.linkAfter.Path = QStringLiteral("/usr/bin/après");
            j.linkAfter.Parameters = QStringLiteral("--fin");
            j.linkAfter.ShowMode = ShowHidden;
            j.linkBefore.Use = true;
            j.linkBefore.Path = QStringLiteral("/usr/bin/avant");
            j.linkBefore.RunMode = RunWaitEnd;
            j.linkBefore.UseCodeOpt = true;
            j.linkBefore.CodeAction = 2;
            j.linkBefore.RetCode = 3;
            j.startMessage.ShowMessage = j.startMessage.AutoChoice = true;
            j.startMessage.Message = QStringLiteral("Brancher le disque ?");
            j.startMessage.AutoTimer = 30;
            j.startMessage.AutoDefault = 1;
            j.registryOpt.Use = true;
            j.registryOpt.Keys = {QStringLiteral("HKCU\\Un"), QStringLiteral("HKLM\\Deux")};
            j.rmvbOpt.DiskPresenceCheck = j.rmvbOpt.DiskPresenceRequestInsert = true;
            j.rmvbOpt.DiskPresenceLetter = QLatin1Char('E');
            j.rmvbOpt.DiskNameCheck = j.rmvbOpt.DiskNameRequestInsert = true;
            j.rmvbOpt.DiskNameLetter = QLatin1Char('F');
            j.rmvbOpt.DiskNameName = QStringLiteral("SAUV");
            j.rmvbOpt.DiskSerialCheck = j.rmvbOpt.DiskSerialRequestInsert = true;
            j.rmvbOpt.DiskSerialLetter = QLatin1Char('G');
            j.rmvbOpt.DiskSerialSerial = QStringLiteral("1234-ABCD");
            j.reportOpt.Percent = 50;
            j.reportOpt.FullLog = j.reportOpt.RptAutoValidForm = true;
            j.reportOpt.setShowing(ReportShowing::Ask);
            j.reportOpt.Mode = 1;
            j.reportOpt.MailSender = QStringLiteral("moi@example.org");
            j.reportOpt.MailRcpt = QStringLiteral("toi@example.org");
            j.reportOpt.MailSMTP = QStringLiteral("smtp.example.org");
            j.reportOpt.MailPort = 587;
        } else if (fixture == QLatin1String("saved_branches.sv4")) {
            j.copy.Method = MethodSynchronisation;
            j.copy.Destination = QStringLiteral("/media/fixe");
            j.copy.SizeUse1 = false;
            j.copy.SizeUse2 = true;
            j.copy.DateUse = true;
            j.copy.DateRelativeUse = true;
            // A relative day count with a leading blank and a trailing letter, to pin down how
            // such a value is written.
            j.copy.DateValue = QStringLiteral(" 12x");
            j.copy.NetworkSrcOpt = NetworkNoCheck;
            j.encryptOpt.Ask = true;
            j.ftpOptions.Use = false;
            // A report name of blanks only, to pin down how a blank name is written.
            j.reportOpt.FileName = QStringLiteral("  ");
            j.reportOpt.SendMail = false;
            j.linkBefore.Use = true;
            j.linkBefore.RunMode = RunWaitTime;
            j.linkBefore.TimerValue = QStringLiteral("9");
            j.startMessage.ShowMessage = false;
            j.rmvbOpt.DiskNameCheck = true;
            // Disk-name check on with a null letter, which the Windows load treats as an unusable
            // check.
            j.rmvbOpt.DiskNameLetter = QChar();
        } else {
            // Both Windows rows start from the fixture file copied onto the output path.
            QVERIFY(QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/windows_job.sv4"), file));
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            const bool engine = fixture == QLatin1String("saved_windows_engine.sv4");
            QVERIFY(j.load(file, engine ? Defaults::Engine : Defaults::Editor));
            // Set again because the load replaced the value set above with the one from the file.
            j.zipOpt.ZTempPath = QStringLiteral("/var/tmp/sv/");
            if (engine) {
                // The file is removed before saving, so the output holds only what the
                // engine-loaded model writes, with nothing kept from the old file.
                QVERIFY(QFile::remove(file));
            } else {
                // The editor row saves over the copy without touching its creation date, with the
                // end-of-job state turned off and the report name cleared.
                options.writeCreationDate = false;
                j.miscOpt.NewState = StateNone;
                j.reportOpt.FileName.clear();
            }
        }
        QString error;
        QVERIFY2(j.save(file, options, &error), qPrintable(error));
        const QByteArray bytes = readBytes(file);
        const QByteArray expected = readBytes(QStringLiteral(SV_TEST_DATA_DIR "/") + fixture);
        // On a mismatch, the actual bytes are written to the current working directory as
        // "<fixture>.actual", so they can be compared with the expected file.
        if (bytes != expected)
            QVERIFY(writeBytes(fixture + QStringLiteral(".actual"), bytes)); // kept for a diff
        QCOMPARE(bytes, expected);
    }

    // The cipher of a job: Method 3 is read back (anything else is the original cipher, written as
    // 2), the strong method keeps an Argon2id verifier and no MD5 digest beside its password, and
    // switching a saved job between methods leaves no key of the other behind.
    void encryptionMethodKeys_data()
    {
        // Each row saves the sample job twice to the same file, first with Method set to first,
        // then to then, with Ask applied only for the second save.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::addColumn<bool>("ask");
        QTest::newRow("strong") << 3 << 3 << false;
        QTest::newRow("original to strong") << 2 << 3 << false;
        QTest::newRow("strong to original") << 3 << 2 << false;
        // 7 is neither 2 nor 3; the checks below expect it written as 2 with an MD5-style Hash.
        QTest::newRow("unknown value") << 7 << 7 << false;
        QTest::newRow("strong, asked at copy time") << 3 << 3 << true;
    }
    void encryptionMethodKeys()
    {
        QFETCH(int, first);
        QFETCH(int, then);
        QFETCH(bool, ask);
        const QString file = path(QStringLiteral("Methode.sv4"));
        // Starts from no file, so the first save creates it and the second save meets the keys the
        // first one wrote.
        QFile::remove(file);
        JobFile j = sampleJob();
        j.encryptOpt.Method = first;
        QVERIFY(j.save(file, {}));
        j.encryptOpt.Method = then;
        j.encryptOpt.Ask = ask;
        // Second save over the first file: keys belonging to the first method must be gone
        // afterwards.
        QVERIFY(j.save(file, {}));

        // For the "unknown value" row, then is 7, so strong is false and the checks expect Method
        // "2" with a Hash and no Verifier.
        const bool strong = then == 3;
        IniFile ini(file);
        QCOMPARE(ini.readString("EncryptOpt", "Method"), strong ? QStringLiteral("3") : QStringLiteral("2"));
        QCOMPARE(ini.valueExists("EncryptOpt", "Hash"), !strong);
        // A verifier exists only for the strong method with the key kept in the file; when the key
        // is asked at copy time, nothing is written to verify against.
        QCOMPARE(ini.valueExists("EncryptOpt", "Verifier"), strong && !ask);
        if (strong && !ask) {
            const QString verifier = ini.readString("EncryptOpt", "Verifier");
            QVERIFY(verifier.startsWith(QStringLiteral("$argon2id$")));
            // The verifier accepts the exact key and rejects one differing only in the case of its
            // first letter.
            QVERIFY(sv::shared::PasswordMatchesVerifier(verifier, QStringLiteral("clé secrète")));
            QVERIFY(!sv::shared::PasswordMatchesVerifier(verifier, QStringLiteral("Clé secrète")));
        }
        JobFile engine;
        QVERIFY(engine.load(file, Defaults::Engine));
        QCOMPARE(engine.encryptOpt.Method, strong ? 3 : 2);
        // The engine loads the verifier exactly when the file holds one.
        QCOMPARE(engine.encryptOpt.Verifier.isEmpty(), !strong || ask);

        // Opened and saved again unchanged: the same verifier (no new salt), the same file.
        JobFile editor;
        QVERIFY(editor.load(file, Defaults::Editor));
        // The bytes are captured after the editor load; saving the unchanged model must reproduce
        // them exactly, so re-saving neither adds a new salt nor changes any key.
        const QByteArray before = readBytes(file);
        QVERIFY(editor.save(file, {}));
        QCOMPARE(readBytes(file), before);
    }

    void saveThenLoadRoundTrips()
    {
        const QString file = path(QStringLiteral("Round.sv4"));
        JobFile j = sampleJob();
        // The sample job sets no GUID; after the save, j holds a valid GUID and creation date, so
        // the values written are also kept in memory.
        QVERIFY(j.save(file, {true, {}}));
        QVERIFY(JobFile::isGuid(j.infos.GUID));
        QVERIFY(j.infos.CreationDate.isValid());

        IniFile ini(file);
        QCOMPARE(ini.readString("Copy", "Source"), QStringLiteral("/home/u/a|/home/u/b c|/srv/d"));
        // A drive letter is written as letter, colon and backslash.
        QCOMPARE(ini.readString("Copy", "NetworkSrcDrive"), QStringLiteral("Z:\\"));
        // The typed ".txt" extension is replaced by ".RP4", following JobFile::reportFileName.
        QCOMPARE(ini.readString("ReportOpt", "FileName"), QStringLiteral("rapport.RP4"));
        // Method is not set on the sample job, so the original cipher is written as "2" with its
        // digest.
        QCOMPARE(ini.readString("EncryptOpt", "Method"), QStringLiteral("2"));
        QCOMPARE(ini.readString("EncryptOpt", "Hash"),
                 JobFile::passwordDigest(QStringLiteral("clé secrète")));
        // The digest is written as 32 characters.
        QCOMPARE(ini.readString("EncryptOpt", "Hash").size(), 32);
        QCOMPARE(ini.readString("AutoDelete", "Use"), QStringLiteral("1")); // dynamic target
        QVERIFY(!ini.valueExists("MiscOpt", "NewState"));                   // written only when not 0
        // Passwords are never stored in the clear.
        for (const auto &[section, key, plain] :
             {std::tuple{"Copy", "NetworkSrcPwd", "réseau"}, std::tuple{"Copy", "NetworkDstPwd", "cible€"},
              std::tuple{"ZipOpt", "ZPwd", "zip pass"}, std::tuple{"FTPOptions", "Password", "ftp=pass;x"},
              std::tuple{"EncryptOpt", "Key", "clé secrète"},
              std::tuple{"ReportOpt", "MailPasswd", "courrier"}}) {
            // Each password key exists and differs from its plain text, so none is written
            // unscrambled.
            QVERIFY(ini.valueExists(section, key));
            QVERIFY(ini.readString(section, key) != QString::fromUtf8(plain));
        }

        JobFile back;
        QVERIFY(back.load(file, Defaults::Editor));
        QCOMPARE(back.infos.GUID, j.infos.GUID);
        // The file stores whole seconds. A creation time with 345 ms reads back 345 ms earlier, so
        // the expected value drops the milliseconds.
        QCOMPARE(back.infos.CreationDate, j.infos.CreationDate.addMSecs(-j.infos.CreationDate.time().msec()));
        QCOMPARE(back.copy.Source, j.copy.Source);
        QCOMPARE(back.copy.NetworkSrcPwd, j.copy.NetworkSrcPwd);
        QCOMPARE(back.copy.NetworkDstPwd, j.copy.NetworkDstPwd);
        QCOMPARE(back.copy.NetworkDstDrive, QLatin1Char('Y'));
        QCOMPARE(back.zipOpt.ZPwd, j.zipOpt.ZPwd);
        QCOMPARE(back.ftpOptions.Password, j.ftpOptions.Password);
        // Each scrambled password reads back equal because the reload uses the GUID saved with it.
        QCOMPARE(back.encryptOpt.Key, j.encryptOpt.Key);
        QCOMPARE(back.reportOpt.MailPasswd, j.reportOpt.MailPasswd);
        QCOMPARE(back.infos.Description, j.infos.Description);
    }

    void passwordsRoundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("secret");
        QTest::newRow("accents and euro") << QStringLiteral("Zoé€ß");
        QTest::newRow("blanks at ends") << QStringLiteral("  a b  ");
        // 38 characters, the length of a braced GUID.
        QTest::newRow("guid length") << QStringLiteral("0123456789012345678901234567890123456Z");
        // 200 copies of U+00FF, the last character of the Latin-1 range.
        QTest::newRow("long") << QString(200, QLatin1Char('\xFF'));
        QByteArray all;
        // Bytes 1 through 255 in order, decoded with the cp1252 table, so every mapped character
        // of that code page is tried.
        for (int i = 1; i < 256; ++i)
            all.append(char(i));
        QTest::newRow("every byte") << sv::platform::fromCp1252(all);
    }
    void passwordsRoundTrip()
    {
        QFETCH(QString, password);
        const QString file = path(QStringLiteral("Pwd.sv4"));
        QFile::remove(file);
        // A bare editor job with only the archive password and encryption key set, so nothing else
        // takes part in the round trip.
        JobFile j(Defaults::Editor);
        j.zipOpt.ZProtect = true;
        j.zipOpt.ZPwd = password;
        j.encryptOpt.Key = password;
        // Default save options: no creation date is asked for.
        QVERIFY(j.save(file));
        JobFile back;
        QVERIFY(back.load(file, Defaults::Editor));
        // Passwords go through cp1252 on disk, so the expectation is the password after converting
        // to cp1252 and back; characters that cp1252 cannot hold come back in that converted form.
        const QString expected = sv::platform::fromCp1252(sv::platform::toCp1252(password));
        QCOMPARE(back.zipOpt.ZPwd, expected);
        QCOMPARE(back.encryptOpt.Key, expected);
    }

    void passwordOfGuidLengthKeepsLastCharacter()
    {
        const QString file = path(QStringLiteral("Guid38.sv4"));
        JobFile j(Defaults::Editor);
        j.zipOpt.ZProtect = true;
        // A key and a text whose scrambled bytes are all plain cp1252, stored as they are.
        j.infos.GUID = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
        // 37 '!' followed by 'Q': 38 characters, a GUID's length.
        j.zipOpt.ZPwd = QString(37, QLatin1Char('!')) + QLatin1Char('Q');
        QCOMPARE(j.zipOpt.ZPwd.size(), 38);
        QVERIFY(j.save(file));
        const QString stored = IniFile(file).readString("ZipOpt", "ZPwd");
        // A stored value cut one character short would lose the 'Q' checked next.
        QCOMPARE(stored.size(), 38);
        QCOMPARE(stored.at(37), QLatin1Char('Q'));
    }

    void resaveKeepsKeysNotRewritten()
    {
        const QString file = path(QStringLiteral("Resave.sv4"));
        // Keys of the engine and of a future version must survive an editor save.
        QVERIFY(writeBytes(file, "[Cache]\r\nLastDestPath=/media/old\r\n[Copy]\r\nFutureKey=42\r\n"));
        JobFile j = sampleJob();
        j.linkBefore.Use = true;
        j.linkBefore.Path = QStringLiteral("/bin/true");
        j.linkBefore.RunMode = RunWaitTime;
        // A wait-time value that must stay in the file after LinkBefore is turned off.
        j.linkBefore.TimerValue = QStringLiteral("30");
        QVERIFY(j.save(file, {true, {}}));
        // Recorded so the later editor save can be shown to keep it.
        const QString created = IniFile(file).readString("Infos", "CreationDate");
        QVERIFY(!created.isEmpty());

        JobFile e;
        QVERIFY(e.load(file, Defaults::Editor));
        e.zipOpt.Use = false; // compression off
        e.linkBefore.Use = false;
        e.reportOpt.FileName.clear();                        // "Sauvegarder ce fichier" unchecked
        e.copy.Destination = QStringLiteral("/media/fixed"); // no longer dynamic
        // Saved with no creation date requested and a different time, so the original value must
        // remain.
        QVERIFY(e.save(file, {false, QDateTime(QDate(2030, 1, 1), QTime(0, 0))}));

        IniFile ini(file);
        // With compression off, Use is written as "0" while the file name and password remain in
        // the file.
        QCOMPARE(ini.readString("ZipOpt", "Use"), QStringLiteral("0"));
        QCOMPARE(ini.readString("ZipOpt", "ZFileName"), QStringLiteral("Archive.zip"));
        QVERIFY(ini.valueExists("ZipOpt", "ZPwd"));
        QCOMPARE(ini.readString("LinkBefore", "Use"), QStringLiteral("0"));
        // LinkBefore is off, yet its timer value is still in the file.
        QCOMPARE(ini.readString("LinkBefore", "TimerValue"), QStringLiteral("30"));
        QCOMPARE(ini.readString("Cache", "LastDestPath"), QStringLiteral("/media/old"));
        QCOMPARE(ini.readString("Copy", "FutureKey"), QStringLiteral("42"));
        QCOMPARE(ini.readString("Infos", "CreationDate"), created); // an edit keeps it
        // The destination no longer holds a variable, so AutoDelete/Use is written as "0" even
        // though the sample job set it.
        QCOMPARE(ini.readString("AutoDelete", "Use"), QStringLiteral("0"));
        // A stale report name would make the engine keep saving reports.
        QCOMPARE(ini.readString("ReportOpt", "FileName"), QString());
    }

    // The archive cipher: a job file without the key (every file of an older version) reads as
    // the traditional cipher and keeps its bytes through an editor save; the key is written once
    // it says AES-256, and kept (as 0) when such a job is switched back.
    void zipEncryptionKey_data()
    {
        QTest::addColumn<QString>("stored"); // null: the key is absent
        QTest::addColumn<int>("setTo");      // -1: left as loaded
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("written"); // null: absent after the save
        QTest::newRow("older file") << QString() << -1 << 0 << QString();
        QTest::newRow("AES-256 kept") << QStringLiteral("1") << -1 << 1 << QStringLiteral("1");
        QTest::newRow("switched to AES-256") << QString() << 1 << 0 << QStringLiteral("1");
        QTest::newRow("switched back") << QStringLiteral("1") << 0 << 1 << QStringLiteral("0");
        QTest::newRow("traditional said") << QStringLiteral("0") << -1 << 0 << QStringLiteral("0");
    }
    // Creates a file without ZEncryption, then writes the stored value directly when the row gives
    // one, so the loads below see exactly that key or none.
    void zipEncryptionKey()
    {
        QFETCH(QString, stored);
        QFETCH(int, setTo);
        QFETCH(int, loaded);
        QFETCH(QString, written);
        const QString file = path(QStringLiteral("Cipher.sv4"));
        QFile::remove(file);
        JobFile j = sampleJob();
        QVERIFY(j.save(file));
        if (!stored.isNull()) {
            IniFile ini(file);
            ini.writeString("ZipOpt", "ZEncryption", stored);
            // IniFile changes stay in memory until save() is called.
            QVERIFY(ini.save());
        }
        // Captured after any injection, so the byte check below sees only what the editor save
        // changes.
        const QByteArray before = readBytes(file);

        // Both defaults sides must read the same cipher value from the same file.
        for (const Defaults side : {Defaults::Editor, Defaults::Engine}) {
            JobFile e;
            QVERIFY(e.load(file, side));
            QCOMPARE(e.zipOpt.ZEncryption, loaded);
        }
        JobFile e;
        QVERIFY(e.load(file, Defaults::Editor));
        // -1 leaves the loaded value in place.
        if (setTo >= 0)
            e.zipOpt.ZEncryption = setTo;
        QVERIFY(e.save(file));
        IniFile ini(file);
        // When the key must stay absent, the save must also leave every other byte as it was.
        if (written.isNull()) {
            QVERIFY(!ini.valueExists("ZipOpt", "ZEncryption"));
            QCOMPARE(readBytes(file), before);
        } else {
            QCOMPARE(ini.readString("ZipOpt", "ZEncryption"), written);
        }
    }

    void synchronisationStoresModeOneAndNoZip()
    {
        const QString file = path(QStringLiteral("Sync.sv4"));
        JobFile j(Defaults::Editor);
        j.copy.Method = MethodSynchronisation;
        // Mode and zip are set, but synchronisation writes Mode "1" and zip off whatever the model
        // holds.
        j.copy.Mode = ModeAllFiles;
        j.copy.Source = {QStringLiteral("/a")};
        j.zipOpt.Use = true;
        QVERIFY(j.save(file));
        IniFile ini(file);
        QCOMPARE(ini.readString("Copy", "Mode"), QStringLiteral("1"));
        QCOMPARE(ini.readString("ZipOpt", "Use"), QStringLiteral("0"));
        // With zip off for a synchronisation job, the archive name is not written at all.
        QVERIFY(!ini.valueExists("ZipOpt", "ZFileName"));
        // isSyncJob reads the saved file, not the model.
        QVERIFY(JobFile::isSyncJob(file));
    }

    void dependentKeysOnlyWithTheirFlag()
    {
        const QString file = path(QStringLiteral("Deps.sv4"));
        JobFile j(Defaults::Editor);
        // Each dependent key is left out when its flag is off: no size-one value, no date value,
        // no include/exclude list, no network drive, no start message, no key when it is asked at
        // copy time, no FTP server, no creation date with default save options.
        j.copy.SizeUse1 = false;
        j.copy.SizeUse2 = true;
        j.copy.DateUse = false;
        j.copy.IncludeExcludeParams = {QStringLiteral("*.x")};
        j.startMessage.ShowMessage = false;
        j.encryptOpt.Ask = true;
        j.encryptOpt.Key = QStringLiteral("k");
        QVERIFY(j.save(file));
        IniFile ini(file);
        // The second size flag is asked for, yet the check expects "0" here, and KeySize1 is
        // absent because the first flag is off.
        QCOMPARE(ini.readString("Copy", "SizeUse2"), QStringLiteral("0"));
        QVERIFY(!ini.valueExists("Copy", "KeySize1"));
        QVERIFY(!ini.valueExists("Copy", "DateValue"));
        QVERIFY(!ini.valueExists("Copy", "IncludeExcludeParams"));
        QVERIFY(!ini.valueExists("Copy", "NetworkSrcDrive"));
        QVERIFY(!ini.valueExists("StartMessage", "Message"));
        QVERIFY(!ini.valueExists("EncryptOpt", "Key"));
        QVERIFY(!ini.valueExists("Infos", "CreationDate"));
        QVERIFY(!ini.valueExists("FTPOptions", "Server"));
    }

    void datesInFileFormat()
    {
        const QString file = path(QStringLiteral("Dates.sv4"));
        JobFile j(Defaults::Editor);
        j.copy.DateUse = true;
        j.copy.AbsoluteDateUse = true;
        // An absolute date is written day first, with slashes, as the next check shows.
        j.copy.setDateValueDate(QDate(2024, 2, 29));
        QVERIFY(j.save(file));
        QCOMPARE(IniFile(file).readString("Copy", "DateValue"), QStringLiteral("29/02/2024"));

        j.copy.DateRelativeUse = true;
        j.copy.AbsoluteDateUse = false;
        // A relative date is written as the plain number of days.
        j.copy.setDateValueDays(7);
        QVERIFY(j.save(file));
        QCOMPARE(IniFile(file).readString("Copy", "DateValue"), QStringLiteral("7"));

        // parseDate and parseDateTime accept ISO text, while formatDateTime writes the day-first
        // form with slashes.
        QCOMPARE(JobFile::parseDate(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
        QCOMPARE(JobFile::parseDateTime(QStringLiteral("2024-02-29T10:11:12")),
                 QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12)));
        QCOMPARE(JobFile::formatDateTime(QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12))),
                 QStringLiteral("29/02/2024 10:11:12"));
        // A day that doesn't exist in its month gives an invalid QDate, not a nearby date.
        QVERIFY(!JobFile::parseDate(QStringLiteral("31/02/2024")).isValid());
    }

    void guidCreatedInMemoryOnly()
    {
        const QString file = path(QStringLiteral("NoGuid.sv4"));
        const QByteArray content = "[Copy]\r\nSource=/a\r\n";
        // A job file with no Infos section and so no GUID.
        QVERIFY(writeBytes(file, content));
        JobFile j;
        QVERIFY(j.load(file, Defaults::Engine));
        // The engine load creates a GUID in memory and reports it through guidCreated; the file
        // bytes stay as they were.
        QVERIFY(j.guidCreated());
        QVERIFY(JobFile::isGuid(j.infos.GUID));
        QCOMPARE(readBytes(file), content);

        // ensureGuid writes a GUID into the file and returns it; a second call returns the same
        // value, and other keys survive the write.
        const QString written = JobFile::ensureGuid(file);
        QVERIFY(JobFile::isGuid(written));
        QCOMPARE(JobFile::ensureGuid(file), written); // never changed afterwards
        QCOMPARE(JobFile::readGuid(file), written);
        QCOMPARE(IniFile(file).readString("Copy", "Source"), QStringLiteral("/a"));
    }

    void guidFormat()
    {
        // A new GUID is 38 characters, braces included, and upper case.
        const QString g = JobFile::newGuid();
        QCOMPARE(g.size(), 38);
        QVERIFY(JobFile::isGuid(g));
        QCOMPARE(g, g.toUpper());
        // isGuid rejects the lower-case form, so the check is case-sensitive.
        QVERIFY(!JobFile::isGuid(g.toLower()));
        // Two calls give different GUIDs.
        QVERIFY(JobFile::newGuid() != g);
    }

    void targetedWritersTouchOnlyTheirKeys()
    {
        const QString file = path(QStringLiteral("Targeted.sv4"));
        QFile::remove(file);
        // Removed first, so this copy cannot fail on a file left behind.
        QVERIFY(QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/windows_job.sv4"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        JobFile before;
        QVERIFY(before.load(file, Defaults::Editor));

        const QDateTime run(QDate(2024, 5, 6), QTime(7, 8, 9));
        // Each static writer changes only its own key on disk; the full editor load below checks
        // that everything else is untouched.
        QVERIFY(JobFile::writeLastRun(file, run));
        QVERIFY(JobFile::writeLastDestPath(file, QStringLiteral("/media/x")));
        QVERIFY(JobFile::writeLastCopyName(file, QStringLiteral("Targeted.sv4")));
        QVERIFY(JobFile::writeDateValue(file, QDate(2024, 5, 6)));
        // The fixture already has OnClose on; with OnLaunch added, readStaticSchedule gives 3 for
        // the combined schedule.
        QVERIFY(JobFile::writeStaticSchedule(file, StaticOnLaunch, true));

        JobFile after;
        QVERIFY(after.load(file, Defaults::Editor));
        QCOMPARE(after.infos.LastRun, run);
        QCOMPARE(after.cache.LastDestPath, QStringLiteral("/media/x"));
        QCOMPARE(after.smartRelink.LastCopyName, QStringLiteral("Targeted.sv4"));
        QCOMPARE(after.copy.dateValueDate(), QDate(2024, 5, 6));
        QCOMPARE(JobFile::readStaticSchedule(file), 3);
        // Everything else as it was, passwords and cp1252 texts included.
        QCOMPARE(after.infos.Owner, before.infos.Owner);
        QCOMPARE(after.infos.Description, before.infos.Description);
        QCOMPARE(after.copy.NetworkSrcPwd, before.copy.NetworkSrcPwd);
        QCOMPARE(after.zipOpt.ZPwd, before.zipOpt.ZPwd);
        QCOMPARE(after.reportOpt.MailPasswd, before.reportOpt.MailPasswd);
        QCOMPARE(after.copy.Source, before.copy.Source);
        QCOMPARE(after.copyList.size(), before.copyList.size());
        // CreationDate is among the values that must come through the targeted writes unchanged.
        QCOMPARE(after.infos.CreationDate, before.infos.CreationDate);

        // A writer aimed at a missing file returns false and does not create it.
        QVERIFY(!JobFile::writeLastRun(path(QStringLiteral("none.sv4")), run));
        QVERIFY(!QFile::exists(path(QStringLiteral("none.sv4"))));
    }

    void copyList()
    {
        const QString file = path(QStringLiteral("Versions.sv4"));
        // Only a GUID: the copy-list calls must add and remove entries without touching it.
        QVERIFY(writeBytes(file, "[Infos]\r\nGUID={00000000-0000-0000-0000-000000000001}\r\n"));
        const QString v1 = path(QStringLiteral("v1"));
        const QString v2 = path(QStringLiteral("v2"));
        // Only v1 is created; v2 stays missing, so pruning drops it later.
        QVERIFY(QDir().mkpath(v1));
        const QDateTime t(QDate(2024, 1, 1), QTime(10, 0));
        bool added = false;
        QVERIFY(JobFile::addCopyListEntry(file, t, v1, &added));
        QVERIFY(added);
        // v1 in upper case, one day later, is not added: existing folders are matched regardless
        // of letter case.
        QVERIFY(JobFile::addCopyListEntry(file, t.addDays(1), v1.toUpper(), &added));
        QVERIFY(!added);                                         // the same folder in another case
        // Same timestamp as the first entry, different folder: it is added, and the list read back
        // gives it a time one second later, so no two entries share a time.
        QVERIFY(JobFile::addCopyListEntry(file, t, v2, &added)); // the same second
        QVERIFY(added);
        QList<CopyListEntry> entries = JobFile::readCopyList(file);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).when, t);
        QCOMPARE(entries.at(1).when, t.addSecs(1));
        QCOMPARE(entries.at(1).folder, v2);

        // pruneCopyList drops entries whose folder doesn't exist, writes the result and returns
        // what remains.
        entries = JobFile::pruneCopyList(file); // v2 does not exist
        QCOMPARE(entries.size(), 1);
        QCOMPARE(JobFile::readCopyList(file).size(), 1);
        // Entries are removed by their key, not by folder or time.
        QVERIFY(JobFile::removeCopyListEntry(file, entries.at(0).key));
        QVERIFY(JobFile::readCopyList(file).isEmpty());
        QCOMPARE(JobFile::readGuid(file), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    }

    void resetUserData()
    {
        const QString file = path(QStringLiteral("Reset.sv4"));
        QFile::remove(file);
        QVERIFY(QFile::copy(QStringLiteral(SV_TEST_DATA_DIR "/windows_job.sv4"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // Adds a LastCopyName, so the reset has a SmartRelink section to remove.
        QVERIFY(JobFile::writeLastCopyName(file, QStringLiteral("Old.sv4")));
        // The reset drops LastRun and the Cache and SmartRelink sections, while the GUID and job
        // settings such as Copy/Method stay.
        QVERIFY(resetJobUserData(file));
        IniFile ini(file);
        QCOMPARE(ini.readString("Infos", "GUID"), QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
        QVERIFY(!ini.valueExists("Infos", "LastRun"));
        QVERIFY(!ini.sectionExists("Cache"));
        QVERIFY(!ini.sectionExists("SmartRelink"));
        QCOMPARE(ini.readString("Copy", "Method"), QStringLiteral("1"));
        // The passwords still unscramble with the kept GUID.
        JobFile j;
        // The archive password still reads back because the GUID that scrambled it is kept.
        QVERIFY(j.load(file, Defaults::Editor));
        QCOMPARE(j.zipOpt.ZPwd, QStringLiteral("Zip-Passé1"));
    }

    void reportFileName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Any other extension, or none, becomes ".RP4"; a name already ending in ".RP4" is kept; a
        // dot in a folder name is not taken for an extension.
        QTest::newRow("other extension") << "rapport.txt"
                                         << "rapport.RP4";
        QTest::newRow("none") << "rapport"
                              << "rapport.RP4";
        QTest::newRow("variable") << "%SV_RELPATHNAME%.RP4"
                                  << "%SV_RELPATHNAME%.RP4";
        QTest::newRow("dot in folder") << "/home/u.v/rapport"
                                       << "/home/u.v/rapport.RP4";
    }
    void reportFileName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(JobFile::reportFileName(typed), stored);
    }

    void showModeMapping()
    {
        // Converting each list index 0 to 3 to a show mode and back must give the same index.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(listIndexFromShowMode(showModeFromListIndex(i)), i);
        // The last list entry is the hidden mode and the first is normal.
        QCOMPARE(showModeFromListIndex(3), int(ShowHidden));
        QCOMPARE(showModeFromListIndex(0), int(ShowNormal));
    }

    // --- groups, links, lists ---------------------------------------------------------------

    void groupRoundTrip()
    {
        const QString file = path(QStringLiteral("Groupe.sg4"));
        const QList<GroupEntry> entries{{QStringLiteral("/c/A.sv4"), true},
                                        {QStringLiteral("/c/B.SV4"), false},
                                        {QStringLiteral("/c/C.sg4"), true}};
        // The three flags read back as ShowWin off, OnLaunch on and OnClose off, with Hibernate as
        // the end action.
        QVERIFY(WriteGroupFile(file, entries, false, true, false, GroupHibernate));
        IniFile ini(file);
        // Entries are written as keys of GroupFiles in the given order, each path with its letter
        // case kept.
        QCOMPARE(ini.keys("GroupFiles"), (QStringList{"/c/A.sv4", "/c/B.SV4", "/c/C.sg4"}));
        // An unselected entry is written as "0".
        QCOMPARE(ini.readString("GroupFiles", "/c/B.SV4"), QStringLiteral("0"));

        GroupFile g;
        QVERIFY(g.load(file, Defaults::Engine));
        QCOMPARE(g.entries.size(), 3);
        QVERIFY(!g.entries.at(1).selected);
        QVERIFY(!g.ShowWin);
        QCOMPARE(g.ActionAfter, int(GroupHibernate));
        QVERIFY(g.OnLaunch && !g.OnClose);
        // With ShowWin off, entries run whether or not they are selected, so all 3 are returned.
        QCOMPARE(g.entriesToRun().size(), 3); // no window: every entry runs

        // The engine's confirmation window passes no end action: it is kept.
        QVERIFY(WriteGroupFile(file, g.entries, true, false, false, std::nullopt));
        GroupFile again;
        QVERIFY(again.load(file, Defaults::Editor));
        QCOMPARE(again.ActionAfter, int(GroupHibernate));
        QVERIFY(again.ShowWin);
        // With the window shown, only the two selected entries run.
        QCOMPARE(again.entriesToRun().size(), 2);

        // Fewer entries: nothing of the old list is left.
        QVERIFY(WriteGroupFile(file, {{QStringLiteral("/c/A.sv4"), true}}, false, false, false, 0));
        QVERIFY(again.load(file, Defaults::Editor));
        QCOMPARE(again.entries.size(), 1);
    }

    void groupDefaults()
    {
        const QString file = path(QStringLiteral("Bare.sg4"));
        // A blank value and a text file in the group list, with no other group settings present.
        QVERIFY(writeBytes(file, "[GroupFiles]\r\n/c/x.sv4=\r\n/c/notes.txt=1\r\n"));
        GroupFile e, k;
        QVERIFY(e.load(file, Defaults::Editor));
        QVERIFY(k.load(file, Defaults::Engine));
        // Without the key, the editor defaults ShowWin to on and the engine to off.
        QVERIFY(e.ShowWin);
        QVERIFY(!k.ShowWin);
        // A blank value reads as selected.
        QVERIFY(e.entries.at(0).selected);
        // Only the .sv4 entry runs; the .txt entry is skipped even though its value is "1".
        QCOMPARE(k.entriesToRun().size(), 1); // the text file is passed over
    }

    void links()
    {
        const QString copies = path(QStringLiteral("links"));
        // Creates the folder tree in which links are made, found and deleted.
        QVERIFY(QDir().mkpath(copies + QStringLiteral("/sub")));
        const QString job = copies + QStringLiteral("/Job.sv4");
        QVERIFY(writeBytes(job, "[Infos]\r\nGUID={00000000-0000-0000-0000-000000000002}\r\n"));
        const QString other = copies + QStringLiteral("/Other.sv4");
        QVERIFY(writeBytes(other, "[Infos]\r\n"));

        QString error;
        // A missing target gives an empty link path and fills the error text.
        QVERIFY(CreateLink(path(QStringLiteral("missing.sv4")), copies, &error).isEmpty());
        QVERIFY(!error.isEmpty());

        // The link is placed in the given folder, named after the job's base name with the ".SL4"
        // extension.
        const QString link = CreateLink(job, copies + QStringLiteral("/sub"));
        QCOMPARE(link, copies + QStringLiteral("/sub/Job.SL4"));
        QCOMPARE(ReadLinkTarget(link), job);
        // A link file that doesn't exist reads as an empty target.
        QVERIFY(ReadLinkTarget(copies + QStringLiteral("/nolink.SL4")).isEmpty());

        // RelinkLink points an existing link at a new target; the link is then set back to the job
        // so the deletion below finds it.
        QVERIFY(RelinkLink(link, other));
        QCOMPARE(ReadLinkTarget(link), other);
        QVERIFY(RelinkLink(link, job));

        const QString keep = copies + QStringLiteral("/Keep.sl4");
        // The first argument is the target and the second the link file; this link points at
        // Other, not at Job.
        QVERIFY(WriteLinkTarget(other, keep));
        // The target is given in upper case and still matches, so target comparison ignores case;
        // only links to Job are deleted, and their paths are returned.
        const QStringList deleted = DeleteLinksTo(job.toUpper(), copies);
        QCOMPARE(deleted, QStringList{link});
        QVERIFY(!QFile::exists(link));
        QVERIFY(QFile::exists(keep));
    }

    void collectStaticRuns()
    {
        const QString copies = path(QStringLiteral("static"));
        const QString elsewhere = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(copies + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString group = elsewhere + QStringLiteral("/Soir.SG4");
        // The group gets OnClose on through the last flag, with the window off.
        QVERIFY(WriteGroupFile(group, {{QStringLiteral("/x.sv4"), true}}, false, false, true, 0));
        const QString job = copies + QStringLiteral("/Matin.sv4");
        // A job with both schedules on, directly in the scanned folder; the link to it below means
        // it is reachable twice.
        QVERIFY(writeBytes(job, "[StaticSchdl]\r\nOnLaunch=1\r\nOnClose=1\r\n"));
        // A job with OnLaunch=0, never returned.
        QVERIFY(writeBytes(copies + QStringLiteral("/sub/Rien.sv4"), "[StaticSchdl]\r\nOnLaunch=0\r\n"));
        QVERIFY(!CreateLink(group, copies + QStringLiteral("/sub")).isEmpty());
        QVERIFY(!CreateLink(job, copies + QStringLiteral("/sub")).isEmpty());
        // A link whose target is gone is skipped.
        QVERIFY(writeBytes(copies + QStringLiteral("/Mort.sl4"), "[Link]\r\nFile=/nowhere/Mort.sv4\r\n"));

        // Links resolve to their targets, so the group kept elsewhere is found through its link,
        // and the job appears once although both the file and a link to it are in the tree. The
        // dead link and Rien are left out.
        QCOMPARE(CollectStaticRuns(copies, StaticOnClose), (QStringList{job, group}));
        QCOMPARE(CollectStaticRuns(copies, StaticOnLaunch), QStringList{job});
    }

    void temporaryGroup()
    {
        const QStringList jobs{QStringLiteral("/c/A.sv4"), QStringLiteral("/c/B.sv4")};
        QString error;
        // Writes a group of the given jobs to a new temporary file and returns its path, or an
        // empty string with the error filled.
        const QString file = WriteTempGroup(jobs, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        const QFileInfo info(file);
        QVERIFY(info.fileName().startsWith(QStringLiteral("SV")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".SG4")));
        // The file sits directly in the system temp folder, with both paths normalised before
        // comparison.
        QCOMPARE(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(QDir::tempPath()));
        GroupFile g;
        QVERIFY(g.load(file, Defaults::Engine));
        // The temporary group has no window, so every job in it runs.
        QVERIFY(!g.ShowWin);
        QCOMPARE(g.entriesToRun().size(), 2);
        QCOMPARE(g.entries.at(1).path, jobs.at(1));
        // The file is registered as a temporary file under its cleaned absolute path.
        QVERIFY(sv::platform::registeredTempFiles().contains(QDir::cleanPath(info.absoluteFilePath())));

        // Removing it deletes the file and drops its registration.
        QVERIFY(RemoveTempGroup(file));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!sv::platform::registeredTempFiles().contains(QDir::cleanPath(info.absoluteFilePath())));
    }

    void groupedList()
    {
        const QString file = path(QStringLiteral("GroupList.svp"));
        // Raw bytes with CRLF line ends, two accented characters in a single-byte encoding, a
        // case-only duplicate and a blank line.
        QVERIFY(writeBytes(file, "/c/Un.sv4\r\n/c/D\xE9j\xE0.sv4\r\n/C/UN.SV4\r\n\r\n/c/G.sg4\r\n"));
        QStringList list = LoadGroupList(file);
        // The duplicate differing only in case and the blank line are dropped, and the accented
        // bytes come back as the characters shown, so the file is read in cp1252.
        QCOMPARE(list, (QStringList{"/c/Un.sv4", QStringLiteral("/c/Déjà.sv4"), "/c/G.sg4"}));
        // Adding a path that matches an entry apart from case returns false and leaves the list
        // unchanged.
        QVERIFY(!AddToGroupList(list, QStringLiteral("/c/g.SG4")));
        QVERIFY(AddToGroupList(list, QStringLiteral("/c/Nouveau.sv4")));
        QVERIFY(SaveGroupList(file, list));
        // Saving and reloading gives the same list, including the accented entry.
        QCOMPARE(LoadGroupList(file), list);
        // A missing list file loads as an empty list rather than failing.
        QVERIFY(LoadGroupList(path(QStringLiteral("absent.svp"))).isEmpty());
        QVERIFY(GroupListPath().endsWith(QStringLiteral("/Config/GroupList.svp")));
    }
};

// Runs the suite with a non-GUI application object, since no slot needs widgets.
QTEST_GUILESS_MAIN(TestJobFile)
#include "TestJobFile.moc"
