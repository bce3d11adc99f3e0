/*
 * Provides the on-screen side of a restore. TRestoreProgressForm is the plain window, and
 * FormRestoreProgress owns one, shows it at once and relays the engine's progress calls to its
 * bars, counter and list, turning the Cancel button into requestCancel. WidgetRestoreUi answers
 * the engine's questions with message boxes, makes a new FormRestoreProgress for each progress
 * window asked for, and picks files through the Qt file dialog.
 */
#include "RestoreProgressForm.h"

#include "engine/core/forms/ColumnLayout.h"
#include "engine/core/forms/FormMessageBox.h"
#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sv::engine::forms {

TRestoreProgressForm::TRestoreProgressForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRestoreProgressForm"));
    setWindowTitle(QStringLiteral("Sarvio - Restauration"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Total des fichiers à restaurer :"), this));
    m_total = new QProgressBar(this);
    m_total->setObjectName(QStringLiteral("pbTotal"));
    layout->addWidget(m_total);
    layout->addWidget(new QLabel(QStringLiteral("Fichier en cours :"), this));
    m_file = new QProgressBar(this);
    m_file->setObjectName(QStringLiteral("pbFile"));
    layout->addWidget(m_file);
    m_counter = new QLabel(QStringLiteral("Initialisation..."), this);
    m_counter->setObjectName(QStringLiteral("lbCounter"));
    layout->addWidget(m_counter);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvState"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Date / Heure :"), QStringLiteral("Etat :")});
    applyColumnRule(m_list);
    // A line names a file and ends with what became of it: both stay in view.
    m_list->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The button only emits cancelPressed; FormRestoreProgress connects that signal to
    // requestCancel.
    connect(m_cancel, &QPushButton::clicked, this, &TRestoreProgressForm::cancelPressed);
    resize(680, 400);
}

// The window is shown at once and deleted by the destructor, so it closes when the engine drops
// this object.
FormRestoreProgress::FormRestoreProgress(QWidget *parent) : m_form(new TRestoreProgressForm(parent))
{
    // The form is the connection's context object, so the connection is removed when the
    // destructor deletes the form.
    QObject::connect(m_form, &TRestoreProgressForm::cancelPressed, m_form, [this] { requestCancel(); });
    m_form->show();
}

FormRestoreProgress::~FormRestoreProgress()
{
    delete m_form;
}

void FormRestoreProgress::setTotalPercent(int percent)
{
    m_form->totalBar()->setValue(percent);
}

void FormRestoreProgress::setFilePercent(int percent)
{
    m_form->fileBar()->setValue(percent);
}

void FormRestoreProgress::setCounterText(const QString &text)
{
    m_form->counter()->setText(text);
}

void FormRestoreProgress::addLine(const QDateTime &when, const QString &text, int decision)
{
    // The date uses the default locale's short format; the text fills the second column and,
    // whole, its tooltip, since the column elides the middle of long lines.
    auto *item = new QTreeWidgetItem(m_form->list(), {QLocale().toString(when, QLocale::ShortFormat), text});
    item->setToolTip(1, text);
    // RestoreDoIt gives the apply mark, RestoreSkip the information mark, and every other decision
    // value the critical mark.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxCritical;
    if (decision == RestoreDoIt)
        icon = QStyle::SP_DialogApplyButton;
    else if (decision == RestoreSkip)
        icon = QStyle::SP_MessageBoxInformation;
    item->setIcon(0, m_form->style()->standardIcon(icon));
    // Lines arrive one at a time, so one removal is enough: the 1001st line makes the count 1001,
    // the oldest line is taken out and freed, and 1000 remain.
    if (m_form->list()->topLevelItemCount() > kShownLines)
        delete m_form->list()->takeTopLevelItem(0);
    m_form->list()->scrollToItem(item);
    // Dates all take the same room: the first line tells the column's width.
    if (m_form->list()->topLevelItemCount() == 1)
        refitColumns(m_form->list());
}

WidgetRestoreUi::WidgetRestoreUi(QWidget *parent) : m_parent(parent) {}

MsgAnswer WidgetRestoreUi::messageBox(const QString &text, MsgIcon icon, MsgButtons buttons)
{
    return showMessageBox(m_parent, QStringLiteral("Sarvio"), text, icon, buttons);
}

int WidgetRestoreUi::abortRetryIgnore(const QString &text, bool warning, int unattended)
{
    (void)unattended;
    const auto answer = shared::MessageBox::show(
        m_parent, warning ? shared::MessageBox::Kind::Warning : shared::MessageBox::Kind::Error, text,
        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoButton,
        QStringLiteral("Sarvio"));
    // Only Retry and Ignore are mapped to their own codes; any other answer, Abort included,
    // becomes DialogAbort.
    if (answer == QMessageBox::Retry)
        return DialogRetry;
    if (answer == QMessageBox::Ignore)
        return DialogIgnore;
    return DialogAbort;
}

std::unique_ptr<RestoreProgress> WidgetRestoreUi::progressWindow()
{
    // Each call makes a new window, shown by the FormRestoreProgress constructor; the caller owns
    // it and closes it by dropping the pointer.
    return std::make_unique<FormRestoreProgress>(m_parent);
}

QString WidgetRestoreUi::openFileDialog(const QString &title, const QString &filter)
{
    QString qtFilter = filter;
    // "Texte (*.x)|*.x" -> "Texte (*.x)"
    const qsizetype bar = qtFilter.indexOf(QLatin1Char('|'));
    if (bar > 0)
        qtFilter = qtFilter.left(bar).trimmed();
    // A cancelled dialog returns an empty string to the engine.
    return QFileDialog::getOpenFileName(m_parent, title, QString(), qtFilter);
}

} // namespace sv::engine::forms
