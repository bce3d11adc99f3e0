/*
 * Non-modal copy window with a "Progression" page and an "Avertissements" page. The "Progression"
 * page shows the analysis picture, then the file picture, paths, size, file bar or archive line,
 * and status. The "Avertissements" page holds one warning per row. The engine calls start() with
 * its TCopyRun to reset and show the window, then feeds the setters, which mostly store values.
 * refresh() puts those values on screen at most once per kRefreshMs and processes pending events.
 * Pause and cancel write pauseRequested and cancelRequested into the shared run. closeByEngine()
 * closes without the abandon question that any other close asks.
 */
#include "MainCopyForm.h"

#include "FormMessageBox.h"
#include "PathLabel.h"
#include "engine/core/DuvarelRec.h"
#include "platform/Clock.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {
const QString kTitle = QStringLiteral("Sarvio");
const QString kPausedSuffix = QStringLiteral(" [En pause]");
const QString kArchiveAdding = QStringLiteral("(Ajout des fichiers à l'archive...)");
// Splits perFileDisplay's text into source and target.
const QString kPathSeparator = QStringLiteral(" -> ");

QLabel *pictureLabel(const QString &name, const QIcon &icon, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(32, 32);
    label->setPixmap(icon.pixmap(32, 32));
    return label;
}
} // namespace

TMainCopyForm::TMainCopyForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMainCopyForm"));
    setWindowTitle(kTitle);
    // Non-modal, so the engine keeps running and calls into it.
    setModal(false);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));

    // Page "Progression".
    auto *progress = new QWidget(m_pages);
    progress->setObjectName(QStringLiteral("tsProgress"));
    m_searchPicture = pictureLabel(QStringLiteral("imgSearch"),
                                   QIcon::fromTheme(QStringLiteral("system-search"),
                                                    style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                                   progress);
    m_analyse = new QLabel(QStringLiteral("Analyse..."), progress);
    m_analyse->setObjectName(QStringLiteral("lblAnalyse"));
    m_filePicture =
        pictureLabel(QStringLiteral("imgFile"), style()->standardIcon(QStyle::SP_FileIcon), progress);
    m_sourceLabel = new TPathLabel(progress);
    m_sourceLabel->setObjectName(QStringLiteral("lblSource"));
    m_targetLabel = new TPathLabel(progress);
    m_targetLabel->setObjectName(QStringLiteral("lblTarget"));
    m_sizeLabel = new QLabel(progress);
    m_sizeLabel->setObjectName(QStringLiteral("lblSize"));
    m_fileBar = new QProgressBar(progress);
    m_fileBar->setObjectName(QStringLiteral("pbFile"));
    m_fileBar->setRange(0, 100);
    m_archiveLabel = new QLabel(progress);
    m_archiveLabel->setObjectName(QStringLiteral("lblArchive"));
    m_archiveLabel->setVisible(false);
    m_statusLabel = new QLabel(progress);
    m_statusLabel->setObjectName(QStringLiteral("lblStatus"));
    m_statusLabel->setTextFormat(Qt::RichText);
    // Plain text keeps a file or archive name containing '<' from being read as markup, while the
    // status line stays rich for its bold prefix.
    for (QLabel *l : {m_sizeLabel, m_archiveLabel})
        l->setTextFormat(Qt::PlainText);
    // An archive name may be as long as a path.
    m_archiveLabel->setWordWrap(true);

    auto *pictures = new QVBoxLayout;
    pictures->addWidget(m_searchPicture);
    pictures->addWidget(m_filePicture);
    pictures->addStretch(1);
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_analyse);
    texts->addWidget(m_sourceLabel);
    texts->addWidget(m_targetLabel);
    texts->addWidget(m_sizeLabel);
    texts->addWidget(m_fileBar);
    texts->addWidget(m_archiveLabel);
    texts->addStretch(1);
    texts->addWidget(m_statusLabel);
    auto *progressLayout = new QHBoxLayout(progress);
    progressLayout->addLayout(pictures);
    progressLayout->addLayout(texts, 1);
    m_pages->addTab(progress, QStringLiteral("Progression"));

    // Page "Avertissements".
    auto *warningsPage = new QWidget(m_pages);
    warningsPage->setObjectName(QStringLiteral("tsWarnings"));
    m_warnings = new QTreeWidget(warningsPage);
    m_warnings->setObjectName(QStringLiteral("lvWarnings"));
    m_warnings->setColumnCount(1);
    m_warnings->setHeaderLabels({QStringLiteral("Description :")});
    m_warnings->setRootIsDecorated(false);
    m_warnings->setUniformRowHeights(true);
    // A right-click on the list shows the three actions added to it below.
    m_warnings->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copyAction = new QAction(QStringLiteral("&Copier le texte"), m_warnings);
    copyAction->setObjectName(QStringLiteral("actCopy"));
    auto *cutAction = new QAction(QStringLiteral("Co&uper le texte"), m_warnings);
    cutAction->setObjectName(QStringLiteral("actCut"));
    auto *clearAction = new QAction(QStringLiteral("&Effacer le texte"), m_warnings);
    clearAction->setObjectName(QStringLiteral("actClear"));
    connect(copyAction, &QAction::triggered, this, &TMainCopyForm::copyWarnings);
    connect(cutAction, &QAction::triggered, this, &TMainCopyForm::cutWarnings);
    connect(clearAction, &QAction::triggered, this, &TMainCopyForm::clearWarnings);
    m_warnings->addActions({copyAction, cutAction, clearAction});
    auto *warningsLayout = new QVBoxLayout(warningsPage);
    warningsLayout->addWidget(m_warnings);
    m_pages->addTab(warningsPage, QStringLiteral("Avertissements"));

    auto *about = new QLabel(QStringLiteral("<a href=\"about\">A propos d'Sarvio</a>"), this);
    about->setObjectName(QStringLiteral("lblAbout"));
    about->setTextFormat(Qt::RichText);
    connect(about, &QLabel::linkActivated, this, &TMainCopyForm::showAbout);

    m_pause = new QPushButton(this);
    m_pause->setObjectName(QStringLiteral("btnPause"));
    // Enter never presses Pause or Cancel.
    m_pause->setAutoDefault(false);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_pause, &QPushButton::clicked, this, &TMainCopyForm::togglePause);
    connect(m_cancel, &QPushButton::clicked, this, &TMainCopyForm::askCancel);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(about);
    bottom->addStretch(1);
    bottom->addWidget(m_pause);
    bottom->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);
    resize(480, 280);
}

TMainCopyForm::~TMainCopyForm() = default;

void TMainCopyForm::start(TCopyRun *run)
{
    // The run is not owned; pause and cancel write into it only while it is non-null.
    m_run = run;
    m_paused = false;
    m_engineClosing = false;
    m_firstFile = true;
    m_iconShown = false;
    // The AutoShowWarn setting is read once per run, at start.
    m_autoShowWarn = sv::shared::readSetting(sv::shared::Setting::AutoShowWarn);
    setWindowTitle(kTitle);
    m_pause->setText(QStringLiteral("&Pause"));
    m_pause->setToolTip(QStringLiteral("Cliquez ici pour mettre la copie en pause"));
    m_cancel->setText(QStringLiteral("&Annuler"));
    m_cancel->setToolTip(QStringLiteral("Cliquez ici pour annuler la copie"));
    m_source.clear();
    m_target.clear();
    m_sizeText.clear();
    m_statusText.clear();
    m_percent = 0;
    m_sourceLabel->setPath(QString());
    m_targetLabel->setPath(QString());
    for (QLabel *l : {m_sizeLabel, m_statusLabel})
        l->clear();
    m_fileBar->setValue(0);
    m_searchPicture->setVisible(true);
    m_analyse->setVisible(true);
    m_filePicture->setVisible(false);
    // Each run starts with the generic file icon again.
    m_filePicture->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    m_pages->setCurrentIndex(0);
    // The first refresh goes straight to the screen.
    m_lastRefresh = Clock::elapsedMs() - kRefreshMs;
    setCursor(Qt::BusyCursor);
    show();
}

void TMainCopyForm::closeByEngine()
{
    // Set before close() so that closeEvent accepts without asking.
    m_engineClosing = true;
    unsetCursor();
    close();
}

void TMainCopyForm::setArchiveLayout(const QString &archiveName)
{
    m_archiveLayout = true;
    // In the archive layout, archiveProgress() drives the bar and pushToScreen() no longer sets
    // it.
    m_fileBar->setVisible(false);
    m_fileBar->setValue(0);
    m_archiveLabel->setText(QStringLiteral("Ajout des fichiers à %1").arg(archiveName));
    m_archiveLabel->setVisible(true);
}

void TMainCopyForm::perFileDisplay(const QString &text, qint64 size)
{
    // The first file swaps the analysis picture and label for the file picture.
    if (m_firstFile) {
        m_firstFile = false;
        m_searchPicture->setVisible(false);
        m_analyse->setVisible(false);
        m_filePicture->setVisible(true);
    }
    m_sizeText = QStringLiteral("Taille : %1").arg(sv::shared::FormatSize(size));
    // "C:\a.txt -> D:\b.txt" gives source "C:\a.txt" and target "D:\b.txt"; without the separator
    // the whole text is the source and the target keeps its last value.
    const qsizetype arrow = text.indexOf(kPathSeparator);
    if (arrow >= 0) {
        m_source = text.left(arrow);
        m_target = text.mid(arrow + kPathSeparator.size()).trimmed();
    } else {
        m_source = text;
    }
}

void TMainCopyForm::setStatus(int fileCount, double byteTotal)
{
    m_statusText = QStringLiteral("<b>Status : </b> %1 fichier(s) traité(s) (%2)")
                       .arg(fileCount)
                       .arg(sv::shared::FormatSize(static_cast<qint64>(byteTotal)));
}

void TMainCopyForm::setFilePercent(int percent)
{
    // Clamped to 0..100, so 120 is stored as 100 and -5 as 0; the value is shown at the next
    // refresh.
    m_percent = qBound(0, percent, 100);
}

void TMainCopyForm::archiveProgress(int percent)
{
    if (!m_archiveLayout)
        return;
    // From 99 on, the bar gives way to the "adding files" line.
    if (percent >= 99) {
        m_fileBar->setValue(0);
        m_fileBar->setVisible(false);
        m_archiveLabel->setText(kArchiveAdding);
        m_archiveLabel->setVisible(true);
    } else if (percent % 5 == 0 && percent != m_fileBar->value()) {
        m_archiveLabel->setVisible(false);
        m_fileBar->setVisible(true);
        m_fileBar->setValue(qMax(0, percent));
    }
}

void TMainCopyForm::addWarning(const QString &text)
{
    auto *item = new QTreeWidgetItem(m_warnings, {text});
    item->setToolTip(0, text);
    // With AutoShowWarn, each new warning brings the warnings page to the front.
    if (m_autoShowWarn)
        m_pages->setCurrentIndex(1);
}

void TMainCopyForm::showFileIcon(const QString &path)
{
    const qint64 now = Clock::elapsedMs();
    // The first icon is always drawn, and later ones at most once per kIconMs.
    if (m_iconShown && now - m_lastIcon < kIconMs)
        return;
    m_iconShown = true;
    m_lastIcon = now;
    // One provider serves every call and every window.
    static QFileIconProvider provider;
    m_filePicture->setPixmap(provider.icon(QFileInfo(path)).pixmap(32, 32));
}

void TMainCopyForm::refresh()
{
    const qint64 now = Clock::elapsedMs();
    // A call within kRefreshMs of the last push does nothing; the stored values appear at a later
    // call.
    if (now - m_lastRefresh < kRefreshMs)
        return;
    m_lastRefresh = now;
    pushToScreen();
    // Lets clicks on Pause or Cancel and repaints be handled while the caller's copy loop keeps
    // running.
    QCoreApplication::processEvents();
}

void TMainCopyForm::pushToScreen()
{
    // Each path is shortened in its middle to the room its label has, the whole path in its
    // tooltip.
    m_sourceLabel->setPath(m_source, m_source.isEmpty() ? QString() : QStringLiteral("Source :  "));
    m_targetLabel->setPath(m_target, m_target.isEmpty() ? QString() : QStringLiteral("Cible :  "));
    m_sizeLabel->setText(m_sizeText);
    m_statusLabel->setText(m_statusText);
    // In the archive layout, the bar belongs to archiveProgress().
    if (!m_archiveLayout)
        m_fileBar->setValue(m_percent);
}

void TMainCopyForm::setButtonsEnabled(bool enabled)
{
    m_pause->setEnabled(enabled);
    m_cancel->setEnabled(enabled);
}

void TMainCopyForm::setPaused(bool paused)
{
    // Repeating the current state does nothing, so the title cannot get the pause suffix twice.
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (m_run)
        m_run->pauseRequested = paused;
    if (paused) {
        m_pause->setText(QStringLiteral("&Reprendre"));
        // The title is saved so that resuming restores it exactly.
        m_titleBeforePause = windowTitle();
        setWindowTitle(m_titleBeforePause + kPausedSuffix);
        // The busy cursor is dropped while paused and returns on resume.
        unsetCursor();
    } else {
        m_pause->setText(QStringLiteral("&Pause"));
        setWindowTitle(m_titleBeforePause);
        setCursor(Qt::BusyCursor);
    }
}

void TMainCopyForm::togglePause()
{
    setPaused(!m_paused);
}

bool TMainCopyForm::askCancel()
{
    // No or Escape leaves the copy running, and the result false tells closeEvent to keep the
    // window.
    if (showMessageBox(this, kTitle, kAbandonQuestion, MsgIcon::Question, MsgButtons::YesNo) !=
        MsgAnswer::Yes)
        return false;
    // Resuming first restores the title and cursor; the run then gets the cancel request with
    // pause cleared, so a paused copy can notice it.
    setPaused(false);
    if (m_run) {
        m_run->cancelRequested = true;
        m_run->pauseRequested = false;
    }
    return true;
}

void TMainCopyForm::closeEvent(QCloseEvent *event)
{
    // Only the engine's own close skips the question; the close box and Escape must be confirmed.
    if (m_engineClosing || askCancel()) {
        unsetCursor();
        event->accept();
        return;
    }
    event->ignore();
}

// QDialog's own reject would only hide the window without a close event, skipping the question and
// the cancel request.
void TMainCopyForm::reject()
{
    // Escape is a close attempt like the close box.
    close();
}

QStringList TMainCopyForm::warnings() const
{
    QStringList rows;
    rows.reserve(m_warnings->topLevelItemCount());
    for (int i = 0; i < m_warnings->topLevelItemCount(); ++i)
        rows.append(m_warnings->topLevelItem(i)->text(0));
    return rows;
}

void TMainCopyForm::copyWarnings()
{
    // One warning per line, so that the pasted text reads as the list did.
    QGuiApplication::clipboard()->setText(warnings().join(QLatin1Char('\n')));
}

void TMainCopyForm::cutWarnings()
{
    copyWarnings();
    // Cut takes the whole list, not just the selection: everything is copied, then everything is
    // removed.
    clearWarnings();
}

void TMainCopyForm::clearWarnings()
{
    m_warnings->clear();
}

void TMainCopyForm::showAbout()
{
    // Non-modal: the copy goes on behind it.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("A propos d'Sarvio"),
                                QStringLiteral("Sarvio 4\nVersion %1").arg(QStringLiteral(SV_VERSION_TEXT)),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    // Each click makes a new box, which deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace sv::engine::forms
