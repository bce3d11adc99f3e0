/*
 * Checks the CP1252 helpers with Qt Test. Table rows convert a text to bytes and back. A character
 * outside the code page must encode as '?', and the UTF-8 check must tell UTF-8 bytes from the
 * same word written in single bytes.
 */
#include "platform/Cp1252.h"

#include <QTest>

using namespace sv::platform;

class TestCp1252 : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc");
        QTest::newRow("accents") << QStringLiteral("été") << QByteArray("\xE9t\xE9");
        QTest::newRow("euro and quotes") << QStringLiteral("€‘’") << QByteArray("\x80\x91\x92");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1252(text), bytes);
        QCOMPARE(fromCp1252(bytes), text);
    }
    void allBytesRoundTrip()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(static_cast<char>(i));
        // All 256 byte values are decoded and encoded back and must come out unchanged, so no byte
        // may decode to a character the encoder cannot map back.
        QCOMPARE(toCp1252(fromCp1252(all)), all);
    }
    void outsideCharactersBecomeQuestionMarks()
    {
        QCOMPARE(toCp1252(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
    }
    void utf8Detection()
    {
        QVERIFY(isValidUtf8(QByteArray("\xC3\xA9t\xC3\xA9")));
        QVERIFY(!isValidUtf8(QByteArray("\xE9t\xE9")));
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "TestCp1252.moc"
