/*
 * Checks how raw file-name bytes become a QString and back. decodeFileName must be reversed
 * exactly by encodeFileName. holdsEscapedBytes must report when the bytes were not valid UTF-8:
 * stray, truncated, overlong, surrogate or out-of-range sequences. displayFileName must turn a
 * decoded name into one readable, valid UTF-8 line, where each escaped byte and each line break
 * shows as \x and two hex digits. Valid UTF-8 names must decode just as QString::fromUtf8 does.
 */
#include "platform/FileNames.h"

#include <QRandomGenerator>
#include <QTest>

using namespace sv::platform;

class TestFileNames : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("escaped");
        QTest::newRow("ascii") << QByteArray("notes.txt") << false;
        QTest::newRow("utf-8 accents") << QByteArray("\xC3\xA9t\xC3\xA9.txt") << false;
        QTest::newRow("astral character") << QByteArray("\xF0\x9F\x98\x80.png") << false;
        QTest::newRow("latin-1 byte") << QByteArray("caf\xE9.txt") << true;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << true;
        QTest::newRow("truncated sequence at end") << QByteArray("abc\xE2\x82") << true;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << true;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << true;
        QTest::newRow("beyond unicode") << QByteArray("\xF4\x90\x80\x80") << true;
        QTest::newRow("0xFF and 0xFE") << QByteArray("\xFF\xFE") << true;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, escaped);
        const QString name = decodeFileName(bytes);
        QCOMPARE(holdsEscapedBytes(name), escaped);
        QCOMPARE(encodeFileName(name), bytes);
        // Only a name with no escaped byte must equal the plain UTF-8 decoding; an escaped name
        // only has to encode back to the same bytes.
        if (!escaped)
            QCOMPARE(name, QString::fromUtf8(bytes));
    }
    // Two different names never decode to the same text: a backup never mixes up two files.
    void randomBytesRoundTripAndStayDistinct()
    {
        // The fixed seed makes every run draw the same 20000 names of 1 to 8 random bytes, so a
        // failure repeats.
        QRandomGenerator gen(4242);
        QHash<QString, QByteArray> seen;
        for (int n = 0; n < 20000; ++n) {
            QByteArray bytes(1 + gen.bounded(8), Qt::Uninitialized);
            for (char &b : bytes)
                b = static_cast<char>(gen.bounded(256));
            const QString name = decodeFileName(bytes);
            QCOMPARE(encodeFileName(name), bytes);
            // A text seen before must come from the same bytes; two byte strings giving one text
            // would mean decoding loses information.
            const auto it = seen.constFind(name);
            if (it != seen.constEnd())
                QCOMPARE(*it, bytes);
            seen.insert(name, bytes);
        }
    }
    void textsWithoutEscapesEncodeAsUtf8()
    {
        // Accents, a slash and an astral character with no escapes encode exactly as UTF-8.
        const QString text = QStringLiteral("Données/été \U0001F600");
        QCOMPARE(encodeFileName(text), text.toUtf8());
        QVERIFY(!holdsEscapedBytes(text));
    }
    // What a report shows of a name: readable, valid UTF-8, one line.
    void display_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain name unchanged")
            << QByteArray("/home/u/\xC3\xA9t\xC3\xA9.txt") << QStringLiteral("/home/u/été.txt");
        QTest::newRow("astral character kept")
            << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
        // U+10080 is the pair D800 DC80: its low half looks like an escaped byte and is not one.
        QTest::newRow("pair with escape-like low half")
            << QByteArray("\xF0\x90\x82\x80\xE9")
            << QString::fromUtf8("\xF0\x90\x82\x80") + QStringLiteral("\\xE9");
        QTest::newRow("latin-1 byte") << QByteArray("caf\xE9.txt") << QStringLiteral("caf\\xE9.txt");
        QTest::newRow("line breaks") << QByteArray("a\nb\r.txt") << QStringLiteral("a\\x0Ab\\x0D.txt");
        QTest::newRow("tab kept") << QByteArray("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("escape after astral")
            << QByteArray("\xF0\x9F\x98\x80\xFF") << QStringLiteral("\U0001F600\\xFF");
    }
    void display()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString text = displayFileName(decodeFileName(bytes));
        QCOMPARE(text, shown);
        // The shown text must hold no escaped byte itself and survive a UTF-8 round trip, so a
        // report can be written as UTF-8 without loss.
        QVERIFY(!holdsEscapedBytes(text));
        QCOMPARE(QString::fromUtf8(text.toUtf8()), text);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "TestFileNames.moc"
