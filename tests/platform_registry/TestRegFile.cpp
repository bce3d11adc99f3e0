/*
 * Checks registry text files against a hive. Values are written into a Registry, exported with
 * exportKey, exportKeyText or exportKeys, and compared byte for byte with expected text; in the
 * import tests a file is loaded with importFile and its values are read back. The data-driven
 * roundTrip runs one export-then-import cycle between two hives for each row of roundTrip_data.
 * Import tests cover the single-byte REGEDIT4 form, the UTF-16 version 5 form, malformed lines,
 * deletions and files without a header. Each test takes its own hive file from newHive, so no test
 * sees another's values.
 */
#include "TestFiles.h"
#include "platform/RegFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::platform;

Q_DECLARE_METATYPE(RegValue)

namespace {

using sv::test::readFile;

// "00,01,...": the bytes first..last in upper-case hexadecimal.
QByteArray hexRange(int first, int last)
{
    QByteArray out;
    // A comma goes before every byte but the first, and single digits are padded, so hexRange(8,
    // 11) gives "08,09,0A,0B".
    for (int i = first; i <= last; ++i) {
        if (i > first)
            out += ',';
        out += QByteArray::number(i, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

// Returns true only if the file opened, was truncated and took every byte. Writing raw bytes lets
// the importer see exactly the encoding under test.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestRegFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_n = 0;
    // The counter is incremented first, so calls give hive1, hive2 and so on, each name new within
    // this object's temporary folder.
    QString newHive() { return m_dir.filePath(QStringLiteral("hive%1.sqlite").arg(++m_n)); }

private slots:
    void exportText()
    {
        Registry reg(newHive());
        const RegRoot cu = RegRoot::CurrentUser;
        const QString key = QStringLiteral("Software\\Fix");
        // Sixty bytes, 0..59. The expected text wraps hex data after 26 bytes on the first line
        // and 25 on each later one, so this value takes 26 + 25 + 9.
        QByteArray sixty;
        for (int i = 0; i < 60; ++i)
            sixty.append(char(i));
        QVERIFY(reg.writeValues(
            cu, key,
            {RegValue::string(QString(), QStringLiteral("def")),
             RegValue::string(QStringLiteral("Str \"n\""), QStringLiteral("a \"b\" \\c")),
             RegValue::number(QStringLiteral("Num"), 0x1A2B), RegValue::binary(QStringLiteral("Bin"), sixty),
             RegValue::binary(QStringLiteral("Bin26"), sixty.left(26)),
             RegValue::binary(QStringLiteral("Bin27"), sixty.left(27)),
             RegValue::string(QStringLiteral("Exp"), QStringLiteral("%A%"), RegType::ExpandSz),
             RegValue::multi(QStringLiteral("Multi"), {QStringLiteral("x"), QStringLiteral("é")}),
             RegValue::raw(QStringLiteral("Q"), 11, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08")),
             RegValue::string(QStringLiteral("Lines"), QStringLiteral("a\r\nb")),
             RegValue::string(QStringLiteral("Uni"), QStringLiteral("日"), RegType::ExpandSz)}));
        // This also creates Sub, which has no values of its own yet still gets its own empty
        // section in the export.
        QVERIFY(reg.writeValue(cu, key + QStringLiteral("\\Sub\\Deep"),
                               RegValue::number(QStringLiteral("x"), 1)));
        QVERIFY(reg.createKey(cu, key + QStringLiteral("\\a")));
        const QString file = m_dir.filePath(QStringLiteral("fix.reg"));
        QString error;
        // The key is given in lower case with a trailing backslash, yet the file's headers use the
        // stored spelling Software\\Fix.
        QVERIFY(exportKey(reg, cu, QStringLiteral("software\\fix\\"), file, &error));
        QVERIFY(error.isEmpty());
        // Quotes and backslashes are escaped with a backslash, the default value is @, and a dword
        // is eight upper-case hex digits. Other types become hex(n), with n the type number in
        // hex, so 11 gives b. Single-byte text takes one byte per character plus a zero, and a
        // multi list ends each item and the whole list with a zero. Lines is written as hex(1)
        // where Str is quoted, and Uni's character, outside cp1252, appears as its UTF-8 bytes.
        // Sections follow their parent in alphabetical order.
        const QByteArray expected = "REGEDIT4\r\n"
                                    "\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\Fix]\r\n"
                                    "@=\"def\"\r\n"
                                    "\"Str \\\"n\\\"\"=\"a \\\"b\\\" \\\\c\"\r\n"
                                    "\"Num\"=dword:00001A2B\r\n"
                                    "\"Bin\"=hex:" +
                                    hexRange(0, 25) + ",\\\r\n" + hexRange(26, 50) + ",\\\r\n" +
                                    hexRange(51, 59) +
                                    "\r\n"
                                    "\"Bin26\"=hex:" +
                                    hexRange(0, 25) +
                                    "\r\n"
                                    "\"Bin27\"=hex:" +
                                    hexRange(0, 25) + ",\\\r\n" + hexRange(26, 26) +
                                    "\r\n"
                                    "\"Exp\"=hex(2):25,41,25,00\r\n"
                                    "\"Multi\"=hex(7):78,00,E9,00,00\r\n"
                                    "\"Q\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                                    "\"Lines\"=hex(1):61,0D,0A,62,00\r\n"
                                    "\"Uni\"=hex(2):E6,97,A5,00\r\n"
                                    "\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\Fix\\a]\r\n"
                                    "\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\Fix\\Sub]\r\n"
                                    "\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\Fix\\Sub\\Deep]\r\n"
                                    "\"x\"=dword:00000001\r\n";
        // "REGEDIT4\r\n" is 10 bytes, so the mid(10) below keeps the text from the blank line
        // before the first header onward.
        QCOMPARE(readFile(file), expected);
        // The text of one key, for callers that assemble their own file.
        QCOMPARE(exportKeyText(reg, cu, key).toUtf8(), expected.mid(10));
    }

    // A missing key exports as its header alone. exportKeys writes the requested keys in the order
    // given, not in root order.
    void exportMissingKeyAndSeveralKeys()
    {
        Registry reg(newHive());
        QCOMPARE(exportKeyText(reg, RegRoot::LocalMachine, QStringLiteral("Nope\\X")),
                 QStringLiteral("\r\n[HKEY_LOCAL_MACHINE\\Nope\\X]\r\n"));
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, "A\\B", RegValue::number("n", 2)));
        QVERIFY(reg.writeValue(RegRoot::Users, "U", RegValue::string("s", "t")));
        QStringList seen;
        const QString file = m_dir.filePath(QStringLiteral("two.reg"));
        // The error pointer may be null. The callback gets each exported key in its stored
        // spelling, with subkeys after their parent, so "u" is reported as "U".
        QVERIFY(exportKeys(reg, {{RegRoot::Users, "u"}, {RegRoot::CurrentUser, "A"}}, file, nullptr,
                           [&seen](const QString &k) { seen.append(k); }));
        QCOMPARE(seen, QStringList({"U", "A", "A\\B"}));
        QCOMPARE(readFile(file), QByteArray("REGEDIT4\r\n\r\n[HKEY_USERS\\U]\r\n\"s\"=\"t\"\r\n"
                                            "\r\n[HKEY_CURRENT_USER\\A]\r\n"
                                            "\r\n[HKEY_CURRENT_USER\\A\\B]\r\n\"n\"=dword:00000002\r\n"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<RegValue>("value");
        // Bytes 255 down to 156: every one is above 0x7F, and there are enough to wrap over four
        // lines.
        QByteArray hundred;
        for (int i = 0; i < 100; ++i)
            hundred.append(char(255 - i));
        QTest::newRow("string") << RegValue::string("Name", "plain text");
        QTest::newRow("escapes") << RegValue::string("a\\b \"c\"", "C:\\dir\\ \"quoted\" end\\");
        QTest::newRow("empty string") << RegValue::string("Empty", QString());
        QTest::newRow("accents and beyond cp1252")
            << RegValue::string(QStringLiteral("Clé"), QStringLiteral("été € 日本"));
        QTest::newRow("line breaks") << RegValue::string("L", "one\r\ntwo\nthree");
        QTest::newRow("default value") << RegValue::string(QString(), "default");
        QTest::newRow("default dword") << RegValue::number(QString(), 7);
        QTest::newRow("expandable") << RegValue::string("E", "%USERPROFILE%\\x", RegType::ExpandSz);
        QTest::newRow("expandable accents")
            << RegValue::string("E", QStringLiteral("%A%\\é"), RegType::ExpandSz);
        QTest::newRow("expandable beyond cp1252")
            << RegValue::string("E", QStringLiteral("%A%\\Ω"), RegType::ExpandSz);
        // The cp1252 bytes of this text also form valid UTF-8 for another text, so the import must
        // keep the text as written.
        QTest::newRow("cp1252 text that reads as UTF-8")
            << RegValue::string("E", QStringLiteral("Ã©"), RegType::ExpandSz);
        QTest::newRow("empty expandable") << RegValue::string("E", QString(), RegType::ExpandSz);
        QTest::newRow("dword") << RegValue::number("D", 0xDEADBEEF);
        QTest::newRow("binary") << RegValue::binary("B", hundred);
        QTest::newRow("empty binary") << RegValue::binary("B", QByteArray());
        QTest::newRow("multi") << RegValue::multi("M", {"a", QStringLiteral("é"), "c d"});
        QTest::newRow("multi with empty item") << RegValue::multi("M", {"a", "", "b"});
        QTest::newRow("multi one empty item") << RegValue::multi("M", {""});
        QTest::newRow("empty multi") << RegValue::multi("M", {});
        // The explicit length 8 keeps the embedded zero bytes that the literal alone would stop
        // at.
        QTest::newRow("qword") << RegValue::raw("Q", 11, QByteArray("\xFF\0\0\0\0\0\0\x01", 8));
        QTest::newRow("none") << RegValue::raw("N", 0, QByteArray());
    }
    // Exports one key from a source hive, imports the file into a second hive, and compares the
    // name, the type number and the full value.
    void roundTrip()
    {
        QFETCH(RegValue, value);
        Registry from(newHive());
        const QString key = QStringLiteral("Software\\Oskane\\Round");
        QVERIFY(from.writeValue(RegRoot::CurrentUser, key, value));
        // Writing a value after the tested one checks that parsing resumes correctly after it, for
        // example after a wrapped hex line or an empty list. Values come back in write order, so
        // this one is back[1].
        QVERIFY(from.writeValue(RegRoot::CurrentUser, key, RegValue::string("After", "a")));
        const QString file = m_dir.filePath(QStringLiteral("round.reg"));
        QString error;
        QVERIFY(exportKey(from, RegRoot::CurrentUser, key, file, &error));
        Registry to(newHive());
        QVERIFY2(importFile(to, file, &error), qPrintable(error));
        const QList<RegValue> back = to.values(RegRoot::CurrentUser, key);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].name, value.name);
        QCOMPARE(back[0].numericType(), value.numericType());
        QVERIFY(back[0] == value);
        QCOMPARE(back[1].text, QStringLiteral("a"));
    }

    // The import reports failure because of three bad lines, yet it applies every good line in the
    // file.
    void importForms()
    {
        Registry reg(newHive());
        // Old\\Deeper exists beforehand, so the [-...Old] line is seen to remove the whole branch
        // and not just Old.
        QVERIFY(reg.writeValue(RegRoot::CurrentUser, "Software\\Imp\\Old\\Deeper", RegValue::number("k", 1)));
        const QByteArray text = "REGEDIT4\n"
                                "\n"
                                "; a comment\n"
                                "[HKEY_CURRENT_USER\\Software\\Imp]\n"
                                "\"Long\"=hex:01,02,\\\n"
                                "  03,04\n"
                                "\"Gone\"=\"x\"\n"
                                "@=\"d\"\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Imp\\Old]\n"
                                "\"v\"=\"1\"\n"
                                "\n"
                                "[-HKEY_CURRENT_USER\\Software\\Imp\\Old]\n"
                                "[-HKEY_CURRENT_USER\\Software\\Never]\n"
                                "[HKCU\\Software\\Imp]\n"
                                "\"Gone\"=-\n"
                                "\"Dw\"=dword:0000ffff\n"
                                "\"Hex4\"=hex(4):2a,00,00,00\n"
                                "\"Bad line\n"
                                "\"Also\" = \"ok\"\n"
                                "[HKEY_NOWHERE\\X]\n"
                                "\"Lost\"=\"x\"\n";
        const QString file = m_dir.filePath(QStringLiteral("forms.reg"));
        QVERIFY(writeAll(file, text));
        QString error;
        QVERIFY(!importFile(reg, file, &error));
        QVERIFY2(error.contains(QStringLiteral("19, 21, 22")), qPrintable(error));
        const RegRoot cu = RegRoot::CurrentUser;
        const QString k = QStringLiteral("Software\\Imp");
        // The continuation joins 01,02 with the indented 03,04 into one four-byte value.
        QCOMPARE(reg.readValue(cu, k, "Long")->bytes, QByteArray("\x01\x02\x03\x04"));
        QVERIFY(!reg.valueExists(cu, k, "Gone"));
        QCOMPARE(reg.readValue(cu, k, QString())->text, QStringLiteral("d"));
        QVERIFY(!reg.keyExists(cu, k + "\\Old"));
        QCOMPARE(reg.readValue(cu, k, "Dw")->dword, 0xFFFFu);
        // hex(4) data is little-endian: 2a,00,00,00 becomes 42.
        QCOMPARE(reg.readValue(cu, k, "Hex4")->dword, 42u);
        QCOMPARE(reg.readValue(cu, k, "Also")->text, QStringLiteral("ok"));
    }

    // Version 5 files are UTF-16 after an FF FE mark, and their hex(2) and hex(7) data are
    // two-byte units. So 25,00,41,00,25,00,00,00 reads as "%A%", and the multi data holds a and b
    // before the final empty terminator.
    void importVersion5Unicode()
    {
        const QString content = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                               "[HKEY_CURRENT_USER\\Software\\V5]\r\n"
                                               "\"E\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                               "\"S\"=\"été\"\r\n"
                                               "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n");
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(content.utf16()), content.size() * 2);
        const QString file = m_dir.filePath(QStringLiteral("v5.reg"));
        QVERIFY(writeAll(file, bytes));
        Registry reg(newHive());
        QString error;
        QVERIFY2(importFile(reg, file, &error), qPrintable(error));
        const QString k = QStringLiteral("Software\\V5");
        QVERIFY(*reg.readValue(RegRoot::CurrentUser, k, "E") ==
                RegValue::string("E", "%A%", RegType::ExpandSz));
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, k, "S")->text, QStringLiteral("été"));
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, k, "M")->list, QStringList({"a", "b"}));
    }

    // With no byte order mark and a REGEDIT4 header, bytes 0xE9 and 0x80 decode as cp1252 é and €.
    // This holds in the quoted name, in the quoted data and in single-byte hex(2) data alike.
    void importCp1252File()
    {
        const QString file = m_dir.filePath(QStringLiteral("ansi.reg"));
        QVERIFY(writeAll(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ansi]\r\n"
                               "\"Cl\xE9\"=\"\xE9t\xE9 \x80\"\r\n\"E\"=hex(2):E9,00\r\n"));
        Registry reg(newHive());
        QString error;
        QVERIFY2(importFile(reg, file, &error), qPrintable(error));
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, "Software\\Ansi", QStringLiteral("Clé"))->text,
                 QStringLiteral("été €"));
        QCOMPARE(reg.readValue(RegRoot::CurrentUser, "Software\\Ansi", "E")->text, QStringLiteral("é"));
    }

    // A file without a header line is rejected whole, with none of its values applied. A missing
    // file fails with an error that names its path.
    void importRejectsOtherFiles()
    {
        Registry reg(newHive());
        const QString file = m_dir.filePath(QStringLiteral("other.reg"));
        QVERIFY(writeAll(file, "[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"b\"\r\n"));
        QString error;
        QVERIFY(!importFile(reg, file, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!reg.keyExists(RegRoot::CurrentUser, "Software\\X"));
        QVERIFY(!importFile(reg, m_dir.filePath(QStringLiteral("absent.reg")), &error));
        QVERIFY(error.contains(QStringLiteral("absent.reg")));
    }
};

// Returns a new heap object, which the caller owns.
QObject *createTestRegFile()
{
    return new TestRegFile;
}

#include "TestRegFile.moc"
