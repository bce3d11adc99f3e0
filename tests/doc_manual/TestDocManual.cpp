#include "TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::test;

namespace {

struct Layout
{
    int exitCode = -1;
    QString errors;
    QStringList contents; // "page<TAB>level<TAB>title" lines of the table of contents
    int pdfPages = 0;     // pages of the written PDF, read from its page tree
};

// Lays out the chapters (Markdown texts, one file each) with mkhelp in `dir`.
Layout layOut(const QTemporaryDir &dir, const QStringList &chapters, const QString &out = QString())
{
    QStringList args{QStringLiteral("--out"),      out.isEmpty() ? dir.filePath("help.pdf") : out,
                     QStringLiteral("--title"),    QStringLiteral("Essai"),
                     QStringLiteral("--subtitle"), QStringLiteral("Manuel"),
                     QStringLiteral("--contents"), dir.filePath("contents.txt")};
    for (int i = 0; i < chapters.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("chapitre%1.md").arg(i));
        writeFile(path, chapters.at(i).toUtf8());
        args << path;
    }
    QProcess tool;
    tool.start(QStringLiteral(SV_MKHELP), args);
    Layout layout;
    if (!tool.waitForFinished(120000))
        return layout;
    layout.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    layout.errors = QString::fromUtf8(tool.readAllStandardError());
    layout.contents = QString::fromUtf8(readFileOrMissing(dir.filePath("contents.txt")))
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The page tree's root is the only /Pages object with a /Count.
    static const QRegularExpression count(QStringLiteral("/Type\\s*/Pages\\b[^>]*/Count\\s+(\\d+)"));
    layout.pdfPages =
        count.match(QString::fromLatin1(readFileOrMissing(dir.filePath("help.pdf")))).captured(1).toInt();
    return layout;
}

// The page a heading's row of the contents gives.
int pageOf(const Layout &layout, const QString &title)
{
    for (const QString &line : layout.contents) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3 && fields.at(2) == title)
            return fields.at(0).toInt();
    }
    return -1;
}

QString filler(int paragraphs)
{
    QString text;
    for (int i = 1; i <= paragraphs; ++i)
        text += QStringLiteral("Paragraphe de remplissage numéro %1.\n\n").arg(i);
    return text;
}

} // namespace

class TestDocManual : public QObject
{
    Q_OBJECT

private slots:
    // The title page and the contents come first; every chapter starts on a page of its own and
    // the contents give the pages the chapters are printed on.
    void chaptersAndContents()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Layout layout = layOut(dir, {QStringLiteral("# Un\n\nTexte.\n\n## Un, suite\n\nTexte.\n"),
                                           QStringLiteral("# Deux\n\nTexte.\n\n### Détail\n\nTexte.\n"
                                                          "# Trois\n\nTexte.\n")});
        QVERIFY2(layout.exitCode == 0, qUtf8Printable(layout.errors));
        QCOMPARE(layout.contents, QStringList({"3\t1\tUn", "3\t2\tUn, suite", "4\t1\tDeux", "5\t1\tTrois"}));
        QCOMPARE(layout.pdfPages, 5);
    }

    // A chapter longer than a page pushes the next one on, and the contents follow.
    void longChapter()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Layout layout =
            layOut(dir, {QStringLiteral("# Long\n\n") + filler(200) + QStringLiteral("## Fin\n\nTexte.\n"),
                         QStringLiteral("# Suivant\n\nTexte.\n")});
        QVERIFY2(layout.exitCode == 0, qUtf8Printable(layout.errors));
        QCOMPARE(pageOf(layout, "Long"), 3);
        QVERIFY2(layout.pdfPages >= 7, qPrintable(QString::number(layout.pdfPages)));
        QCOMPARE(pageOf(layout, "Suivant"), layout.pdfPages);
        QCOMPARE(pageOf(layout, "Fin"), layout.pdfPages - 1);
    }

    // A heading is never left alone at the foot of a page: two headings in a row stay on one
    // page wherever the text before them ends. Each chapter starts a page, so the chapters below
    // put the pair at every height of a page, the foot included.
    void headingsStayWithWhatFollows()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString text;
        for (int lines = 30; lines <= 75; ++lines)
            text += QStringLiteral("# Essai %1\n\n%2## Premier %1\n\n## Second %1\n\nTexte.\n\n")
                        .arg(lines)
                        .arg(filler(lines));
        const Layout layout = layOut(dir, {text});
        QVERIFY2(layout.exitCode == 0, qUtf8Printable(layout.errors));
        bool crossed = false; // some pair must have been pushed past the first page of its chapter
        for (int lines = 30; lines <= 75; ++lines) {
            const int first = pageOf(layout, QStringLiteral("Premier %1").arg(lines));
            QVERIFY(first > 0);
            QCOMPARE(pageOf(layout, QStringLiteral("Second %1").arg(lines)), first);
            crossed = crossed || first > pageOf(layout, QStringLiteral("Essai %1").arg(lines));
        }
        QVERIFY(crossed);
    }

    // A picture that cannot be read stops the build of the manual: the previous manual stays as
    // it was, and no half-written file is left beside it.
    void missingPictureKeepsPreviousManual()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath("help.pdf");
        writeFile(out, "ancien manuel");
        const Layout layout = layOut(dir, {QStringLiteral("# Un\n\n![Fenêtre](images/absente.png)\n")}, out);
        QVERIFY(layout.exitCode != 0);
        QVERIFY2(layout.errors.contains("images/absente.png"), qUtf8Printable(layout.errors));
        QCOMPARE(readFile(out), QByteArray("ancien manuel"));
        QCOMPARE(QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDocManual)
#include "TestDocManual.moc"
