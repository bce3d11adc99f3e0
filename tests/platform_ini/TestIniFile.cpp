/*
 * Tests IniFile against real files in a temporary folder. Each case writes bytes with the shared
 * writeFile helper, opens them with IniFile, and checks reads, edits, the saved bytes via
 * readFile, and failures. Reading matches sections and keys without regard to case, takes the
 * first of duplicate keys and sections, and accepts CP1252 or UTF-8 with or without BOM. Writing
 * only sets isModified until save(). save() writes nothing when nothing changed, keeps comments
 * and odd lines, and writes CRLF UTF-8. It replaces the file by renaming a new one over it, so a
 * failed save leaves the old file whole.
 */
#include "TestFiles.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace sv::platform;

namespace {

using sv::test::readFile;
using sv::test::writeFile;

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves the whole test object, and file() builds paths inside it, so
    // rows that reuse a name such as read.ini write that file again.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // One file serves most rows: CRLF lines with blanks, quotes, a half quote, a comment line,
        // a duplicate key, a value holding '=' and a second section with the same key.
        const QByteArray base = "[Copy]\r\nSource=/home/a|/home/b\r\nEmpty=\r\n  Spaced  =  x y  \r\n"
                                "Quoted=\"  inside  \"\r\nSingle='a'\r\nHalf=\"a\r\n;Comment=no\r\n"
                                "Dup=first\r\nDup=second\r\nEq=a=b\r\n[Other]\r\nSource=other\r\n";
        QTest::newRow("plain") << base << "Copy"
                               << "Source"
                               << "/home/a|/home/b";
        QTest::newRow("section and key in other case") << base << "COPY"
                                                       << "sOuRcE"
                                                       << "/home/a|/home/b";
        QTest::newRow("empty value is a value") << base << "Copy"
                                                << "Empty"
                                                << "";
        QTest::newRow("blanks around key and value") << base << "Copy"
                                                     << "Spaced"
                                                     << "x y";
        QTest::newRow("double quotes removed") << base << "Copy"
                                               << "Quoted"
                                               << "  inside  ";
        QTest::newRow("single quotes removed") << base << "Copy"
                                               << "Single"
                                               << "a";
        QTest::newRow("lone quote kept") << base << "Copy"
                                         << "Half"
                                         << "\"a";
        // A line starting with ';' is a comment, so even asking for the key ';Comment' gives the
        // default.
        QTest::newRow("comment line is no key") << base << "Copy"
                                                << ";Comment"
                                                << "<def>";
        QTest::newRow("first of two wins") << base << "Copy"
                                           << "Dup"
                                           << "first";
        QTest::newRow("second equals sign in value") << base << "Copy"
                                                     << "Eq"
                                                     << "a=b";
        QTest::newRow("other section") << base << "other"
                                       << "source"
                                       << "other";
        QTest::newRow("absent key") << base << "Copy"
                                    << "Nope"
                                    << "<def>";
        QTest::newRow("absent section") << base << "Nope"
                                        << "Source"
                                        << "<def>";
        QTest::newRow("LF line ends") << QByteArray("[S]\nK=v\n") << "s"
                                      << "k"
                                      << "v";
        QTest::newRow("no final line end") << QByteArray("[S]\r\nK=v") << "S"
                                           << "K"
                                           << "v";
        // This file is not valid UTF-8, so its bytes are read as CP1252 and give the expected É
        // and €.
        QTest::newRow("cp1252 with CRLF") << QByteArray("[Infos]\r\nOwner=\xC9lodie \x80\r\n") << "INFOS"
                                          << "owner" << QStringLiteral("Élodie €");
        QTest::newRow("UTF-8") << QByteArray("[Infos]\r\nOwner=\xC3\x89lodie\r\n") << "Infos"
                               << "Owner" << QStringLiteral("Élodie");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[Infos]\r\nOwner=\xC3\xA9\r\n") << "Infos"
                                        << "Owner" << QStringLiteral("é");
        // A value longer than 2047 characters is cut to its first 2047; exactly 2047 comes back
        // whole.
        QTest::newRow("cut at 2047") << QByteArray("[S]\r\nK=" + QByteArray(3000, 'x') + "\r\n") << "S"
                                     << "K" << QString(2047, QLatin1Char('x'));
        QTest::newRow("2047 kept whole") << QByteArray("[S]\r\nK=" + QByteArray(2047, 'y') + "\r\n") << "S"
                                         << "K" << QString(2047, QLatin1Char('y'));
        // Keys above the first section header belong to no section, not even the empty name.
        QTest::newRow("keys before any section ignored") << QByteArray("K=v\r\n[S]\r\n") << ""
                                                         << "K"
                                                         << "<def>";
    }
    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = file(QStringLiteral("read.ini"));
        writeFile(path, content);
        IniFile ini(path);
        QVERIFY(ini.exists());
        // The '<def>' default marks the rows where the key is absent, so valueExists must be false
        // for exactly those rows; an empty value still exists. A read never marks the file
        // modified.
        QCOMPARE(ini.readString(section, key, QStringLiteral("<def>")), expected);
        QCOMPARE(ini.valueExists(section, key), expected != QLatin1String("<def>"));
        QVERIFY(!ini.isModified());
    }

    void readNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("integer"); // read with default 7
        QTest::addColumn<int>("boolean"); // read with default true: 1 true, 0 false
        QTest::newRow("zero") << "0" << 0 << 0;
        QTest::newRow("one") << "1" << 1 << 1;
        QTest::newRow("other integer is true") << "42" << 42 << 1;
        QTest::newRow("negative") << "-3" << -3 << 1;
        QTest::newRow("plus sign") << "+5" << 5 << 1;
        QTest::newRow("blanks around") << "  12  " << 12 << 1;
        QTest::newRow("quoted") << "\"0\"" << 0 << 0;
        // Only a whole decimal integer is read, with an optional sign and outer blanks or quotes.
        // Trailing text, hex form, a decimal point and values beyond int all give the default 7.
        QTest::newRow("leading digits then text") << "12abc" << 7 << 1;
        QTest::newRow("text") << "yes" << 7 << 1;
        QTest::newRow("empty") << "" << 7 << 1;
        QTest::newRow("hex form") << "0x10" << 7 << 1;
        QTest::newRow("decimal point") << "1.5" << 7 << 1;
        QTest::newRow("overflow") << "99999999999" << 7 << 1;
    }
    void readNumbers()
    {
        QFETCH(QString, value);
        QFETCH(int, integer);
        QFETCH(int, boolean);
        const QString path = file(QStringLiteral("numbers.ini"));
        writeFile(path, "[S]\r\nK=" + value.toUtf8() + "\r\n");
        IniFile ini(path);
        QCOMPARE(ini.readInteger(QStringLiteral("s"), QStringLiteral("k"), 7), integer);
        // readBool goes through the integer: 0 is false, any other integer is true, and a
        // non-integer gives the default.
        QCOMPARE(ini.readBool(QStringLiteral("s"), QStringLiteral("k"), true), boolean == 1);
        // A text that is no integer gives whichever default the caller passes.
        if (integer == 7)
            QCOMPARE(ini.readBool(QStringLiteral("s"), QStringLiteral("k"), false), false);
    }

    void absentFileGivesDefaults()
    {
        // A missing file is not an error: every read returns the caller's default.
        IniFile ini(file(QStringLiteral("none.ini")));
        QVERIFY(!ini.exists());
        QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("K"), -1), -1);
        QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("K"), true), true);
        QVERIFY(ini.sections().isEmpty());
        QVERIFY(ini.save()); // nothing changed: nothing written
        QVERIFY(!QFile::exists(ini.path()));
    }

    void updateInPlace()
    {
        const QString path = file(QStringLiteral("update.ini"));
        // The starting file mixes CRLF and LF lines, comments, a blank line and a line with no
        // '=', to show that all of them are kept.
        const QByteArray before = "; made by hand\r\n"
                                  "[Infos]\r\n"
                                  "GUID={AB}\r\n"
                                  "Owner=Jean\r\n"
                                  "; end of Infos\r\n"
                                  "\r\n"
                                  "[Copy]\n"
                                  "Source=/a\n"
                                  "  odd line without equals\n"
                                  "Method=1\n"
                                  "\n";
        writeFile(path, before);
        IniFile ini(path);
        // Section and key match without regard to case; the stored line keeps its spelling 'Owner'
        // and only its value changes.
        ini.writeString(QStringLiteral("INFOS"), QStringLiteral("owner"), QStringLiteral("Marie"));
        // A new key goes after the section's last key line, before the trailing comment and blank
        // line, as the expected text shows.
        ini.writeString(QStringLiteral("Infos"), QStringLiteral("Description"), QStringLiteral("d"));
        ini.writeInteger(QStringLiteral("copy"), QStringLiteral("Compare"), 2);
        // A section not in the file is appended at the end, after the blank line, and booleans are
        // written as 1 and 0.
        ini.writeBool(QStringLiteral("ZipOpt"), QStringLiteral("Use"), true);
        ini.writeBool(QStringLiteral("ZipOpt"), QStringLiteral("Crypt"), false);
        QVERIFY(ini.isModified());
        QString error;
        QVERIFY2(ini.save(&error), qPrintable(error));
        QVERIFY(error.isEmpty());
        // Every line is written back with CRLF, including the LF lines of [Copy].
        const QByteArray expected = "; made by hand\r\n"
                                    "[Infos]\r\n"
                                    "GUID={AB}\r\n"
                                    "Owner=Marie\r\n"
                                    "Description=d\r\n"
                                    "; end of Infos\r\n"
                                    "\r\n"
                                    "[Copy]\r\n"
                                    "Source=/a\r\n"
                                    "  odd line without equals\r\n"
                                    "Method=1\r\n"
                                    "Compare=2\r\n"
                                    "\r\n"
                                    "[ZipOpt]\r\n"
                                    "Use=1\r\n"
                                    "Crypt=0\r\n";
        QCOMPARE(readFile(path), expected);
        // Reopening the saved file lists sections and keys in file order with their stored
        // spelling, whatever case the query used.
        QCOMPARE(IniFile(path).sections(),
                 QStringList({QStringLiteral("Infos"), QStringLiteral("Copy"), QStringLiteral("ZipOpt")}));
        QCOMPARE(
            IniFile(path).keys(QStringLiteral("infos")),
            QStringList({QStringLiteral("GUID"), QStringLiteral("Owner"), QStringLiteral("Description")}));
    }

    void unchangedWriteDoesNotModify()
    {
        const QString path = file(QStringLiteral("same.ini"));
        writeFile(path, "[S]\nK=v\n");
        IniFile ini(path);
        // Writing the value already stored, even under another case of the section name, counts as
        // no change.
        ini.writeString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("v"));
        QVERIFY(!ini.isModified());
        QVERIFY(ini.save());
        QCOMPARE(readFile(path), QByteArray("[S]\nK=v\n")); // LF kept: never rewritten
    }

    void deleteAndErase()
    {
        const QString path = file(QStringLiteral("delete.ini"));
        // The file holds key X twice in [A], and a second section [a] that differs only by case.
        writeFile(path, "[A]\r\nX=1\r\nY=2\r\nX=3\r\n\r\n[B]\r\nZ=1\r\n[a]\r\nW=9\r\n");
        IniFile ini(path);
        // deleteKey removes both X lines of the first [A], not just the first one.
        ini.deleteKey(QStringLiteral("a"), QStringLiteral("x"));
        QVERIFY(!ini.valueExists(QStringLiteral("A"), QStringLiteral("X")));
        // A new key goes after the last remaining key of the section.
        ini.writeString(QStringLiteral("A"), QStringLiteral("New"), QStringLiteral("n"));
        // eraseSection removes the [B] header and its key lines, while the blank line above [B]
        // stays with [A].
        ini.eraseSection(QStringLiteral("b"));
        QVERIFY(!ini.sectionExists(QStringLiteral("B")));
        QVERIFY(ini.save());
        QCOMPARE(readFile(path), QByteArray("[A]\r\nY=2\r\nNew=n\r\n\r\n[a]\r\nW=9\r\n"));
        // A second section of the same name is kept but not read, as before.
        QVERIFY(!IniFile(path).valueExists(QStringLiteral("A"), QStringLiteral("W")));
    }

    void roundTripValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("outer blanks") << "  two  "
                                      << "  two  ";
        // Outer quotes and blanks must survive a round trip although reading strips them, so the
        // stored form has to protect them from that stripping.
        QTest::newRow("outer double quotes") << "\"q\""
                                             << "\"q\"";
        QTest::newRow("outer single quotes") << "'q'"
                                             << "'q'";
        QTest::newRow("one quote") << "\""
                                   << "\"";
        QTest::newRow("inner quotes") << "say \"hi\" now"
                                      << "say \"hi\" now";
        QTest::newRow("equals and brackets") << "[x]=y;z"
                                             << "[x]=y;z";
        QTest::newRow("accents and symbols")
            << QStringLiteral("été € 日本 😀") << QStringLiteral("été € 日本 😀");
        // Line breaks in a written value become blanks, two for CRLF, so a value can never start a
        // new line such as a section header or key.
        QTest::newRow("line breaks become blanks") << "a\r\nb\n[Evil]\nK=1"
                                                   << "a  b [Evil] K=1";
        QTest::newRow("path") << "C:\\Program Files\\x|/home/u"
                              << "C:\\Program Files\\x|/home/u";
    }
    void roundTripValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString path = file(QStringLiteral("roundtrip.ini"));
        // Removing the file first makes each row start from an absent file.
        QFile::remove(path);
        {
            IniFile ini(path);
            ini.writeString(QStringLiteral("S"), QStringLiteral("K"), value);
            // A second key after K checks that the written value did not spill into the following
            // lines.
            ini.writeString(QStringLiteral("S"), QStringLiteral("After"), QStringLiteral("a"));
            QVERIFY(ini.save());
        }
        IniFile ini(path);
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("K")), expected);
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("After")), QStringLiteral("a"));
        // Only one section may exist; the [Evil] row would add one if a line break reached the
        // file.
        QCOMPARE(ini.sections(), QStringList{QStringLiteral("S")});
    }

    void cp1252FileIsRewrittenAsUtf8()
    {
        const QString path = file(QStringLiteral("old.ini"));
        // The file is CP1252 and not valid UTF-8. After any change the whole file is saved as
        // UTF-8, so the untouched é is re-encoded too.
        writeFile(path, "[Infos]\r\nOwner=Andr\xE9\r\n");
        IniFile ini(path);
        ini.writeString(QStringLiteral("Infos"), QStringLiteral("Description"), QStringLiteral("Œuvre"));
        QVERIFY(ini.save());
        QCOMPARE(readFile(path), QByteArray("[Infos]\r\nOwner=Andr\xC3\xA9\r\nDescription=\xC5\x92uvre\r\n"));
    }

    void createsParentFolder()
    {
        // save() must create the missing parent folders deep/er for a new file.
        const QString path = file(QStringLiteral("deep/er/new.ini"));
        IniFile ini(path);
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
        QVERIFY(ini.save());
        QVERIFY(ini.exists());
        QCOMPARE(readFile(path), QByteArray("[S]\r\nK=v\r\n"));
    }

    void saveReplacesTheFileWhole()
    {
        // The new text goes to a new file renamed over the old one: a second name of the old file
        // (a reader holding it, a hard link) keeps the complete old text.
        const QString path = file(QStringLiteral("atomic.ini"));
        const QString link = file(QStringLiteral("atomic-link.ini"));
        writeFile(path, "[S]\r\nK=old\r\n");
        QFile::remove(link);
        // link() must return 0. Reading the link after saving is what shows the old file's content
        // was left untouched.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        IniFile ini(path);
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("new"));
        QVERIFY(ini.save());
        QCOMPARE(readFile(path), QByteArray("[S]\r\nK=new\r\n"));
        QCOMPARE(readFile(link), QByteArray("[S]\r\nK=old\r\n"));
    }

    void failedSaveLeavesTargetUntouched()
    {
        const QString path = file(QStringLiteral("full.ini"));
        // The old file is about 4 KB and the new text about 8 KB, both beyond the 1024-byte limit
        // set below, so writing the new text fails.
        const QByteArray before = "[S]\r\nK=" + QByteArray(4000, 'o') + "\r\n";
        writeFile(path, before);
        IniFile ini(path);
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QString(8000, QLatin1Char('n')));
        // A file size limit makes the write fail half-way, as a full disc would (also as root).
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ is ignored so that passing the limit makes the write return an error instead of
        // ending the process. The old limit and handler are restored right after save(), before
        // the checks on its result.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool ok = ini.save(&error);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!ok);
        // The error names the file, the changes stay pending, the old bytes stay intact, and no
        // leftover file matching full.ini* remains in the folder.
        QVERIFY(error.contains(QStringLiteral("full.ini")));
        QVERIFY(ini.isModified());
        QCOMPARE(readFile(path), before);
        const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("full.ini*")}, QDir::Files);
        QCOMPARE(left, QStringList{QStringLiteral("full.ini")});
    }

    void readOnlyFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ro.ini"));
        writeFile(path, "[S]\r\nK=old\r\n");
        // The folder loses its write permission so no new file can be made beside ro.ini. If a
        // probe file still opens, for example as root, the permission is restored and the test
        // skips.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile probe(dir.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("the folder stays writable for this user");
        }
        IniFile ini(path);
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("new"));
        QString error;
        QVERIFY(!ini.save(&error));
        QVERIFY(!error.isEmpty());
        // Write permission is given back before the comparison so the temporary folder can still
        // be removed afterwards.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(readFile(path), QByteArray("[S]\r\nK=old\r\n"));
    }

    void manyKeysStayInOrder()
    {
        // A section that grows at every run, followed by another section.
        const QString path = file(QStringLiteral("many.ini"));
        QFile::remove(path);
        {
            // k0 and [Other] are written first, so the 4999 later CopyList keys must be inserted
            // before [Other], not appended at the end.
            IniFile ini(path);
            ini.writeString(QStringLiteral("CopyList"), QStringLiteral("k0"), QStringLiteral("v0"));
            ini.writeString(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("y"));
            for (int i = 1; i < 5000; ++i)
                ini.writeString(QStringLiteral("CopyList"), QStringLiteral("k%1").arg(i),
                                QStringLiteral("v%1").arg(i));
            // Deleting the even keys k0 to k4998, named in another case, leaves the 2500 odd keys;
            // with 'last' that makes 2501, starting at k1.
            for (int i = 0; i < 5000; i += 2)
                ini.deleteKey(QStringLiteral("copylist"), QStringLiteral("K%1").arg(i));
            ini.writeString(QStringLiteral("CopyList"), QStringLiteral("last"), QStringLiteral("z"));
            QVERIFY(ini.save());
        }
        IniFile ini(path);
        const QStringList keys = ini.keys(QStringLiteral("CopyList"));
        QCOMPARE(keys.size(), 2501);
        QCOMPARE(keys.front(), QStringLiteral("k1"));
        QCOMPARE(keys.back(), QStringLiteral("last"));
        QCOMPARE(ini.readString(QStringLiteral("COPYLIST"), QStringLiteral("K4999")),
                 QStringLiteral("v4999"));
        QCOMPARE(ini.readString(QStringLiteral("Other"), QStringLiteral("x")), QStringLiteral("y"));
        QCOMPARE(ini.sections(), QStringList({QStringLiteral("CopyList"), QStringLiteral("Other")}));
    }

    void reloadForgetsChanges()
    {
        const QString path = file(QStringLiteral("reload.ini"));
        writeFile(path, "[S]\r\nK=v\r\n");
        IniFile ini(path);
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("changed"));
        // reload() reads the file again, dropping the pending change and the modified flag.
        ini.reload();
        QVERIFY(!ini.isModified());
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("v"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
