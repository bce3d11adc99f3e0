/*
 * Runs the built svreg command-line program as a separate process and checks its exit codes, its
 * standard output, its error text and the hive it leaves behind. svreg() points the program at
 * this test's hive through SV_REGISTRY_PATH and feeds it standard input. Before each test, init
 * picks a fresh hive file for that test function and data row. Some tests then open the same hive
 * with Registry to check what was stored. The expected messages and prompt answers are in French.
 */
#include "platform/Registry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::platform;

namespace {

// Outcome of one program run. code stays -1 when the program did not start or did not finish
// within 30 seconds, and is -2 when it crashed; out and err are decoded as UTF-8.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// Runs the built svreg program against a hive of its own.
class TestSvreg : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_hive;

    Run svreg(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SV_REGISTRY_PATH"), m_hive);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SV_BIN_DIR "/svreg"), args);
        Run r;
        if (!p.waitForStarted())
            return r;
        // Input is written and the write channel closed before waiting, so a prompt reading
        // standard input gets the given answer, or end of input when none is given.
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    // Called before each test function and data row. The hive is named after both, with spaces in
    // the tag turned into underscores, so no run starts with values left by an earlier one.
    void init()
    {
        m_hive = m_dir.filePath(
            QStringLiteral("%1-%2.sqlite")
                .arg(QLatin1String(QTest::currentTestFunction()),
                     QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    }

    // Each row gives the add switches for one type and the single value line that query should
    // print. The line has a four-space indent and separators. Dwords and qwords appear as
    // lower-case 0x hex, so 42 becomes 0x2a, binary as upper-case hex digits, and multi items
    // joined by a literal \0. The default value is named "(par défaut)".
    void addAndQueryEachType_data()
    {
        QTest::addColumn<QStringList>("addArgs");
        QTest::addColumn<QString>("line");
        QTest::newRow("default type") << QStringList{"/v", "Name", "/d", "Bonjour à tous"}
                                      << QStringLiteral("    Name    REG_SZ    Bonjour à tous");
        QTest::newRow("default value")
            << QStringList{"/ve", "/d", "x"} << QStringLiteral("    (par défaut)    REG_SZ    x");
        QTest::newRow("expandable") << QStringList{"/v", "E", "/t", "REG_EXPAND_SZ", "/d", "%HOME%/b"}
                                    << QStringLiteral("    E    REG_EXPAND_SZ    %HOME%/b");
        QTest::newRow("dword decimal") << QStringList{"/v", "D", "/t", "REG_DWORD", "/d", "42"}
                                       << QStringLiteral("    D    REG_DWORD    0x2a");
        // Switches may start with a dash, and type names match in any case.
        QTest::newRow("dword hex, dash switches")
            << QStringList{"-v", "D", "-t", "reg_dword", "-d", "0xFFFFFFFF"}
            << QStringLiteral("    D    REG_DWORD    0xffffffff");
        QTest::newRow("binary") << QStringList{"/v", "B", "/t", "REG_BINARY", "/d", "00ff10"}
                                << QStringLiteral("    B    REG_BINARY    00FF10");
        QTest::newRow("multi") << QStringList{"/v", "M", "/t", "REG_MULTI_SZ", "/d", "a\\0b c\\0d"}
                               << QStringLiteral("    M    REG_MULTI_SZ    a\\0b c\\0d");
        // 0x100000000 is 2^32, too big for a dword, so this row checks the full 64-bit width.
        QTest::newRow("qword") << QStringList{"/v", "Q", "/t", "REG_QWORD", "/d", "0x100000000"}
                               << QStringLiteral("    Q    REG_QWORD    0x100000000");
    }
    void addAndQueryEachType()
    {
        QFETCH(QStringList, addArgs);
        QFETCH(QString, line);
        // /f skips any confirmation prompt.
        const Run add = svreg(QStringList{"add", "HKCU\\Software\\Test"} + addArgs + QStringList{"/f"});
        QVERIFY2(add.code == 0, qPrintable(add.err));
        const Run q = svreg({"query", "hkey_current_user\\software\\test"});
        QCOMPARE(q.code, 0);
        // The output starts with an empty line, then the key with its long root name and stored
        // spelling, then one line per value.
        QCOMPARE(q.out, QStringLiteral("\nHKEY_CURRENT_USER\\Software\\Test\n") + line + QLatin1Char('\n'));
    }

    void storedTypesMatch()
    {
        // In a\\0\\0b, two adjacent separators leave an empty middle item. 4294967295 is the
        // largest dword and must be accepted in decimal.
        QCOMPARE(svreg({"add", "HKCU\\K", "/v", "M", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b", "/f"}).code, 0);
        QCOMPARE(svreg({"add", "HKCU\\K", "/v", "D", "/t", "REG_DWORD", "/d", "4294967295", "/f"}).code, 0);
        Registry reg(m_hive);
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, "K", "M")->list, QStringList({"a", "", "b"}));
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, "K", "D")->dword, 0xFFFFFFFFu);
    }

    // A query without /v lists the values, then a blank line, then the full path of each subkey in
    // alphabetical order. An add without /v creates an empty key.
    void queryKeyListsSubkeys()
    {
        QCOMPARE(svreg({"add", "HKLM\\Soft\\Sub", "/v", "x", "/d", "1", "/f"}).code, 0);
        QCOMPARE(svreg({"add", "HKLM\\Soft", "/v", "y", "/d", "2", "/f"}).code, 0);
        QCOMPARE(svreg({"add", "HKLM\\Soft\\Empty"}).code, 0);
        QCOMPARE(svreg({"query", "HKLM\\Soft"}).out, QStringLiteral("\nHKEY_LOCAL_MACHINE\\Soft\n"
                                                                    "    y    REG_SZ    2\n"
                                                                    "\n"
                                                                    "HKEY_LOCAL_MACHINE\\Soft\\Empty\n"
                                                                    "HKEY_LOCAL_MACHINE\\Soft\\Sub\n"));
        // /v X finds the value named x, and the output shows the stored spelling.
        const Run one = svreg({"query", "HKLM\\Soft\\Sub", "/v", "X"});
        QCOMPARE(one.code, 0);
        QCOMPARE(one.out, QStringLiteral("\nHKEY_LOCAL_MACHINE\\Soft\\Sub\n    x    REG_SZ    1\n"));
    }

    // Each row is a command that must fail with exit code 1 and mention the given text on standard
    // error.
    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message"); // part of the error text
        QTest::newRow("missing key") << QStringList{"query", "HKCU\\Nope"} << QStringLiteral("n'existe pas");
        QTest::newRow("missing value")
            << QStringList{"query", "HKCU\\Here", "/v", "nope"} << QStringLiteral("nope");
        QTest::newRow("missing default value")
            << QStringList{"query", "HKCU\\Here", "/ve"} << QStringLiteral("(par défaut)");
        QTest::newRow("delete missing value")
            << QStringList{"delete", "HKCU\\Here", "/v", "nope", "/f"} << QStringLiteral("nope");
        QTest::newRow("delete missing key")
            << QStringList{"delete", "HKCU\\Nope", "/f"} << QStringLiteral("n'existe pas");
        QTest::newRow("unknown root") << QStringList{"query", "HKXX\\Here"} << QStringLiteral("HKXX");
        QTest::newRow("bad dword") << QStringList{"add",       "HKCU\\Here", "/v",  "d", "/t",
                                                  "REG_DWORD", "/d",         "12x", "/f"}
                                   << QStringLiteral("12x");
        // 4294967296 is one past the largest dword.
        QTest::newRow("dword too big")
            << QStringList{"add", "HKCU\\Here", "/v", "d", "/t", "REG_DWORD", "/d", "4294967296", "/f"}
            << QStringLiteral("4294967296");
        QTest::newRow("bad binary") << QStringList{"add",        "HKCU\\Here", "/v", "b", "/t",
                                                   "REG_BINARY", "/d",         "0g", "/f"}
                                    << QStringLiteral("0g");
        QTest::newRow("unknown type")
            << QStringList{"add", "HKCU\\Here", "/v", "b", "/t", "REG_FOO", "/d", "1", "/f"}
            << QStringLiteral("REG_FOO");
        QTest::newRow("unknown command") << QStringList{"copy", "HKCU\\Here"} << QStringLiteral("copy");
        QTest::newRow("switch without value")
            << QStringList{"query", "HKCU\\Here", "/v"} << QStringLiteral("/v");
        // Even with /y, a failed export must not create the target file; failures checks this
        // after every row.
        QTest::newRow("export missing key")
            << QStringList{"export", "HKCU\\Nope", "/tmp/never-written.reg", "/y"}
            << QStringLiteral("n'existe pas");
        QTest::newRow("import missing file")
            << QStringList{"import", "/nonexistent/x.reg"} << QStringLiteral("x.reg");
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Each row first stores one value under HKCU\\Here, the key that most rows refer to. After
        // the failing command, that key must still hold exactly this one value.
        QCOMPARE(svreg({"add", "HKCU\\Here", "/v", "keep", "/d", "1", "/f"}).code, 0);
        const Run r = svreg(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/never-written.reg")));
        // Nothing was changed.
        Registry reg(m_hive);
        QCOMPARE(reg.values(RegRoot::CurrentUser, "Here").size(), 1);
    }

    // Without /f, replacing an existing value asks first. "non" or end of input refuses with code
    // 1 and leaves the old data, while "oui" accepts.
    void overwriteAsksWithoutForce()
    {
        QCOMPARE(svreg({"add", "HKCU\\K", "/v", "v", "/d", "old"}).code, 0);
        Run r = svreg({"add", "HKCU\\K", "/v", "v", "/d", "new"}, "non\n");
        QCOMPARE(r.code, 1);
        QCOMPARE(Registry(m_hive).readValue(RegRoot::CurrentUser, "K", "v")->text, QStringLiteral("old"));
        r = svreg({"add", "HKCU\\K", "/v", "v", "/d", "new"}); // no answer at all
        QCOMPARE(r.code, 1);
        r = svreg({"add", "HKCU\\K", "/v", "v", "/d", "new"}, "oui\n");
        QCOMPARE(r.code, 0);
        QCOMPARE(Registry(m_hive).readValue(RegRoot::CurrentUser, "K", "v")->text, QStringLiteral("new"));
    }

    // Deletes one value by name in any case, and the default value using dash switches. Deleting
    // the key without /f prompts, and an "n" answer keeps the whole branch.
    void deleteValueAndKey()
    {
        QCOMPARE(svreg({"add", "HKCU\\K\\S", "/v", "a", "/d", "1", "/f"}).code, 0);
        QCOMPARE(svreg({"add", "HKCU\\K", "/v", "b", "/d", "2", "/f"}).code, 0);
        QCOMPARE(svreg({"add", "HKCU\\K", "/ve", "/d", "3", "/f"}).code, 0);
        QCOMPARE(svreg({"delete", "HKCU\\K", "/v", "B", "/f"}).code, 0);
        QCOMPARE(svreg({"delete", "HKCU\\K", "-ve", "-f"}).code, 0);
        // reg is opened before the later svreg runs, and its reads still see the changes those
        // runs make.
        Registry reg(m_hive);
        QVERIFY(reg.values(RegRoot::CurrentUser, "K").isEmpty());
        QCOMPARE(svreg({"delete", "HKCU\\K"}, "n\n").code, 1);
        QVERIFY(reg.keyExists(RegRoot::CurrentUser, "K\\S"));
        QCOMPARE(svreg({"delete", "HKEY_CURRENT_USER\\k", "/f"}).code, 0);
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, "K"));
    }

    void exportThenImport()
    {
        // The argument is a\"b. In the exported file, both the backslash and the quote are
        // escaped.
        QCOMPARE(svreg({"add", "HKCU\\Software\\X", "/v", "s", "/d", "a\\\"b", "/f"}).code, 0);
        QCOMPARE(svreg({"add", "HKCU\\Software\\X\\Y", "/v", "n", "/t", "REG_DWORD", "/d", "5", "/f"}).code,
                 0);
        const QString file = m_dir.filePath(QStringLiteral("x.reg"));
        Run r = svreg({"export", "HKCU\\Software\\X", file});
        QCOMPARE(r.code, 0);
        const QByteArray expected =
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"s\"=\"a\\\\\\\"b\"\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\X\\Y]\r\n\"n\"=dword:00000005\r\n";
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
        f.close();
        // An existing file is replaced only when confirmed.
        QCOMPARE(svreg({"export", "HKCU\\Software", file}, "n\n").code, 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
        f.close();
        // The key is removed first, so the values read afterwards can only come from the import.
        QCOMPARE(svreg({"delete", "HKCU\\Software\\X", "/f"}).code, 0);
        r = svreg({"import", file});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        Registry reg(m_hive);
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, "Software\\X", "s")->text, QStringLiteral("a\\\"b"));
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, "Software\\X\\Y", "n")->dword, 5u);
    }
};

QObject *createTestSvreg()
{
    // Returns a new heap object, which the caller owns.
    return new TestSvreg;
}

#include "TestSvreg.moc"
