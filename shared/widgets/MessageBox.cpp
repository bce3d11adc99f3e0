/*
 * Builds and runs every modal box through show(), which the four kind wrappers call with their
 * icon kind. Two function-local statics carry the test seam: a queue of set answers that show()
 * drains before it would build a box, and a capped record of every box asked for, whether the
 * queue or the user answered it. A test queues answers with setNextAnswer before the action that
 * opens a box, reads shown() afterwards, and clears both lists between cases.
 */
#include "MessageBox.h"

#include "shared/TranslatableStrings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QQueue>

namespace sv::shared {

namespace {
// Created on first use and kept for the program's life; every show() call and every seam function
// reads this one queue.
QQueue<QMessageBox::StandardButton> &answers()
{
    static QQueue<QMessageBox::StandardButton> queue;
    return queue;
}

QList<MessageBox::Shown> &shownList()
{
    static QList<MessageBox::Shown> list;
    return list;
}

QMessageBox::Icon iconOf(MessageBox::Kind kind)
{
    switch (kind) {
    case MessageBox::Kind::Error:
        return QMessageBox::Critical;
    case MessageBox::Kind::Warning:
        return QMessageBox::Warning;
    case MessageBox::Kind::Information:
        return QMessageBox::Information;
    case MessageBox::Kind::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four enumerators, which then gets a box without an
    // icon.
    return QMessageBox::NoIcon;
}
} // namespace

QString MessageBox::defaultTitle()
{
    return Txt::ProductName;
}

QMessageBox::StandardButton MessageBox::show(QWidget *parent, Kind kind, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, const QString &title)
{
    QString shownText = text;
    shownText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString shownTitle = title.isEmpty() ? defaultTitle() : title;

    QMessageBox::StandardButton answer;
    // A queued answer replaces the whole box: nothing is built, so parent, default button and
    // captions play no part, yet the call is still recorded below with that answer.
    if (!answers().isEmpty()) {
        answer = answers().dequeue();
    } else {
        QMessageBox box(iconOf(kind), shownTitle, shownText, buttons,
                        parent ? parent : QApplication::activeWindow());
        // NoButton leaves the choice of default to QMessageBox.
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        // The suite speaks French whatever translations the system has.
        static const std::pair<QMessageBox::StandardButton, const char *> kCaptions[] = {
            {QMessageBox::Yes, "&Oui"},         {QMessageBox::No, "&Non"},
            {QMessageBox::Cancel, "Annuler"},   {QMessageBox::Abort, "&Abandonner"},
            {QMessageBox::Retry, "&Réessayer"}, {QMessageBox::Ignore, "&Ignorer"},
        };
        for (const auto &[which, caption] : kCaptions) {
            // button() gives null for a button not in `buttons`, so only the buttons asked for are
            // renamed; Ok is not in the table and keeps its standard caption.
            if (QAbstractButton *b = box.button(which))
                b->setText(QString::fromUtf8(caption));
        }
        // With standard buttons exec() returns the clicked button's StandardButton value, hence
        // the cast.
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    // Kept for tests; a long-running program keeps only the last ones.
    if (shownList().size() >= 100)
        shownList().removeFirst();
    // The oldest entry is dropped before the append, so the record never holds more than 100: the
    // 101st box pushes out the first.
    shownList().append(Shown{kind, shownTitle, shownText, buttons, answer});
    return answer;
}

QMessageBox::StandardButton MessageBox::critical(QWidget *parent, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(parent, Kind::Error, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::warning(QWidget *parent, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return show(parent, Kind::Warning, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::information(QWidget *parent, const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    return show(parent, Kind::Information, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(parent, Kind::Question, text, buttons, defaultButton);
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    answers().enqueue(answer);
}

void MessageBox::clearNextAnswers()
{
    answers().clear();
}

int MessageBox::pendingAnswers()
{
    return static_cast<int>(answers().size());
}

// Returns a copy, so a list a test holds is not changed by later boxes.
QList<MessageBox::Shown> MessageBox::shown()
{
    return shownList();
}

void MessageBox::clearShown()
{
    shownList().clear();
}

} // namespace sv::shared
