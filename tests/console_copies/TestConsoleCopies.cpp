/*
 * Drives the copies console view (TSaveRestore) and its job panels (TSvPanel) end to end against a
 * real copies folder, one test per behaviour. Each test writes job, link and group files into a
 * folder emptied before every test and builds a view on them. It then inspects panel texts, menus
 * and links, or fires their signals. Process starts and desktop opens are caught by hooks set once
 * in initTestCase, and message boxes are answered from a queue that cleanup requires to be empty.
 * Most tests check recorded commands and the files left on disk rather than any real process,
 * except realRunFromSaveLink, which replays the recorded command against the engine.
 */
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "console/ConsoleState.h"
#include "console/CopiesListing.h"
#include "console/forms/SaveRestoreForm.h"
#include "console/forms/SvPanel.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "shared/FastReg.h"
#include "shared/GroupFile.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/ListFiles.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>
#include <sys/stat.h>

using namespace sv;
using console::forms::TSaveRestore;
using console::forms::TSvPanel;
using shared::MessageBox;
using test::Keys;
using test::readFile;
using test::readFileOrMissing;
using test::writeFile;
using test::writeJob;

namespace {

// One detached start caught by the start hook, kept in call order so tests can check both the
// program path and its exact argument list.
struct Started
{
    // Full path of the started program, so it shows which bin folder the console resolved.
    QString program;
    // Arguments exactly as passed to the hook, first the job or group file and then any switches.
    QStringList args;
};

// The action of a menu (searched through its submenus) whose text is `text`.
QAction *findAction(QMenu *menu, const QString &text)
{
    // Depth first: an action of the menu itself wins over a same-text action deeper in a submenu,
    // and the first match found is returned.
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        // Recursing only through actions that carry a submenu is what lets tests reach folder
        // entries nested under other entries.
        if (action->menu()) {
            if (QAction *found = findAction(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

// Panels are built lazily, so each one is forced to build before its summary is read; without that
// the title would not yet come from the file.
QStringList titlesOf(const QList<TSvPanel *> &panels)
{
    QStringList titles;
    for (TSvPanel *panel : panels) {
        panel->ensureBuilt();
        titles << panel->summary().title;
    }
    return titles;
}

// Finds the label whose rich text holds the given href, so tests can fire that label's
// linkActivated or linkHovered without clicking. Returns null when no label carries it, which a
// caller dereferencing the result must not hit.
QLabel *linkLabel(TSvPanel *panel, const QString &href)
{
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("href=\"%1\"").arg(href)))
            return label;
    }
    return nullptr;
}

} // namespace

// Every test runs against the real copies folder reported by GetCopiesDir, cleared by init, plus a
// private temporary folder standing for places outside it.
class TestConsoleCopies : public QObject
{
    Q_OBJECT

    QString m_copies;
    // Filled by the start hook; init clears it so each test sees only its own starts.
    QList<Started> m_started;
    // Paths handed to the desktop-open hook, in call order, for folder links and "view as text".
    QStringList m_opened;
    // Recreated in init, so each test gets a fresh folder outside the copies folder that is
    // removed when the next test replaces it.
    std::unique_ptr<QTemporaryDir> m_elsewhere;

    // Joins with '/' by hand; an empty relative yields the copies folder with a trailing slash, so
    // tests use m_copies itself for the root.
    QString copies(const QString &relative) const { return m_copies + QLatin1Char('/') + relative; }
    // Only valid after init has created the temporary folder.
    QString elsewhere(const QString &relative) const { return m_elsewhere->filePath(relative); }

    // A job with the texts a panel shows.
    static Keys panelJob(const QString &description, int method = 0)
    {
        // Method 0 is the plain save kind; other tests pass 1 or 2 to get the mirror and
        // synchronisation captions. The two sources are joined by '|', the separator the panel
        // splits on.
        return {{"Copy/Method", QString::number(method)},
                {"Copy/Source", "/home/u/Documents|/home/u/Images"},
                {"Copy/Destination", "/media/backup"},
                {"Infos/Description", description}};
    }

    // Sized before the flavour and path are set, so the first listing is laid out at the final
    // width. An empty folder lists the copies folder itself, as the tests built on the default
    // show.
    std::unique_ptr<TSaveRestore> makeView(int flavour, const QString &folder = QString())
    {
        auto view = std::make_unique<TSaveRestore>();
        view->resize(900, 600);
        view->setFlavour(flavour);
        view->updatePath(folder);
        return view;
    }

private slots:
    void initTestCase()
    {
        // The bin folder must end in '/' because the expected program paths are built as
        // SV_BIN_DIR "/" plus the program name.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir,
                                       QStringLiteral(SV_BIN_DIR "/")));
        // Read after the bin folder is stored; the test stops here if the copies folder does not
        // exist.
        m_copies = shared::GetCopiesDir();
        QVERIFY(QFileInfo(m_copies).isDir());
        // Replaces real detached starts for the whole run; returning true makes the console treat
        // each start as successful.
        platform::setStartDetachedHook(
            [this](const QString &program, const QStringList &args, const QString &) {
                m_started.append({program, args});
                return true;
            });
        // Likewise stops any folder or file from really opening on the desktop; the path is only
        // recorded.
        platform::setOpenWithDesktopHook([this](const QString &path) {
            m_opened << path;
            return true;
        });
    }

    // Runs before every test: the copies folder is wiped and recreated so no test sees files left
    // by another.
    void init()
    {
        QDir(m_copies).removeRecursively();
        QVERIFY(QDir().mkpath(m_copies));
        m_elsewhere = std::make_unique<QTemporaryDir>();
        m_started.clear();
        m_opened.clear();
        // Both the queued answers and the record of shown boxes are reset, so shown().first() in a
        // test always means that test's first box.
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
        // Temporary group files recorded by an earlier group run would otherwise leak into
        // groupRun's comparison.
        console::ConsoleState::instance().temporaryFiles.clear();
    }

    // Every answer a test queued must have been consumed; a leftover means a question the test
    // expected was never asked.
    void cleanup() { QCOMPARE(MessageBox::pendingAnswers(), 0); }

    // A job, a link to a job elsewhere and a group, in both flavours; the link's target decides.
    void listing_data()
    {
        // Flavour 0 is save and 1 restore; targetMethod is the method written into the link's
        // target and targetExists whether that target is deleted before listing.
        QTest::addColumn<int>("flavour");
        QTest::addColumn<int>("targetMethod");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QStringList>("titles");
        // Save lists the job "a", the link "b" under its target's title "x", and the group "c".
        QTest::newRow("save") << 0 << 0 << true << QStringList{"a", "x", "c"};
        QTest::newRow("restore") << 1 << 0 << true << QStringList{"a", "x"};
        QTest::newRow("restore, synchronised target") << 1 << 2 << true << QStringList{"a"};
        // With its target deleted the link is dropped from the listing in both flavours, while the
        // group still shows when saving.
        QTest::newRow("save, target missing") << 0 << 0 << false << QStringList{"a", "c"};
        QTest::newRow("restore, target missing") << 1 << 0 << false << QStringList{"a"};
    }
    // The plain text file and the folder named like a job must both stay out of the listing, which
    // the titles lists prove by not containing them.
    void listing()
    {
        QFETCH(int, flavour);
        QFETCH(int, targetMethod);
        QFETCH(bool, targetExists);
        QFETCH(QStringList, titles);
        writeJob(copies("a.sv4"), panelJob("A"));
        const QString target = elsewhere("x.sv4");
        writeJob(target, panelJob("X", targetMethod));
        // The link file b.sl4 is written inside the copies folder while its target lives outside
        // it.
        QVERIFY(shared::WriteLinkTarget(target, copies("b.sl4")));
        if (!targetExists)
            QVERIFY(QFile::remove(target));
        // The group names the job a.sv4 with value 1 in its GroupFiles section.
        writeFile(copies("c.sg4"), "[GroupFiles]\n" + copies("a.sv4").toUtf8() + "=1\n");
        writeFile(copies("notes.txt"), "not a job");
        // A directory with a job extension; the listing must skip it rather than treat it as a
        // job.
        QVERIFY(QDir().mkpath(copies("sub.sv4")));

        auto view = makeView(flavour);
        // Order is by file name: a, then b's panel titled x, then c.
        QCOMPARE(titlesOf(view->panels()), titles);
        // A link's panel stands for its target.
        if (titles.contains("x"))
            QCOMPARE(view->panels().at(1)->file(), target);
        // With at least one panel shown, the empty-folder placeholder must not exist at all.
        QVERIFY(view->findChild<QWidget *>("emptyFolderPanel") == nullptr);
    }

    // Extensions are compared without regard to case, and the order is the order of the names.
    void listingUpperCaseAndOrder()
    {
        // Mixed-case extensions: .SV4, .Sv4 and .SG4 must all count.
        writeJob(copies("Z.SV4"), panelJob("Z"));
        writeJob(copies("B.Sv4"), panelJob("B"));
        writeFile(copies("G.SG4"), "[GroupFiles]\n");
        // Sorted by name with groups mixed in among jobs, not listed after them.
        QCOMPARE(console::ListPanelFiles(m_copies, console::CopiesFlavour::Save),
                 (QStringList{copies("B.Sv4"), copies("G.SG4"), copies("Z.SV4")}));
    }

    // An empty folder shows a placeholder panel with two links, "new" and "group", that start the
    // job editor in that folder.
    void emptyFolderPanelAndItsLinks()
    {
        auto view = makeView(TSaveRestore::Save);
        QVERIFY(view->panels().isEmpty());
        auto *links = view->findChild<QLabel *>("emptyFolderLinks");
        QVERIFY(links);
        // The placeholder panel must carry at least one label of its own besides the links label
        // found above.
        QVERIFY(view->findChild<QWidget *>("emptyFolderPanel")->findChild<QLabel *>() != nullptr);
        // The signals are emitted directly, as a click on each link would, without needing a shown
        // window.
        Q_EMIT links->linkActivated("new");
        Q_EMIT links->linkActivated("group");
        QCOMPARE(m_started.size(), 2);
        QCOMPARE(m_started.at(0).args, (QStringList{"/CreateCopy", m_copies}));
        QCOMPARE(m_started.at(1).args, (QStringList{"/CreateGroup", m_copies}));
        // The program path is the stored bin folder plus jobeditor, so the console takes its
        // programs from the setting written in initTestCase.
        QCOMPARE(m_started.at(0).program, QStringLiteral(SV_BIN_DIR "/jobeditor"));
    }

    // content is written as the file, fileName is its name in the copies folder, description is
    // the whole expected caption and inLinks are fragments the folder links HTML must contain.
    void panelTexts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("inLinks");
        // Method 1 with ZipOpt/Use=1 reads as a compressed mirror save, and the owner goes in
        // brackets after the description. An empty destination reads as chosen at run time.
        QTest::newRow("mirror, compressed, owner")
            << QByteArray("[Copy]\nMethod=1\nSource=/home/u/Documents|/home/u/Images\nDestination=\n"
                          "[ZipOpt]\nUse=1\n[Infos]\nDescription=Mes papiers\nOwner=Paul\n")
            << "papiers.sv4" << QString::fromUtf8("Mes papiers (Paul) [Sauvegarde miroir compressée]")
            << QStringList{"/home/u/Documents, /home/u/Images", QString::fromUtf8("Choisi(e) à l'exécution."),
                           "<b>Source : </b>", "<b>Destination : </b>"};
        // With no description the caption starts with a space before the kind, and an unknown
        // source shows as the text "Inconnu" inside a link.
        QTest::newRow("standard, nothing known")
            << QByteArray("[Copy]\nMethod=0\n") << "vide.sv4" << QStringLiteral(" [Sauvegarde standard]")
            << QStringList{">Inconnu</a>"};
        QTest::newRow("synchronisation")
            << QByteArray("[Copy]\nMethod=2\nSource=/s\nDestination=/d\n[Infos]\nDescription=Sync\n")
            << "s.sv4" << QStringLiteral("Sync [Synchronisation]") << QStringList{">/s</a>", ">/d</a>"};
        // Counts all three entries, including the one set to 0, and lists only their file names.
        QTest::newRow("group")
            << QByteArray("[GroupFiles]\n/c/x.sv4=1\n/c/y.sv4=0\n/c/z.sg4=1\n[GroupFilesInfo]\nShowWin=0\n")
            << "groupe.sg4" << QStringLiteral("Groupe Sarvio")
            << QStringList{"<b>3 copies Sarvio : </b>x.sv4, y.sv4, z.sg4."};
        // Folder names go into HTML escaped: "<b>" must appear as "&lt;b&gt;", and an "&amp;"
        // already in the name is escaped again to "&amp;amp;".
        QTest::newRow("hostile names are shown, not interpreted")
            << QByteArray("[Copy]\nSource=/a/<b>x</b>\nDestination=/d&amp;\n") << "h.sv4"
            << QStringLiteral(" [Sauvegarde standard]") << QStringList{"&lt;b&gt;x&lt;/b&gt;", "/d&amp;amp;"};
    }
    void panelTexts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fileName);
        QFETCH(QString, description);
        QFETCH(QStringList, inLinks);
        writeFile(copies(fileName), content);
        auto view = makeView(TSaveRestore::Save);
        // The view and then the panel are made very wide so no text gets cut and the captions
        // compare whole.
        view->resize(3000, 600);
        QCOMPARE(view->panels().size(), 1);
        TSvPanel *panel = view->panels().first();
        panel->resize(2900, TSvPanel::kHeight);
        panel->ensureBuilt();
        // The title is the file name without its last extension, "papiers" for "papiers.sv4".
        QCOMPARE(panel->titleText(), QFileInfo(fileName).completeBaseName());
        QCOMPARE(panel->descriptionText(), description);
        for (const QString &part : inLinks)
            QVERIFY2(panel->folderLinksHtml().contains(part), qPrintable(panel->folderLinksHtml()));
        // The tooltip is the file's full path.
        QCOMPARE(panel->toolTip(), copies(fileName));
    }

    // Compares only the visible words of the action links, not their markup.
    void actionLinksByFlavour()
    {
        writeJob(copies("a.sv4"), panelJob("A"));
        auto save = makeView(TSaveRestore::Save);
        auto restore = makeView(TSaveRestore::Restore);
        save->panels().first()->ensureBuilt();
        restore->panels().first()->ensureBuilt();
        // Loading the HTML into a QTextDocument and taking its plain text drops tags and styles,
        // leaving the link captions with their separators.
        QTextDocument doc;
        doc.setHtml(save->panels().first()->actionLinksHtml());
        // Saving offers five actions; restoring offers four, without adding to the grouped list.
        QCOMPARE(doc.toPlainText(),
                 QString::fromUtf8(
                     "Sauvegarder - Editer - Supprimer - Créer raccourci - Ajouter à la liste groupée"));
        doc.setHtml(restore->panels().first()->actionLinksHtml());
        QCOMPARE(doc.toPlainText(), QString::fromUtf8("Restaurer - Editer - Supprimer - Créer raccourci"));
    }

    void lastRunCaption_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // Under a minute reads as right away; 7200 seconds reads as 2 hours and 600 seconds as 10
        // minutes.
        QTest::newRow("30 seconds") << 30 << "Dernier lancement : Tout de suite";
        QTest::newRow("2 hours") << 7200 << "Dernier lancement : Il y a 2 heures";
        QTest::newRow("10 minutes") << 600 << "Dernier lancement : Il y a 10 minutes";
    }
    void lastRunCaption()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, expected);
        // Now is passed in, so the static caption is checked at a fixed instant and the elapsed
        // time cannot drift during the check.
        const QDateTime now = QDateTime::currentDateTime();
        // Stored in the job's own date format, the same text written into Infos/LastRun below.
        const QString stored = shared::JobFile::formatDateTime(now.addSecs(-secondsAgo));
        QCOMPARE(TSvPanel::lastRunCaption(stored, now), expected);
        // The same on a real panel, wide enough to show it.
        writeJob(copies("j.sv4"), test::with(panelJob("J"), {{"Infos/LastRun", stored}}));
        // The panel is widened before building because a narrow panel leaves the last run empty.
        auto view = makeView(TSaveRestore::Save);
        TSvPanel *panel = view->panels().first();
        panel->resize(2000, TSvPanel::kHeight);
        panel->ensureBuilt();
        QCOMPARE(panel->lastRunText(), expected);
    }

    // capacity is the number of characters that fit; longer text is cut and ends with "...".
    void fitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "abcdef" << 6 << "abcdef";
        // Seven characters into six: capacity minus 4 gives 2 kept characters, so "ab" plus "..."
        // is five characters.
        QTest::newRow("one too long") << "abcdefg" << 6 << "ab...";
        // With capacity 2, minus 4 keeps nothing and only "..." remains.
        QTest::newRow("tiny capacity") << "abcdefg" << 2 << "...";
        // An empty text in zero room stays empty rather than becoming "...".
        QTest::newRow("empty") << "" << 0 << "";
    }
    void fitting()
    {
        QFETCH(QString, text);
        QFETCH(int, capacity);
        QFETCH(QString, expected);
        QCOMPARE(console::FitText(text, capacity), expected);
    }

    // A narrow panel cuts its texts and hides the last run; a wide one shows them whole.
    void panelFitsItsTexts()
    {
        // 200 characters of description and a 120 character title, both longer than any capacity
        // the bound check below allows.
        const QString longDescription = QString(200, QLatin1Char('d'));
        writeJob(
            copies(QString(120, QLatin1Char('t')) + ".sv4"),
            test::with(panelJob(longDescription),
                       {{"Infos/LastRun", shared::JobFile::formatDateTime(QDateTime::currentDateTime())}}));
        auto view = makeView(TSaveRestore::Save);
        // A 560 wide window gives a capacity that must cut both texts.
        view->resize(560, 500);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        TSvPanel *panel = view->panels().first();
        // Panels build after being shown, so the test waits for that instead of forcing it.
        QTRY_VERIFY(panel->isBuilt());
        // Capacity comes from the panel's width and the width of the sample text in the panel's
        // font, the same inputs the panel uses.
        const int sample = QFontMetrics(panel->font()).horizontalAdvance(console::kFitSample);
        const int capacity = console::FitCapacity(panel->width(), sample);
        // The bounds make the cut meaningful: above 10 something is kept, below 110 the 120
        // character title must be cut.
        QVERIFY2(capacity > 10 && capacity < 110, qPrintable(QString::number(capacity)));
        // The description keeps capacity minus 4 characters plus "...", the rule the fitting rows
        // show; the kind caption is cut away with the rest.
        QCOMPARE(panel->descriptionText(), longDescription.left(capacity - 4) + "...");
        // The title keeps 3 characters fewer than the description, capacity minus 7, before its
        // "...".
        QCOMPARE(panel->titleText(), QString(capacity - 3 - 4, QLatin1Char('t')) + "...");
        // When the panel is narrow the last run is hidden entirely rather than cut.
        QVERIFY(panel->lastRunText().isEmpty());
        view->resize(6000, 500);
        // The resize reaches the panel through the layout later, so the width is waited for before
        // comparing.
        QTRY_VERIFY(panel->width() > 5000);
        QCOMPARE(panel->descriptionText(), longDescription + " [Sauvegarde standard]");
        QCOMPARE(panel->titleText(), QString(120, QLatin1Char('t')));
        QCOMPARE(panel->lastRunText(), QStringLiteral("Dernier lancement : Tout de suite"));
    }

    // text is a stored colour setting, colour what it reads as and hot the lighter hover colour
    // derived from it; 1, 2, 3 is the fallback passed in.
    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("hot");
        // A "$" value lists blue, green and red after its first byte: "$00FF2424" gives red 0x24,
        // green 0x24, blue 0xFF.
        QTest::newRow("folder default") << "$00FF2424" << QColor(0x24, 0x24, 0xFF) << QColor(50, 50, 255);
        QTest::newRow("action default") << "$007A5952" << QColor(0x52, 0x59, 0x7A) << QColor(114, 124, 170);
        // A decimal number has red in its low byte, so 255 is pure red; already at 255 it cannot
        // lighten.
        QTest::newRow("decimal red") << "255" << QColor(255, 0, 0) << QColor(255, 0, 0);
        QTest::newRow("named") << "clNavy" << QColor(0, 0, 0x80) << QColor(0, 0, 178);
        // Unreadable text yields the fallback unchanged, and lightening still applies to it.
        QTest::newRow("unreadable gives the fallback") << "bleu" << QColor(1, 2, 3) << QColor(1, 3, 4);
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(QColor, hot);
        // Every row's hot colour fits each channel scaled by about 1.4 and held at 255: 0x52 (82)
        // becomes 114 and 0x80 (128) becomes 178.
        const QColor read = console::ColorFromText(text, QColor(1, 2, 3));
        QCOMPARE(read, colour);
        QCOMPARE(console::LightenColor(read), hot);
    }

    // The panel takes its link colours from the settings, and hovering shows the hot colour,
    // underlined only with HotLinks.
    void linkColoursFromSettings_data()
    {
        // Only the underline on hover depends on HotLinks; the hover colour itself is the
        // lightened one either way.
        QTest::addColumn<bool>("hotLinks");
        QTest::newRow("plain hover") << false;
        QTest::newRow("hot links") << true;
    }
    void linkColoursFromSettings()
    {
        QFETCH(bool, hotLinks);
        // "$000000FF" reads as pure red and "$00008000" as green 0x80, the colours expected in the
        // HTML below.
        QVERIFY(shared::writeSetting(shared::Setting::LinkFldColor, QStringLiteral("$000000FF")));
        QVERIFY(shared::writeSetting(shared::Setting::LinkActColor, QStringLiteral("$00008000")));
        QVERIFY(shared::writeSetting(shared::Setting::HotLinks, hotLinks));
        writeJob(copies("a.sv4"), panelJob("A"));
        auto view = makeView(TSaveRestore::Save);
        TSvPanel *panel = view->panels().first();
        panel->ensureBuilt();
        // At rest no link is underlined, whatever HotLinks says.
        QVERIFY(panel->folderLinksHtml().contains("color:#ff0000; text-decoration:none"));
        QVERIFY(panel->actionLinksHtml().contains("color:#008000; text-decoration:none"));
        // "a:2" is the panel's second action link, the one that edits the file.
        QLabel *actions = linkLabel(panel, "a:2");
        QVERIFY(actions);
        // Emitting the hover directly restyles that link in the rebuilt HTML, and only that one.
        Q_EMIT actions->linkHovered("a:2");
        // The hovered style uses the lightened action colour and underlines only when HotLinks is
        // on.
        const QString hovered =
            QStringLiteral("href=\"a:2\" style=\"color:%1; text-decoration:%2\"")
                .arg(console::LightenColor(QColor(0, 0x80, 0)).name(), hotLinks ? "underline" : "none");
        QVERIFY2(panel->actionLinksHtml().contains(hovered), qPrintable(panel->actionLinksHtml()));
        // The first action link must keep its resting style while the second is hovered.
        QVERIFY(
            panel->actionLinksHtml().contains("href=\"a:1\" style=\"color:#008000; text-decoration:none\""));
        // The three values are deleted so later tests read the default colours again.
        shared::RegDeleteValue(shared::kConfigKey, "LinkFldColor");
        shared::RegDeleteValue(shared::kConfigKey, "LinkActColor");
        shared::RegDeleteValue(shared::kConfigKey, "HotLinks");
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << "" << QString::fromUtf8("Sarvio explore le répertoire : dossier racine");
        // A subfolder is shown relative to the copies folder with a leading slash, and its
        // ampersand kept.
        QTest::newRow("subfolder") << "Bureau/R&D"
                                   << QString::fromUtf8("Sarvio explore le répertoire : /Bureau/R&D");
    }
    void statusLine()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        // An empty relative means the copies folder itself, which the status line calls the root
        // folder.
        const QString folder = relative.isEmpty() ? m_copies : copies(relative);
        QVERIFY(QDir().mkpath(folder));
        TSaveRestore view;
        // The spy is attached before the path is set so the status signal sent by updatePath is
        // caught.
        QSignalSpy spy(&view, &TSaveRestore::statusText);
        view.setFlavour(TSaveRestore::Save);
        view.updatePath(folder);
        QCOMPARE(view.statusLine(), expected);
        QVERIFY(!spy.isEmpty());
        // The signal carries 0 followed by the same text statusLine returns.
        QCOMPARE(spy.last().at(0).toInt(), 0);
        QCOMPARE(spy.last().at(1).toString(), expected);
    }

    // Action links by position, in each flavour, and the commands they start.
    void actionLinksStartPrograms_data()
    {
        // The href names an action link by position, a:1 for run or restore and a:2 for edit; "@"
        // in args stands for the panel's file and is replaced by the test.
        QTest::addColumn<int>("flavour");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        // Saving runs the engine on the file with no switch; restoring adds "/restore".
        QTest::newRow("run") << 0 << "a.sv4"
                             << "a:1"
                             << "svkernel" << QStringList{"@"};
        QTest::newRow("restore") << 1 << "a.sv4"
                                 << "a:1"
                                 << "svkernel" << QStringList{"@", "/restore"};
        QTest::newRow("edit job") << 0 << "a.sv4"
                                  << "a:2"
                                  << "jobeditor" << QStringList{"@", "/EditCopy"};
        // Editing a group passes "/EditGroup" instead of "/EditCopy".
        QTest::newRow("edit group") << 0 << "g.sg4"
                                    << "a:2"
                                    << "jobeditor" << QStringList{"@", "/EditGroup"};
    }
    // Each link must start exactly one program, the engine or the editor, from the configured bin
    // folder.
    void actionLinksStartPrograms()
    {
        QFETCH(int, flavour);
        QFETCH(QString, fileName);
        QFETCH(QString, href);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString file = copies(fileName);
        // Groups get only an empty GroupFiles section; jobs get the usual panel texts.
        if (fileName.endsWith(".sg4"))
            writeFile(file, "[GroupFiles]\n");
        else
            writeJob(file, panelJob("A"));
        auto view = makeView(flavour);
        TSvPanel *panel = view->panels().first();
        panel->ensureBuilt();
        // linkLabel returns null when no label carries the href, so a missing link fails here.
        Q_EMIT linkLabel(panel, href)->linkActivated(href);
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started.first().program, QStringLiteral(SV_BIN_DIR "/") + program);
        // Puts the real file path where the row's "@" was.
        args.replace(0, file);
        QCOMPARE(m_started.first().args, args);
    }

    // Folder links open each stored folder; a dynamic one opens the folder before its variable.
    void folderLinksOpenFolders()
    {
        // The comma in the folder name must not split it, although several sources are shown
        // joined by ", ".
        const QString fixed = elsewhere("Documents, 2024");
        QVERIFY(QDir().mkpath(fixed));
        QVERIFY(QDir().mkpath(elsewhere("Sauvegardes")));
        // A variable in the source path is expanded when opened; the name is the test's own so it
        // cannot collide with the environment.
        qputenv("TEST_HOME_DIR_OF_SV", elsewhere("Home").toUtf8());
        // Two sources joined by '|', and a destination whose variable part depends on the run.
        writeJob(copies("a.sv4"), {{"Copy/Source", fixed + "|%TEST_HOME_DIR_OF_SV%/Images"},
                                   {"Copy/Destination", elsewhere("Sauvegardes") + "/%SV_DAY%/x"}});
        auto view = makeView(TSaveRestore::Save);
        TSvPanel *panel = view->panels().first();
        panel->ensureBuilt();
        // Link f:0 covers the sources and opens each of them in order, with the variable expanded.
        Q_EMIT linkLabel(panel, "f:0")->linkActivated("f:0");
        QCOMPARE(m_opened, (QStringList{fixed, elsewhere("Home") + "/Images"}));
        m_opened.clear();
        Q_EMIT linkLabel(panel, "f:1")->linkActivated("f:1");
        // Link f:1 is the destination: with a run-time variable in it, it opens the folder before
        // the variable, keeping the trailing slash.
        QCOMPARE(m_opened, (QStringList{elsewhere("Sauvegardes") + "/"}));
        // A destination chosen at run time opens nothing.
        QCOMPARE(console::FolderToOpen(QString()), QString());
        // Here the folder before the variable does not exist, and the result is empty, unlike the
        // destination opened above.
        QCOMPARE(console::FolderToOpen("/nowhere/%SV_DAY%"), QString());
    }

    // The grouped list: no duplicates without regard to case, removal, reordering, clearing, and
    // its file kept between runs.
    void groupListEditing()
    {
        // A bare view with no path set is enough for the grouped list.
        TSaveRestore view;
        view.addToGroupList("/c/a.sv4");
        view.addToGroupList("/c/b.sv4");
        // Same path but different case, so it is not added again.
        view.addToGroupList("/C/A.SV4");
        view.addToGroupList("/c/c.sg4");
        view.addToGroupList("/c/d.sv4");
        QCOMPARE(view.groupList(), (QStringList{"/c/a.sv4", "/c/b.sv4", "/c/c.sg4", "/c/d.sv4"}));
        // Rows 0 and 2 are taken out and put back before the old row 3, keeping their order: a, b,
        // c, d becomes b, a, c, d.
        view.moveGroupEntries({0, 2}, 3);
        QCOMPARE(view.groupList(), (QStringList{"/c/b.sv4", "/c/a.sv4", "/c/c.sg4", "/c/d.sv4"}));
        // A target of -1 moves to the end: b, a, c, d becomes a, c, d, b.
        view.moveGroupEntries({0}, -1);
        QCOMPARE(view.groupList(), (QStringList{"/c/a.sv4", "/c/c.sg4", "/c/d.sv4", "/c/b.sv4"}));
        // Rows 1 and 3 are removed from a, c, d, b, leaving a and d.
        view.removeGroupEntries({1, 3});
        QCOMPARE(view.groupList(), (QStringList{"/c/a.sv4", "/c/d.sv4"}));

        // Delete removes the selected entries.
        auto *list = view.findChild<QListWidget *>("groupList");
        QCOMPARE(list->count(), 2);
        // The list widget mirrors groupList, so its second row is "/c/d.sv4".
        list->item(1)->setSelected(true);
        // Delete acts on the selected rows of the widget only.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(view.groupList(), (QStringList{"/c/a.sv4"}));

        view.addToGroupList("/c/e.sv4");
        // Saved as one path per line, each line ending with a newline, in list order.
        view.saveGroupList();
        QCOMPARE(readFile(shared::GroupListPath()), QByteArray("/c/a.sv4\n/c/e.sv4\n"));
        view.clearGroupList();
        QVERIFY(view.groupList().isEmpty());
        // A second view reads the saved file back, so the list survives between runs.
        TSaveRestore other;
        other.loadGroupList();
        QCOMPARE(other.groupList(), (QStringList{"/c/a.sv4", "/c/e.sv4"}));
        QVERIFY(QFile::remove(shared::GroupListPath()));
    }

    // Running the grouped list: nothing for an empty list, the file itself for one entry, a
    // temporary group file for several; the end action follows in every case.
    void groupRun_data()
    {
        // entries is how many jobs go in the grouped list; choice is the after-run action, passed
        // through as the number of "/postaction".
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("choice");
        // An empty list starts nothing at all, whatever the choice.
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one, nothing after") << 1 << 0;
        QTest::newRow("three, shut down") << 3 << 1;
        QTest::newRow("two, hibernate") << 2 << 5;
    }
    void groupRun()
    {
        QFETCH(int, entries);
        QFETCH(int, choice);
        TSaveRestore view;
        QStringList files;
        for (int i = 0; i < entries; ++i) {
            files << copies(QStringLiteral("j%1.sv4").arg(i));
            writeJob(files.last(), panelJob("J"));
            view.addToGroupList(files.last());
        }
        // The choice is stored and read back before the run, which then uses it.
        view.setAfterRunChoice(choice);
        QCOMPARE(view.afterRunChoice(), choice);
        // Taken before the run so files the run adds to the temporary folder can be told apart.
        const QStringList tempBefore = QDir(platform::tempDir()).entryList(QDir::Files);
        view.runGroupList();
        if (entries == 0) {
            QVERIFY(m_started.isEmpty());
            return;
        }
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started.first().program, QStringLiteral(SV_BIN_DIR "/svkernel"));
        const QStringList args = m_started.first().args;
        // Whatever the count, the file is followed by "/maskname" and "/postaction" with the
        // choice.
        QCOMPARE(args.mid(1), (QStringList{"/maskname", QStringLiteral("/postaction%1").arg(choice)}));
        // Temporary files the console made and must remove later are tracked in the shared console
        // state.
        QStringList &temporary = console::ConsoleState::instance().temporaryFiles;
        // A single entry is run directly on its own file, so no temporary group is made or
        // recorded.
        if (entries == 1) {
            QCOMPARE(args.first(), files.first());
            QVERIFY(temporary.isEmpty());
            return;
        }
        // Several entries are run through a new group file in the temporary folder, recorded as
        // temporary.
        const QString group = args.first();
        QCOMPARE(temporary, QStringList{group});
        // Its name starts with "SV" and ends in uppercase ".SG4".
        QVERIFY(group.endsWith(".SG4"));
        QVERIFY(QFileInfo(group).fileName().startsWith("SV"));
        // The file is read back as a group so its entries and window flag can be checked.
        shared::GroupFile loaded(shared::Defaults::Engine);
        QVERIFY(loaded.load(group, shared::Defaults::Engine));
        QStringList inGroup;
        for (const shared::GroupEntry &entry : loaded.entries)
            inGroup << entry.path;
        QCOMPARE(inGroup, files);
        // The group is written with ShowWin off.
        QCOMPARE(loaded.ShowWin, false);
        // The name call leaves no empty file of its own behind: only the group file is new.
        const QStringList tempAfter = QDir(platform::tempDir()).entryList(QDir::Files);
        // New names are those in the temporary folder now that were not there before the run.
        QStringList added;
        for (const QString &name : tempAfter)
            if (!tempBefore.contains(name))
                added << name;
        QCOMPARE(added, QStringList{QFileInfo(group).fileName()});
        // Removed by hand because the test, not the console, ends here.
        QFile::remove(group);
    }

    // A folder named "R&D": the tree shows it, the menu's captions keep the ampersand, and the
    // move through the menu lands in that very folder.
    void ampersandFolder()
    {
        // A folder name with an ampersand, which menus otherwise take as a shortcut marker.
        QVERIFY(QDir().mkpath(copies("R&D")));
        QVERIFY(QDir().mkpath(copies("Bureau/Archives")));
        writeJob(copies("a.sv4"), panelJob("A"));
        auto view = makeView(TSaveRestore::Save);
        // Tree folders start with the copies folder and go depth first, in name order.
        QCOMPARE(view->treeFolders(),
                 (QStringList{m_copies, copies("Bureau"), copies("Bureau/Archives"), copies("R&D")}));
        view->setSelectedFile(copies("a.sv4"));
        std::unique_ptr<QMenu> menu(view->createPanelMenu(view.get()));
        // In a menu caption a literal ampersand is doubled, so the folder shows as "R&&D".
        QVERIFY(findAction(menu.get(), "R&&D"));
        QVERIFY(findAction(menu.get(), "Archives"));
        // The move through the menu asks first; Yes lets it go ahead.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        findAction(menu.get(), "R&&D")->trigger();
        QCOMPARE(MessageBox::shown().size(), 1);
        QCOMPARE(
            MessageBox::shown().first().text,
            QString::fromUtf8("Déplacer \"%1\" vers \"%2\" ?").arg(copies("a.sv4"), copies("R&D/a.sv4")));
        QVERIFY(!QFile::exists(copies("a.sv4")));
        QVERIFY(QFile::exists(copies("R&D/a.sv4")));
        // After its file moves out, nothing stays selected.
        QVERIFY(view->selectedFile().isEmpty());
        // Opening the target folder lists the moved job there, and the status line keeps the
        // single ampersand.
        view->updatePath(copies("R&D"));
        QCOMPARE(titlesOf(view->panels()), QStringList{"a"});
        QCOMPARE(view->statusLine(), QString::fromUtf8("Sarvio explore le répertoire : /R&D"));
    }

    // Answering No to the move question leaves the file where it was and creates nothing in the
    // target.
    void menuMoveDeclined()
    {
        QVERIFY(QDir().mkpath(copies("Autre")));
        writeJob(copies("a.sv4"), panelJob("A"));
        auto view = makeView(TSaveRestore::Save);
        view->setSelectedFile(copies("a.sv4"));
        std::unique_ptr<QMenu> menu(view->createPanelMenu(view.get()));
        // Queued before the trigger, since the question is asked during the action.
        MessageBox::setNextAnswer(QMessageBox::No);
        findAction(menu.get(), "Autre")->trigger();
        QVERIFY(QFile::exists(copies("a.sv4")));
        QVERIFY(!QFile::exists(copies("Autre/a.sv4")));
    }

    // Pressing any text of a panel selects its file; a panel dropped on a folder of the tree
    // moves its file there without asking.
    void pressAndDropOnTree()
    {
        // The window is really shown so a mouse click and tree geometry exist.
        QVERIFY(QDir().mkpath(copies("Archives")));
        writeJob(copies("a.sv4"), panelJob("A"));
        TSaveRestore view;
        view.resize(900, 500);
        view.setFlavour(TSaveRestore::Save);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TSvPanel *panel = view.panels().first();
        // Panels build after showing, so the test waits for the build before looking for labels.
        QTRY_VERIFY(panel->isBuilt());
        QLabel *description = nullptr;
        // The description label is found by its text; any label of the panel is supposed to select
        // on press.
        for (QLabel *label : panel->findChildren<QLabel *>())
            if (label->text() == panel->descriptionText())
                description = label;
        QVERIFY(description);
        // A click on the label, not on the panel, must still select the panel's file.
        QTest::mouseClick(description, Qt::LeftButton);
        QCOMPARE(view.selectedFile(), copies("a.sv4"));

        // The first row of the model is the copies folder, and its children are the subfolders.
        auto *tree = view.findChild<QTreeView *>("folderTree");
        QModelIndex archives;
        const QModelIndex root = tree->model()->index(0, 0);
        for (int row = 0; row < tree->model()->rowCount(root); ++row)
            if (tree->model()->index(row, 0, root).data().toString() == "Archives")
                archives = tree->model()->index(row, 0, root);
        QVERIFY(archives.isValid());
        // The drop point is the centre of the "Archives" row, so the tree resolves the drop to
        // that folder.
        const QPoint at = tree->visualRect(archives).center();
        QMimeData mime;
        // The drag payload is the file's path in UTF-8 under the panel's own MIME type, the format
        // the tree accepts.
        mime.setData(TSvPanel::kMimeType, copies("a.sv4").toUtf8());
        // A drop is only delivered after an accepted drag-enter, so the enter event is sent and
        // checked first.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        // No message box answer is queued, so a question here would leave cleanup's count off; the
        // drop moves without asking.
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The move and the new listing happen after the event returns, so both are waited for.
        QTRY_VERIFY(QFile::exists(copies("Archives/a.sv4")));
        QVERIFY(!QFile::exists(copies("a.sv4")));
        QTRY_VERIFY(view.panels().isEmpty());
    }

    // Moves never lose the file: a name already taken in the target folder refuses the move and
    // keeps both files as they were.
    void moveToFolder()
    {
        // Cible already holds a b.sv4 with other content, so the second move must collide.
        QVERIFY(QDir().mkpath(copies("Cible")));
        writeFile(copies("a.sv4"), "[Copy]\nSource=/a\n");
        writeFile(copies("b.sv4"), "[Copy]\nSource=/b\n");
        writeFile(copies("Cible/b.sv4"), "[Copy]\nSource=/other\n");
        auto view = makeView(TSaveRestore::Save);
        // A free name moves: the content arrives, the source goes and the listing refreshes to the
        // remaining file.
        QVERIFY(view->moveFileToFolder(copies("a.sv4"), copies("Cible")));
        QCOMPARE(readFileOrMissing(copies("Cible/a.sv4")), QByteArray("[Copy]\nSource=/a\n"));
        QVERIFY(!QFile::exists(copies("a.sv4")));
        QCOMPARE(titlesOf(view->panels()), QStringList{"b"});

        // The refusal is reported in a box that is answered Ok.
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // Returns false and leaves both files byte for byte as they were.
        QVERIFY(!view->moveFileToFolder(copies("b.sv4"), copies("Cible")));
        QCOMPARE(readFileOrMissing(copies("b.sv4")), QByteArray("[Copy]\nSource=/b\n"));
        QCOMPARE(readFileOrMissing(copies("Cible/b.sv4")), QByteArray("[Copy]\nSource=/other\n"));
    }

    // The copy path of a move between file systems: the file arrives whole and the source goes
    // only afterwards.
    void moveAcrossFileSystems()
    {
        // The move must cross devices, so /dev/shm is used only when it is on a different device
        // than the copies folder and writable.
        struct stat a, b;
        const QString shm = QStringLiteral("/dev/shm");
        if (::stat(shm.toUtf8().constData(), &a) != 0 || ::stat(m_copies.toUtf8().constData(), &b) != 0 ||
            a.st_dev == b.st_dev || !QFileInfo(shm).isWritable())
            QSKIP("no second writable file system here");
        // The template's XXXXXX is replaced by a unique suffix, and the folder is removed when the
        // test ends.
        QTemporaryDir other(shm + "/svcopies-XXXXXX");
        QVERIFY(other.isValid());
        // A 196625 byte file (3 × 65536 + 17), so the whole content must arrive, not just a first
        // part.
        QByteArray big(3 * 65536 + 17, 'x');
        writeFile(copies("big.sv4"), big);
        // The mode set here must survive the copy.
        QVERIFY(::chmod(copies("big.sv4").toUtf8().constData(), 0640) == 0);
        QString error;
        // false refuses to replace an existing target; the error text is shown if the move fails.
        QVERIFY2(console::MoveFileSafely(copies("big.sv4"), other.filePath("big.sv4"), false, &error),
                 qPrintable(error));
        QCOMPARE(readFileOrMissing(other.filePath("big.sv4")), big);
        QVERIFY(!QFile::exists(copies("big.sv4")));
        struct stat moved;
        QVERIFY(::stat(other.filePath("big.sv4").toUtf8().constData(), &moved) == 0);
        // Only the permission bits are compared, and they must still be 0640.
        QCOMPARE(moved.st_mode & 07777, mode_t(0640));
        // Hidden files are listed too, so a temporary file left beside the target would show here.
        QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.sv4"});
        // Back, onto an existing file without leave to replace it: refused, both kept.
        writeFile(copies("big.sv4"), "kept");
        // The target exists and replacing is not allowed, so the move is refused.
        QVERIFY(!console::MoveFileSafely(other.filePath("big.sv4"), copies("big.sv4"), false, &error));
        QCOMPARE(readFileOrMissing(copies("big.sv4")), QByteArray("kept"));
        QCOMPARE(readFileOrMissing(other.filePath("big.sv4")), big);
        // No hidden or temporary file is left beside the kept file.
        QCOMPARE(QDir(m_copies).entryList(QDir::Files | QDir::Hidden), QStringList{"big.sv4"});
    }

    // answer is the button given to the overwrite question, 0 when none is asked; an empty
    // expected means the file must stay unchanged.
    void rename_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("answer");       // to the overwrite question, 0 when none is asked
        QTest::addColumn<QString>("expected"); // the file afterwards; empty: unchanged
        // The new name gets an uppercase ".SV4" for a job, whatever the old extension's case.
        QTest::newRow("plain") << "a.sv4"
                               << "Photos" << false << 0 << "Photos.SV4";
        // Names with ':', '/' or '|' are refused without a question, so "../evil" cannot leave the
        // folder.
        QTest::newRow("colon ignored") << "a.sv4"
                                       << "Pho:tos" << false << 0 << "";
        QTest::newRow("slash ignored") << "a.sv4"
                                       << "../evil" << false << 0 << "";
        QTest::newRow("bar ignored") << "a.sv4"
                                     << "a|b" << false << 0 << "";
        // The existing target is named with the same uppercase extension the rename would produce.
        QTest::newRow("existing, declined") << "a.sv4"
                                            << "b" << true << int(QMessageBox::No) << "";
        QTest::newRow("existing, replaced") << "a.sv4"
                                            << "b" << true << int(QMessageBox::Yes) << "b.SV4";
        // A group keeps its kind and gets ".SG4".
        QTest::newRow("group keeps its kind") << "g.sg4"
                                              << "Groupe" << false << 0 << "Groupe.SG4";
    }
    // The same job content is written for both jobs and groups, since only the name matters here.
    void rename()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, newName);
        QFETCH(bool, existing);
        QFETCH(int, answer);
        QFETCH(QString, expected);
        const QByteArray content = "[Copy]\nSource=/mine\n";
        writeFile(copies(fileName), content);
        if (existing)
            writeFile(copies(newName + ".SV4"), "other");
        auto view = makeView(TSaveRestore::Save);
        view->setSelectedFile(copies(fileName));
        // Only rows that expect the question queue an answer, so cleanup catches a question asked
        // without reason.
        if (answer)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        // Success is true exactly when a new file name is expected.
        QCOMPARE(view->renameSelected(newName), !expected.isEmpty());
        QCOMPARE(MessageBox::shown().size(), answer ? 1 : 0);
        if (answer)
            QCOMPARE(MessageBox::shown().first().text,
                     QString::fromUtf8("Le fichier existe déjà. Souhaitez vous l'écraser ?"));
        if (expected.isEmpty()) {
            QCOMPARE(readFileOrMissing(copies(fileName)), content);
            if (existing)
                QCOMPARE(readFileOrMissing(copies(newName + ".SV4")), QByteArray("other"));
        } else {
            QVERIFY(!QFile::exists(copies(fileName)));
            QCOMPARE(readFileOrMissing(copies(expected)), content);
        }
        // One file is left except when an existing target was kept, when both remain.
        QCOMPARE(QDir(m_copies).entryList(QDir::Files | QDir::Hidden).size(),
                 existing && expected.isEmpty() ? 2 : 1);
    }

    // Delete without the reinitialisation dialog: asks, then removes the job file only.
    void deleteAsksAndKeepsBackups_data()
    {
        // The answer to the delete question decides whether the job file goes.
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }
    void deleteAsksAndKeepsBackups()
    {
        QFETCH(int, answer);
        // The backup folder already holds saved files; deleting the job must never touch them.
        const QString backup = elsewhere("backup");
        writeFile(backup + "/Documents/notes.txt", "notes");
        // A real copy job whose destination is that backup folder.
        writeJob(copies("a.sv4"), test::copyJob(elsewhere("Documents"), backup));
        auto view = makeView(TSaveRestore::Save);
        TSvPanel *panel = view->panels().first();
        panel->ensureBuilt();
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        // a:3 is the third action link, delete.
        Q_EMIT linkLabel(panel, "a:3")->linkActivated("a:3");
        QCOMPARE(MessageBox::shown().first().text, QStringLiteral("Supprimer la copie \"a\" ?"));
        QCOMPARE(MessageBox::shown().first().kind, MessageBox::Kind::Warning);
        // Yes removes the file and No keeps it.
        QCOMPARE(QFile::exists(copies("a.sv4")), answer == QMessageBox::No);
        QCOMPARE(readFileOrMissing(backup + "/Documents/notes.txt"), QByteArray("notes"));
        // The listing follows: no panel after deleting, one after declining.
        QCOMPARE(view->panels().size(), answer == QMessageBox::No ? 1 : 0);
    }

    // With the reinitialisation dialog set, delete and reinitialise go through it.
    void reinitDialogSeam()
    {
        // Reinitialising without a dialog set shows a not-available box instead of doing anything.
        writeJob(copies("a.sv4"), panelJob("A"));
        auto view = makeView(TSaveRestore::Save);
        view->setSelectedFile(copies("a.sv4"));
        {
            std::unique_ptr<QMenu> menu(view->createPanelMenu(view.get()));
            // Answer for the not-available box.
            MessageBox::setNextAnswer(QMessageBox::Ok);
            // The menu's captions keep their "&" shortcut markers, so those are part of the text
            // searched for.
            findAction(menu.get(), QString::fromUtf8("Ré&initialiser"))->trigger();
            QCOMPARE(MessageBox::shown().first().text,
                     QString::fromUtf8("Cette fonction n'est pas encore disponible."));
        }
        QList<QPair<QString, bool>> calls;
        // With a dialog set, both actions call it with the file: false for reinitialise and true
        // for delete.
        view->setReinitDialog([&calls](QWidget *, const QString &file, bool deleteMode) {
            calls.append({file, deleteMode});
            // Returning false means nothing was done, so the file must remain.
            return false;
        });
        view->setSelectedFile(copies("a.sv4"));
        std::unique_ptr<QMenu> menu(view->createPanelMenu(view.get()));
        findAction(menu.get(), QString::fromUtf8("Ré&initialiser"))->trigger();
        // The same menu is used again; the selection was set before it was built.
        findAction(menu.get(), QString::fromUtf8("S&upprimer"))->trigger();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0), qMakePair(copies("a.sv4"), false));
        QCOMPARE(calls.at(1), qMakePair(copies("a.sv4"), true));
        QVERIFY(QFile::exists(copies("a.sv4")));
        // Reinitialising is for jobs only.
        writeFile(copies("g.sg4"), "[GroupFiles]\n");
        view->setSelectedFile(copies("g.sg4"));
        std::unique_ptr<QMenu> groupMenu(view->createPanelMenu(view.get()));
        // For a group the entry exists but is disabled.
        QVERIFY(!findAction(groupMenu.get(), QString::fromUtf8("Ré&initialiser"))->isEnabled());
    }

    // The entries marked for saving only are disabled while restoring.
    void menuByFlavour_data()
    {
        // Flavour 0 saves and 1 restores.
        QTest::addColumn<int>("flavour");
        QTest::newRow("save") << 0;
        QTest::newRow("restore") << 1;
    }
    void menuByFlavour()
    {
        QFETCH(int, flavour);
        writeJob(copies("a.sv4"), panelJob("A"));
        auto view = makeView(flavour);
        view->setSelectedFile(copies("a.sv4"));
        std::unique_ptr<QMenu> menu(view->createPanelMenu(view.get()));
        // These four are save-only, enabled only in flavour 0.
        for (const char *text : {"Sauvegarde au &démarrage", "Sauvegarde à la &fermeture", "&Sauvegarder",
                                 "Ajouter à la liste &groupée"}) {
            QAction *action = findAction(menu.get(), QString::fromUtf8(text));
            QVERIFY2(action, text);
            QCOMPARE(action->isEnabled(), flavour == 0);
        }
        // The rest stay enabled in both flavours.
        for (const char *text :
             {"Copier &chemin", "Copier &GUID", "&Propriétés du fichier", "Voir comme &texte", "Voir source",
              "Voir cible", "Re&nommer", "&Restaurer", "&Editer", "S&upprimer", "Créer r&accourci"}) {
            QAction *action = findAction(menu.get(), QString::fromUtf8(text));
            QVERIFY2(action && action->isEnabled(), text);
        }
    }

    // The menu's own commands on the file: session flags, clipboard, text view.
    void menuCommands()
    {
        // The GUID is stored in the job so the copy-GUID entry has something to put on the
        // clipboard.
        writeJob(copies("a.sv4"), test::with(panelJob("A"), {{"Infos/GUID", "{1234}"}}));
        auto view = makeView(TSaveRestore::Save);
        // Selects the file and builds a fresh menu for each command, then triggers the entry by
        // caption; a missing caption would dereference null.
        auto run = [&](const char *text) {
            view->setSelectedFile(copies("a.sv4"));
            std::unique_ptr<QMenu> menu(view->createPanelMenu(view.get()));
            findAction(menu.get(), QString::fromUtf8(text))->trigger();
        };
        // Run at start-up stores schedule value 1 in the job.
        run("Sauvegarde au &démarrage");
        QCOMPARE(shared::ReadStaticSchedule(copies("a.sv4")), 1);
        run("Sauvegarde à la &fermeture");
        // Run at shutdown replaces it with 3.
        QCOMPARE(shared::ReadStaticSchedule(copies("a.sv4")), 3);
        run("Copier &chemin");
        QCOMPARE(QApplication::clipboard()->text(), copies("a.sv4"));
        run("Copier &GUID");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("{1234}"));
        run("Voir comme &texte");
        QCOMPARE(m_opened, QStringList{copies("a.sv4")});
        run("&Sauvegarder");
        run("&Restaurer");
        QCOMPARE(m_started.size(), 2);
        // The menu's save and restore start the same commands as the panel's links.
        QCOMPARE(m_started.at(0).args, QStringList{copies("a.sv4")});
        QCOMPARE(m_started.at(1).args, (QStringList{copies("a.sv4"), "/restore"}));
        // Adding twice keeps one entry, the case-blind duplicate rule of groupListEditing.
        run("Ajouter à la liste &groupée");
        run("Ajouter à la liste &groupée");
        QCOMPARE(view->groupList(), QStringList{copies("a.sv4")});
    }

    // The properties window shows labels named after each field, found by object name.
    void propertiesWindow()
    {
        writeJob(copies("a.sv4"), test::with(panelJob("Mes papiers", 1), {{"Infos/GUID", "{abcd}"}}));
        TSaveRestore view;
        std::unique_ptr<QDialog> dialog(view.createPropertiesWindow(copies("a.sv4"), nullptr));
        auto text = [&](const char *name) {
            auto *label = dialog->findChild<QLabel *>(name);
            return label ? label->text() : QStringLiteral("<none>");
        };
        QCOMPARE(text("name"), QStringLiteral("a.sv4"));
        QCOMPARE(text("folder"), m_copies);
        // Method 1 without compression reads as a plain mirror.
        QCOMPARE(text("description"), QStringLiteral("Mes papiers [Sauvegarde miroir]"));
        QCOMPARE(text("sources"), QStringLiteral("/home/u/Documents, /home/u/Images"));
        QCOMPARE(text("destination"), QStringLiteral("/media/backup"));
        QCOMPARE(text("guid"), QStringLiteral("{abcd}"));
        // The size is the file's real size in the shared size format.
        QCOMPARE(text("size"), shared::FormatSize(QFileInfo(copies("a.sv4")).size()));
        QVERIFY(dialog->windowTitle().contains("a.sv4"));
    }

    // The launcher runs svkernel on the file, survives odd characters, replaces an older one, and
    // passes the desktop's own check.
    void desktopShortcut_data()
    {
        // The second name holds quotes, a dollar sign, a backtick, a percent and a backslash, all
        // special in a launcher's Exec line.
        QTest::addColumn<int>("flavour");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("save") << 0 << "Mes papiers.sv4";
        // Restoring adds "/restore" to the launcher's command.
        QTest::newRow("restore, odd name") << 1 << "a \"b\" $HOME `x` 100%\\.sv4";
    }
    void desktopShortcut()
    {
        QFETCH(int, flavour);
        QFETCH(QString, fileName);
        const QString file = copies(fileName);
        writeJob(file, panelJob("A"));
        auto view = makeView(flavour);
        const QString launcher = elsewhere("raccourci.desktop");
        // An older launcher at the same path must be replaced entirely.
        writeFile(launcher, "old launcher");
        QString error;
        // The launcher must also be made executable, as checked below.
        QVERIFY2(view->createShortcut(file, launcher, &error), qPrintable(error));
        const QString text = QString::fromUtf8(readFile(launcher));
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(!text.contains("old launcher"));
        QVERIFY(QFileInfo(launcher).isExecutable());
        QStringList expectedArgs{file};
        if (flavour == 1)
            expectedArgs << "/restore";
        // Reading the Exec line back the way a desktop does gives the same arguments.
        const QString exec = text.section("\nExec=", 1).section('\n', 0, 0);
        // First undoes the key-file level escape, where a doubled backslash stands for one.
        QString unescaped;
        for (int i = 0; i < exec.size(); ++i) {
            // Only a backslash followed by another collapses; a lone backslash is kept for the
            // quoting pass.
            if (exec.at(i) == '\\' && i + 1 < exec.size() && exec.at(i + 1) == '\\') {
                unescaped += '\\';
                ++i;
            } else {
                unescaped += exec.at(i);
            }
        }
        // Then splits the Exec value the way a desktop reads it: spaces separate arguments outside
        // quotes, and inside quotes a backslash takes the next character as it is.
        QStringList parsed;
        QString current;
        // any records that quotes were seen, so an argument written as "" still counts though
        // empty.
        bool quoted = false, any = false;
        for (int i = 0; i < unescaped.size(); ++i) {
            const QChar c = unescaped.at(i);
            // Backslash escapes apply only inside quotes, matching how the launcher quotes each
            // argument.
            if (quoted && c == '\\' && i + 1 < unescaped.size()) {
                current += unescaped.at(++i);
            } else if (c == '"') {
                // The quote marks themselves are dropped and only toggle the quoted state.
                quoted = !quoted;
                any = true;
            } else if (c == '%' && i + 1 < unescaped.size() && unescaped.at(i + 1) == '%') {
                // A doubled percent stands for one literal percent, so "100%" survives as written.
                current += '%';
                ++i;
            } else if (c == ' ' && !quoted) {
                // A run of spaces outside quotes yields no empty arguments unless quotes were
                // seen.
                if (any || !current.isEmpty())
                    parsed << current;
                current.clear();
                any = false;
            } else {
                current += c;
            }
        }
        // The last argument has no space after it and is added here.
        parsed << current;
        // Parsing back must give the engine's path followed by the file and, when restoring,
        // "/restore".
        QCOMPARE(parsed, QStringList{QStringLiteral(SV_BIN_DIR "/svkernel")} + expectedArgs);
        // The desktop's own validator runs only where it is installed; elsewhere this part is
        // skipped silently.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validator.isEmpty()) {
            QProcess check;
            check.start(validator, {launcher});
            QVERIFY(check.waitForFinished());
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }
    }

    void shortcutWithoutEngine()
    {
        writeJob(copies("a.sv4"), panelJob("A"));
        // Points the bin folder at a folder where no engine exists.
        QVERIFY(
            shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir, elsewhere("bin") + "/"));
        TSaveRestore view;
        QString error;
        QVERIFY(!view.createShortcut(copies("a.sv4"), elsewhere("x.desktop"), &error));
        // Put back before comparing, because a failing QCOMPARE returns at once and would leave
        // later tests with the wrong bin folder.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir,
                                       QStringLiteral(SV_BIN_DIR "/")));
        // The error names the missing engine path in lower case.
        QCOMPARE(error, QString::fromUtf8(
                            "CreateFileShortcut => Echec fonction CreateFileShortcut (fichier %1 non trouvé)")
                            .arg((elsewhere("bin") + "/svkernel").toLower()));
        // Nothing is written when the engine is missing.
        QVERIFY(!QFile::exists(elsewhere("x.desktop")));
    }

    // Tree: new folder, in-place rename (never the copies folder itself), refused names.
    void folderTree()
    {
        // The job in Travail shows that panels follow the current folder when it is renamed.
        QVERIFY(QDir().mkpath(copies("Travail")));
        writeJob(copies("Travail/t.sv4"), panelJob("T"));
        auto view = makeView(TSaveRestore::Save);
        QVERIFY(view->createFolder("Nouveau"));
        // A name with a slash is refused rather than creating nested folders.
        QVERIFY(!view->createFolder("a/b"));
        QCOMPARE(view->treeFolders(), (QStringList{m_copies, copies("Nouveau"), copies("Travail")}));
        view->updatePath(copies("Travail"));
        // Renaming the folder being viewed moves the view to the new path and keeps listing its
        // job.
        QVERIFY(view->renameTreeFolder(copies("Travail"), "Bureau"));
        QCOMPARE(view->currentFolder(), copies("Bureau"));
        QCOMPARE(titlesOf(view->panels()), QStringList{"t"});
        // The copies folder itself can never be renamed.
        QVERIFY(!view->renameTreeFolder(m_copies, "Autre"));
        // A name with ':' is refused without any box.
        QVERIFY(!view->renameTreeFolder(copies("Bureau"), "x:y"));
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // An existing name is refused after a box answered Ok, leaving both folders and the job in
        // place.
        QVERIFY(!view->renameTreeFolder(copies("Bureau"), "Nouveau"));
        QVERIFY(QFile::exists(copies("Bureau/t.sv4")));
        QVERIFY(QFileInfo(copies("Nouveau")).isDir());
    }

    // Importing: copies into the current folder with the overwrite and user-data questions, and
    // links written for a file elsewhere.
    void importCopiesAndLinks()
    {
        // Sources live outside the copies folder; the import copies them and leaves them in place.
        const QString source = elsewhere("import/a.sv4");
        // a.sv4 carries user data, a GUID and a last run, so the import asks whether to keep it.
        writeJob(source, test::with(panelJob("A"),
                                    {{"Infos/GUID", "{g}"}, {"Infos/LastRun", "01/01/2024 10:00:00"}}));
        writeJob(elsewhere("import/b.sv4"), panelJob("B"));
        writeFile(copies("b.sv4"), "mine");
        auto view = makeView(TSaveRestore::Save);
        // Answers are taken in asking order, which follows the order of the files passed.
        MessageBox::setNextAnswer(QMessageBox::No); // user data of a.sv4: reset
        MessageBox::setNextAnswer(QMessageBox::No); // b.sv4 exists: keep mine
        MessageBox::setNextAnswer(QMessageBox::Ok); // the summary
        // b.sv4 already exists in the copies folder, which raises the overwrite question.
        view->importCopies({source, elsewhere("import/b.sv4")});
        QCOMPARE(readFileOrMissing(copies("b.sv4")), QByteArray("mine"));
        QVERIFY(QFile::exists(copies("a.sv4")));
        QVERIFY(QFile::exists(source));
        // Resetting user data keeps the GUID but drops the last run.
        QCOMPARE(shared::ReadJobGuid(copies("a.sv4")), QStringLiteral("{g}"));
        QVERIFY(!readFile(copies("a.sv4")).contains("LastRun"));
        QCOMPARE(MessageBox::shown().last().text,
                 QString::fromUtf8("Les copies importées avec succès sont :\n\na.sv4"));

        // A link is written for a file outside the copies folder; the name gets an uppercase
        // ".SL4".
        view->importLinks({elsewhere("import/b.sv4")});
        // Importing only marks the listing for refresh; idleWork below performs it and clears the
        // mark.
        QVERIFY(view->refreshWanted());
        QCOMPARE(shared::ReadLinkTarget(copies("b.SL4")), elsewhere("import/b.sv4"));
        view->idleWork();
        QVERIFY(!view->refreshWanted());
        QCOMPARE(view->panels().size(), 3); // a, b and the link's target
    }

    // Thousands of jobs list at once; only the panels in view read their files.
    void twoThousandJobs()
    {
        // Names padded to four digits so name order matches number order, from job0000 to job1999.
        for (int i = 0; i < 2000; ++i)
            writeFile(copies(QStringLiteral("job%1.sv4").arg(i, 4, 10, QLatin1Char('0'))),
                      "[Copy]\nMethod=0\nSource=/s\nDestination=/d\n[Infos]\nDescription=Job\n");
        TSaveRestore view;
        view.resize(900, 600);
        view.setFlavour(TSaveRestore::Restore);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // All 2000 panels exist at once, but only the first, in view, is built.
        QTRY_VERIFY(view.panels().size() == 2000 && view.panels().first()->isBuilt());
        QCOMPARE(view.panels().first()->titleText(), QStringLiteral("job0000"));
        // The last panel is far out of view and has not read its file.
        QVERIFY(!view.panels().last()->isBuilt());
        // Scrolling to the last panel's position, 1999 panel heights down, makes it visible and so
        // built.
        view.findChild<QScrollArea *>("panelArea")->verticalScrollBar()->setValue(1999 * TSvPanel::kHeight);
        QTRY_VERIFY(view.panels().last()->isBuilt());
        QCOMPARE(view.panels().last()->titleText(), QStringLiteral("job1999"));
    }

    // With SV_SCREENSHOT_DIR set, saves a picture of each flavour there for a person to look at.
    void screenshots()
    {
        // The pictures are only for a person to look at, so without the variable the test is
        // skipped and asserts nothing about layout.
        const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("SV_SCREENSHOT_DIR not set");
        QVERIFY(QDir().mkpath(copies("R&D")));
        QVERIFY(QDir().mkpath(copies("Bureau/Archives")));
        writeJob(copies("Documents.sv4"),
                 test::with(panelJob("Mes documents de travail", 1),
                            {{"Infos/Owner", "Paul"},
                             {"ZipOpt/Use", "1"},
                             {"Infos/LastRun", shared::JobFile::formatDateTime(
                                                   QDateTime::currentDateTime().addSecs(-7200))}}));
        writeJob(copies("Photos.sv4"),
                 {{"Copy/Method", "0"},
                  {"Copy/Source", "/home/paul/Images/Vacances 2025|/home/paul/Images/Famille"},
                  {"Copy/Destination", ""},
                  {"Infos/Description", "Photos de famille"}});
        writeJob(copies("Synchro.sv4"), {{"Copy/Method", "2"},
                                         {"Copy/Source", "/home/paul/Projets"},
                                         {"Copy/Destination", "/media/usb/Projets"},
                                         {"Infos/Description", "Projets sur la clé"}});
        writeFile(
            copies("Tout.sg4"),
            ("[GroupFiles]\n" + copies("Documents.sv4") + "=1\n" + copies("Photos.sv4") + "=1\n").toUtf8());
        // A view with a mirror job, a job with a destination chosen at run time, a
        // synchronisation, a group and a non-empty grouped list, so one picture shows each kind.
        TSaveRestore view;
        view.resize(1000, 640);
        view.addToGroupList(copies("Documents.sv4"));
        view.addToGroupList(copies("Photos.sv4"));
        view.setFlavour(TSaveRestore::Save);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // One picture per flavour, with a short wait after each switch for the view to redraw.
        for (int flavour : {0, 1}) {
            view.setFlavour(flavour);
            QTest::qWait(200);
            QVERIFY(view.grab().save(QStringLiteral("%1/copies%2.png").arg(folder).arg(flavour)));
        }
        // R&D holds no jobs, so this picture shows the empty-folder panel.
        view.updatePath(copies("R&D"));
        QTest::qWait(200);
        QVERIFY(view.grab().save(QStringLiteral("%1/empty.png").arg(folder)));
        // The properties window is shown and grabbed on its own.
        std::unique_ptr<QDialog> dialog(view.createPropertiesWindow(copies("Documents.sv4"), nullptr));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->grab().save(QStringLiteral("%1/properties.png").arg(folder)));
    }

    // "Sauvegarder" on a panel starts the real engine with the command line the console gives.
    void realRunFromSaveLink()
    {
        // The source has a nested folder, so the run must copy subfolders too.
        const QString source = elsewhere("Documents");
        const QString target = elsewhere("Sauvegardes");
        writeFile(source + "/notes.txt", "notes");
        writeFile(source + "/Lettres/courses.txt", "pain, lait");
        QVERIFY(QDir().mkpath(target));
        // A real copy job from the source to the target.
        writeJob(copies("docs.sv4"), test::copyJob(source, target));
        auto view = makeView(TSaveRestore::Save);
        TSvPanel *panel = view->panels().first();
        panel->ensureBuilt();
        // The link's start is caught by the hook; the test then replays the same command itself.
        Q_EMIT linkLabel(panel, "a:1")->linkActivated("a:1");
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started.first().program, QStringLiteral(SV_BIN_DIR "/svkernel"));
        // The engine runs offscreen in a headless environment, so no window is needed.
        QProcess process;
        process.setProcessEnvironment(test::headlessEnvironment({{"QT_QPA_PLATFORM", "offscreen"}}));
        process.start(m_started.first().program, m_started.first().args);
        QVERIFY(process.waitForStarted());
        // The engine gets up to 120000 ms, two minutes, to finish, and must exit with 0.
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        // The run puts the source folder under the target, keeping its name "Documents" and its
        // nested folder.
        QCOMPARE(readFileOrMissing(target + "/Documents/notes.txt"), QByteArray("notes"));
        QCOMPARE(readFileOrMissing(target + "/Documents/Lettres/courses.txt"), QByteArray("pain, lait"));
        // The run stamps the job, and the panel says so once rebuilt.
        view->updatePath();
        // updatePath() without a folder rebuilds the panels, so the panel read here is a new one
        // that has read the stamped job.
        TSvPanel *after = view->panels().first();
        // Widened, because a narrow panel hides the last run.
        after->resize(2000, TSvPanel::kHeight);
        after->ensureBuilt();
        QCOMPARE(after->lastRunText(), QStringLiteral("Dernier lancement : Tout de suite"));
    }
};

// Gives the test a QApplication, needed for widgets, the clipboard and events.
QTEST_MAIN(TestConsoleCopies)
#include "TestConsoleCopies.moc"
