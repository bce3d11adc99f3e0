/*
 * Tests the Registry class directly against hive files. It covers root-name parsing and path
 * splitting, where the default hive lives, and typed values that must read back identically. It
 * also covers keys and value names that match in any case but keep their first spelling, branch
 * deletion, and errors for missing or corrupt hives. Each test takes a new hive path from newHive,
 * inside a subfolder that does not exist yet. The last test runs two helper processes and this one
 * against the same hive at once, then checks that every write landed.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::platform;

Q_DECLARE_METATYPE(RegValue)
Q_DECLARE_METATYPE(RegRoot)

class TestRegistry : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counter for newHive. Each path gets its own subfolder hiveN, which does not exist until the
    // hive is first written.
    int m_n = 0;
    // A fresh hive for each test.
    QString newHive() { return m_dir.filePath(QStringLiteral("hive%1/registry.sqlite").arg(++m_n)); }

private slots:
    // Each row maps a spelling to the RegRoot it should parse to, or to -1 when it should be
    // rejected. Long and short forms pass in any case and with surrounding blanks. Prefixes such
    // as HKC fail, and so do roots outside the five listed.
    void rootNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("root"); // -1: unknown
        QTest::newRow("HKEY_CURRENT_USER") << "HKEY_CURRENT_USER" << int(RegRoot::CurrentUser);
        QTest::newRow("HKCU") << "HKCU" << int(RegRoot::CurrentUser);
        QTest::newRow("hkcu lower case") << "hkcu" << int(RegRoot::CurrentUser);
        QTest::newRow("HKEY_LOCAL_MACHINE") << "HKEY_LOCAL_MACHINE" << int(RegRoot::LocalMachine);
        QTest::newRow("HKLM") << "HKLM" << int(RegRoot::LocalMachine);
        QTest::newRow("HKEY_CLASSES_ROOT") << "HKEY_CLASSES_ROOT" << int(RegRoot::ClassesRoot);
        QTest::newRow("HKCR") << "HKCR" << int(RegRoot::ClassesRoot);
        QTest::newRow("HKEY_USERS") << "HKEY_USERS" << int(RegRoot::Users);
        QTest::newRow("HKU") << "HKU" << int(RegRoot::Users);
        QTest::newRow("HKEY_CURRENT_CONFIG") << "HKEY_CURRENT_CONFIG" << int(RegRoot::CurrentConfig);
        QTest::newRow("HKCC with blanks") << " HKCC " << int(RegRoot::CurrentConfig);
        QTest::newRow("performance data unknown") << "HKEY_PERFORMANCE_DATA" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("HKC") << "HKC" << -1;
    }
    void rootNames()
    {
        QFETCH(QString, name);
        QFETCH(int, root);
        const std::optional<RegRoot> r = regRootFromName(name);
        QCOMPARE(r.has_value(), root >= 0);
        if (r) {
            QCOMPARE(int(*r), root);
            // Parsing the canonical name gives the same root back, and that name is the long HKEY_
            // form.
            QCOMPARE(regRootFromName(regRootName(*r)), r);
            QVERIFY(regRootName(*r).startsWith(QLatin1String("HKEY_")));
        }
    }

    // Splits "ROOT\\key" into a root and a key. Repeated and trailing backslashes collapse, a root
    // alone gives an empty key, and a path without a known root fails.
    void splitPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("key");
        QTest::newRow("full") << "HKEY_CURRENT_USER\\Software\\X" << true << int(RegRoot::CurrentUser)
                              << "Software\\X";
        QTest::newRow("short") << "HKLM\\Software" << true << int(RegRoot::LocalMachine) << "Software";
        QTest::newRow("root alone") << "HKU" << true << int(RegRoot::Users) << "";
        QTest::newRow("root and backslash") << "HKCR\\" << true << int(RegRoot::ClassesRoot) << "";
        QTest::newRow("extra backslashes")
            << "hkcu\\\\Software\\\\X\\" << true << int(RegRoot::CurrentUser) << "Software\\X";
        QTest::newRow("no root") << "Software\\X" << false << 0 << "";
        QTest::newRow("empty") << "" << false << 0 << "";
    }
    void splitPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(int, root);
        QFETCH(QString, key);
        // The key starts as "unchanged", which no row expects, so a success that leaves it unset
        // fails the test. The outputs are not checked when the call fails.
        RegRoot r = RegRoot::ClassesRoot;
        QString k = QStringLiteral("unchanged");
        QCOMPARE(splitRegPath(path, &r, &k), ok);
        if (ok) {
            QCOMPARE(int(r), root);
            QCOMPARE(k, key);
        }
    }

    // SV_REGISTRY_PATH overrides the default hive path. Without it, the hive sits under
    // XDG_CONFIG_HOME, or under ~/.config when that is unset. A default-constructed Registry uses
    // the same path.
    void hivePath()
    {
        // The variable is saved here and restored at the end, so that later tests in this process
        // see it as before.
        const QByteArray saved = qgetenv("SV_REGISTRY_PATH");
        qunsetenv("SV_REGISTRY_PATH");
        QCOMPARE(Registry::defaultHivePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")) +
                     QStringLiteral("/sarvio/registry.sqlite"));
        qputenv("SV_REGISTRY_PATH", "/somewhere/else.sqlite");
        QCOMPARE(Registry::defaultHivePath(), QStringLiteral("/somewhere/else.sqlite"));
        QCOMPARE(Registry().hivePath(), QStringLiteral("/somewhere/else.sqlite"));
        if (saved.isNull())
            qunsetenv("SV_REGISTRY_PATH");
        else
            qputenv("SV_REGISTRY_PATH", saved);
    }

    // One row per value form, including the empty forms and the raw types 11 and 0, which carry
    // arbitrary bytes.
    void typedValues_data()
    {
        QTest::addColumn<RegValue>("value");
        QTest::newRow("string") << RegValue::string(QStringLiteral("S"),
                                                    QStringLiteral("été \"q\" \\ € 日本"));
        QTest::newRow("empty string") << RegValue::string(QStringLiteral("S"), QString());
        QTest::newRow("default value") << RegValue::string(QString(), QStringLiteral("d"));
        QTest::newRow("expandable") << RegValue::string(QStringLiteral("E"), QStringLiteral("%HOME%/x"),
                                                        RegType::ExpandSz);
        QTest::newRow("dword") << RegValue::number(QStringLiteral("D"), 0xFFFFFFFFu);
        QTest::newRow("dword zero") << RegValue::number(QStringLiteral("D"), 0);
        // The explicit length 4 keeps the leading and trailing zero bytes.
        QTest::newRow("binary") << RegValue::binary(QStringLiteral("B"), QByteArray("\0\x01\xFF\0", 4));
        QTest::newRow("empty binary") << RegValue::binary(QStringLiteral("B"), QByteArray());
        QTest::newRow("multi") << RegValue::multi(QStringLiteral("M"),
                                                  {QStringLiteral("a"), QStringLiteral("b c")});
        QTest::newRow("multi with empty item")
            << RegValue::multi(QStringLiteral("M"), {QStringLiteral("a"), QString(), QStringLiteral("b")});
        QTest::newRow("empty multi") << RegValue::multi(QStringLiteral("M"), {});
        QTest::newRow("qword as raw")
            << RegValue::raw(QStringLiteral("Q"), 11, QByteArray("\1\2\3\4\5\6\7\x08"));
        QTest::newRow("none as raw") << RegValue::raw(QStringLiteral("N"), 0, QByteArray("xy"));
    }
    // Writes one value, then reads it back through differently cased key and value names, both on
    // its own and through the full listing of the key.
    void typedValues()
    {
        QFETCH(RegValue, value);
        Registry reg(newHive());
        QVERIFY2(reg.writeValue(RegRoot::CurrentUser, QStringLiteral("Software\\T"), value),
                 qPrintable(reg.errorString()));
        const std::optional<RegValue> back =
            reg.readValue(RegRoot::CurrentUser, QStringLiteral("software\\t"), value.name.toUpper());
        QVERIFY(back.has_value());
        QCOMPARE(back->numericType(), value.numericType());
        QCOMPARE(back->name, value.name);
        QVERIFY(*back == value);
        const QList<RegValue> all = reg.values(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\T"));
        QCOMPARE(all.size(), 1);
        QVERIFY(all.front() == value);
        // Kept under its own root only.
        QVERIFY(!reg.valueExists(RegRoot::LocalMachine, QStringLiteral("Software\\T"), value.name));
    }

    // Keys and value names match in any case, but the first spelling stored is the one kept and
    // reported.
    void keysIgnoreCaseAndKeepSpelling()
    {
        Registry reg(newHive());
        QVERIFY(reg.createKey(RegRoot::CurrentUser, QStringLiteral("Software\\Oskane\\Sarvio")));
        // The first three parts already exist under another casing and keep their stored spelling;
        // only 4.0 and Config are new.
        QVERIFY(reg.createKey(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\oskane\\Sarvio\\4.0\\Config")));
        QVERIFY(reg.keyExists(RegRoot::CurrentUser, QStringLiteral("software\\OSKANE")));
        QVERIFY(
            reg.keyExists(RegRoot::CurrentUser, QStringLiteral("\\Software\\Oskane\\sarvio\\4.0\\config\\")));
        // A prefix of a key's name is not itself a key.
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Osk")));
        QCOMPARE(reg.subKeys(RegRoot::CurrentUser, QString()), QStringList{QStringLiteral("Software")});
        QCOMPARE(reg.subKeys(RegRoot::CurrentUser, QStringLiteral("software\\oskane\\sarvio")),
                 QStringList{QStringLiteral("4.0")});
        // keyPath maps each existing part to its stored spelling and keeps the given spelling for
        // New, the part that does not exist.
        QCOMPARE(
            reg.keyPath(RegRoot::CurrentUser, QStringLiteral("software\\oskane\\SARVIO\\4.0\\config\\New")),
            QStringLiteral("Software\\Oskane\\Sarvio\\4.0\\Config\\New"));

        const QString key = QStringLiteral("Software\\Oskane\\Sarvio\\4.0\\Config");
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, key, RegValue::number(QStringLiteral("ShowIcons"), 1)));
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, key, RegValue::string(QStringLiteral("Alpha"), "a")));
        // Rewriting under another spelling and type keeps the name's spelling and its place.
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, key.toLower(),
                               RegValue::string(QStringLiteral("SHOWICONS"), QStringLiteral("x"))));
        const QList<RegValue> values = reg.values(RegRoot::CurrentUser, key);
        QCOMPARE(values.size(), 2);
        // ShowIcons keeps its first spelling and its place ahead of Alpha, although its type and
        // data changed.
        QCOMPARE(values[0].name, QStringLiteral("ShowIcons"));
        QCOMPARE(values[0].type, RegType::Sz);
        QCOMPARE(values[0].text, QStringLiteral("x"));
        QCOMPARE(values[1].name, QStringLiteral("Alpha"));
    }

    // The order ignores case: a, b, B2, C. A plain code-unit order would put B2 and C before a and
    // b.
    void subKeysInAlphabeticalOrder()
    {
        Registry reg(newHive());
        for (const char *k : {"b", "C", "a", "B2"})
            QVERIFY(reg.createKey(RegRoot::CurrentUser, QStringLiteral("K\\") + QLatin1String(k)));
        QCOMPARE(reg.subKeys(RegRoot::CurrentUser, QStringLiteral("k")),
                 QStringList(
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("B2"), QStringLiteral("C")}));
    }

    // Deleting Soft\\A removes its values and every descendant. It leaves alone each sibling that
    // merely starts with "A" followed by B, a space or a bracket, and the key with the same path
    // under another root.
    void deleteKeyTakesTheWholeBranchOnly()
    {
        Registry reg(newHive());
        const auto w = [&reg](const QString &key) {
            QVERIFY(reg.writeValue(RegRoot::CurrentUser, key, RegValue::number(QStringLiteral("v"), 1)));
        };
        w(QStringLiteral("Soft\\A"));
        w(QStringLiteral("Soft\\A\\Deep\\Deeper"));
        w(QStringLiteral("Soft\\AB"));
        w(QStringLiteral("Soft\\A B"));
        w(QStringLiteral("Soft\\A]x"));
        w(QStringLiteral("Soft\\A[x"));
        QVERIFY(reg.writeValue(RegRoot::LocalMachine, QStringLiteral("Soft\\A"), RegValue::number("v", 1)));
        // The path is given in lower case, so deletion finds the key regardless of case.
        QVERIFY(reg.deleteKey(RegRoot::CurrentUser, QStringLiteral("soft\\a")));
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, QStringLiteral("Soft\\A")));
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, QStringLiteral("Soft\\A\\Deep")));
        QVERIFY(!reg.valueExists(RegRoot::CurrentUser, QStringLiteral("Soft\\A\\Deep\\Deeper"), "v"));
        // Re-created, the key has no value left over.
        QVERIFY(reg.createKey(RegRoot::CurrentUser, QStringLiteral("Soft\\A\\Deep\\Deeper")));
        QVERIFY(reg.values(RegRoot::CurrentUser, QStringLiteral("Soft\\A\\Deep\\Deeper")).isEmpty());
        for (const char *k : {"Soft\\AB", "Soft\\A B", "Soft\\A]x", "Soft\\A[x"})
            QVERIFY2(reg.valueExists(RegRoot::CurrentUser, QLatin1String(k), "v"), k);
        QVERIFY(reg.valueExists(RegRoot::LocalMachine, QStringLiteral("Soft\\A"), "v"));
        // A missing key fails and sets errorString. An empty key names the root itself, which
        // cannot be deleted.
        QVERIFY(!reg.deleteKey(RegRoot::CurrentUser, QStringLiteral("Nothing")));
        QVERIFY(!reg.errorString().isEmpty());
        QVERIFY(!reg.deleteKey(RegRoot::CurrentUser, QString())); // a root stays
    }

    // Value names match in any case, and deleting the same name a second time fails with an error.
    // The default value, with its null name, is deleted like any other, and removing every value
    // leaves the key in place.
    void deleteValue()
    {
        Registry reg(newHive());
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, "K", RegValue::string("Name", "x")));
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, "K", RegValue::string(QString(), "default")));
        QVERIFY(reg.deleteValue(RegRoot::CurrentUser, "k", "NAME"));
        QVERIFY(!reg.valueExists(RegRoot::CurrentUser, "K", "Name"));
        QVERIFY(!reg.deleteValue(RegRoot::CurrentUser, "K", "Name"));
        QVERIFY(!reg.errorString().isEmpty());
        QVERIFY(reg.valueExists(RegRoot::CurrentUser, "K", QString()));
        QVERIFY(reg.deleteValue(RegRoot::CurrentUser, "K", QString()));
        QVERIFY(reg.keyExists(RegRoot::CurrentUser, "K"));
    }

    // Reads against a hive file that does not exist answer as an empty hive would, without
    // creating the file or setting an error. The root key, an empty path, always exists.
    void readingDoesNotCreateTheHive()
    {
        const QString path = newHive();
        Registry reg(path);
        QVERIFY(!reg.readValue(RegRoot::CurrentUser, "K", "v").has_value());
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, "K"));
        QVERIFY(reg.keyExists(RegRoot::CurrentUser, QString()));
        QVERIFY(reg.values(RegRoot::CurrentUser, "K").isEmpty());
        QVERIFY(reg.subKeys(RegRoot::CurrentUser, QString()).isEmpty());
        QVERIFY(reg.errorString().isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(reg.createKey(RegRoot::CurrentUser, "K")); // creates the folder and the file
        QVERIFY(QFile::exists(path));
    }

    // A file of 4096 'x' bytes is not a usable hive. Writes fail with an error that names the
    // path, and reads return nothing and set an error too.
    void unusableHiveReportsAnError()
    {
        const QString path = m_dir.filePath(QStringLiteral("notadb.sqlite"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        Registry reg(path);
        QVERIFY(!reg.writeValue(RegRoot::CurrentUser, "K", RegValue::number("v", 1)));
        QVERIFY(reg.errorString().contains(path));
        QVERIFY(!reg.readValue(RegRoot::CurrentUser, "K", "v").has_value());
        QVERIFY(!reg.errorString().isEmpty());
    }

    // SV_REGWRITER is the helper program's path. Each instance receives the hive path, a name
    // prefix and a count, and runs alongside this process's own writes and reads on the same hive.
    void twoProcessesWriteAtOnce()
    {
        const QString path = newHive();
        QProcess a, b;
        a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        a.start(QStringLiteral(SV_REGWRITER), {path, QStringLiteral("a"), QStringLiteral("200")});
        b.start(QStringLiteral(SV_REGWRITER), {path, QStringLiteral("b"), QStringLiteral("200")});
        // And this process reads and writes meanwhile.
        Registry reg(path);
        for (int i = 0; i < 50; ++i) {
            QVERIFY2(reg.writeValue(RegRoot::CurrentUser, QStringLiteral("Software\\Concurrent"),
                                    RegValue::number(QStringLiteral("c%1").arg(i), quint32(i))),
                     qPrintable(reg.errorString()));
            // The listing's result is discarded; the call is here only so that this process reads
            // while the others write.
            reg.values(RegRoot::CurrentUser, QStringLiteral("Software\\Concurrent"));
        }
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitStatus(), QProcess::NormalExit);
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        const QList<RegValue> values =
            reg.values(RegRoot::CurrentUser, QStringLiteral("software\\concurrent"));
        // 200 values from each helper plus the 50 written here make 450, so no write was lost.
        QCOMPARE(values.size(), 450);
        QSet<QString> names;
        for (const RegValue &v : values) {
            names.insert(v.name);
            // Each name is a prefix letter followed by a number, and its dword must equal that
            // number; for example, c7 holds 7.
            QCOMPARE(QString::number(v.dword), v.name.mid(1));
        }
        for (int i = 0; i < 200; ++i) {
            QVERIFY(names.contains(QStringLiteral("a%1").arg(i)));
            QVERIFY(names.contains(QStringLiteral("b%1").arg(i)));
        }
    }
};

QObject *createTestRegistry()
{
    // Returns a new heap object, which the caller owns.
    return new TestRegistry;
}

#include "TestRegistry.moc"
