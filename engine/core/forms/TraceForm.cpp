#include "TraceForm.h"

#include "shared/widgets/MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sv::engine::forms {

namespace {

// The trace windows opened by this process and not yet closed.
QList<QPointer<TTraceForm>> &openForms()
{
    static QList<QPointer<TTraceForm>> forms;
    return forms;
}

bool anyTraceFormVisible()
{
    for (const QPointer<TTraceForm> &form : std::as_const(openForms())) {
        if (form && form->isVisible())
            return true;
    }
    return false;
}

// The engine's side of one run's trace window. The person may close the window while the run
// goes on: the remaining lines are then dropped.
class FormTraceView final : public TraceView
{
public:
    FormTraceView()
    {
        m_form = new TTraceForm;
        m_form->setAttribute(Qt::WA_DeleteOnClose);
        openForms().append(m_form);
        m_form->show();
        m_form->raise();
    }
    void appendLine(const QString &text, TraceKind kind) override
    {
        if (m_form)
            m_form->appendLine(text, kind);
    }

private:
    QPointer<TTraceForm> m_form;
};

} // namespace

TTraceForm::TTraceForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TTraceForm"));
    setWindowTitle(QStringLiteral("Sarvio"));
    setModal(false);
    resize(760, 460);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("MemoTrace"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Bright colours read well on a dark pane only: the pane is dark whatever the desktop theme.
    QPalette palette = m_log->palette();
    palette.setColor(QPalette::Base, background());
    palette.setColor(QPalette::Text, colourOf(TraceKind::Phase));
    m_log->setPalette(palette);
    m_log->setBackgroundVisible(false);
    for (int kind = 0; kind < kTraceKindCount; ++kind)
        m_formats[kind].setForeground(colourOf(static_cast<TraceKind>(kind)));

    m_save = new QPushButton(QStringLiteral("&Enregistrer..."), this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    connect(m_save, &QPushButton::clicked, this, &TTraceForm::onSave);
    m_close = new QPushButton(QStringLiteral("&Fermer"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addLayout(buttons);

    askSavePath = [](QWidget *owner) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Enregistrer sous..."),
                                            QStringLiteral("Trace.txt"),
                                            QStringLiteral("Fichiers texte (*.txt);;Tous (*)"));
    };
    m_sinceEvents.start();
}

QColor TTraceForm::colourOf(TraceKind kind)
{
    switch (kind) {
    case TraceKind::Folder:
        return QColor(0x55, 0x99, 0xff); // bright blue
    case TraceKind::Done:
        return QColor(0x33, 0xcc, 0x33); // green
    case TraceKind::Error:
        return QColor(0xff, 0x55, 0x55); // bright red
    case TraceKind::Copied:
        return QColor(0x66, 0xff, 0x66); // bright green
    default:
        return QColor(0xf0, 0xf0, 0xf0); // white
    }
}

QColor TTraceForm::background()
{
    return QColor(0x12, 0x12, 0x12);
}

void TTraceForm::appendLine(const QString &text, TraceKind kind)
{
    QScrollBar *bar = m_log->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_log->document()->isEmpty())
        cursor.insertBlock();
    // One line per call: a line break inside the text would pass for a line of its own.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int index = static_cast<int>(kind);
    cursor.insertText(line, m_formats[index >= 0 && index < kTraceKindCount ? index : 0]);
    // Follows the trace unless the person scrolled back to read.
    if (atEnd)
        bar->setValue(bar->maximum());
    // The run pumps events between files; a phase that traces much without copying must not
    // freeze the window either.
    if (m_sinceEvents.elapsed() >= 100) {
        m_sinceEvents.restart();
        QCoreApplication::processEvents();
    }
}

bool TTraceForm::saveTo(const QString &path, QString *error) const
{
    QSaveFile file(path);
    QByteArray text = m_log->toPlainText().toUtf8();
    if (!text.isEmpty())
        text += '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Impossible d'enregistrer la trace dans \"%1\".\r\n%2")
                         .arg(path, file.errorString());
        return false;
    }
    return true;
}

void TTraceForm::onSave()
{
    const QString path = askSavePath ? askSavePath(this) : QString();
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        shared::MessageBox::critical(this, error);
}

void installTraceWindows()
{
    TraceConsole::setViewFactory([] { return std::make_unique<FormTraceView>(); });
}

void waitForTraceWindows()
{
    while (anyTraceFormVisible()) {
        QEventLoop loop;
        for (const QPointer<TTraceForm> &form : std::as_const(openForms())) {
            if (form)
                QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
            if (form)
                QObject::connect(form, &QDialog::finished, &loop, &QEventLoop::quit);
        }
        loop.exec();
    }
    openForms().clear();
}

} // namespace sv::engine::forms
