/*
 * Shows the engine's modal boxes through the shared message box, mapping MsgIcon and MsgButtons
 * onto it and its answer back to MsgAnswer. File-level state lets tests preset the answer of the
 * next box, used once. The caption and text of the last box are recorded whether or not a box was
 * shown.
 */
#include "FormMessageBox.h"

#include "shared/widgets/MessageBox.h"

#include <QMessageBox>
#include <optional>

namespace sv::engine::forms {

namespace {
// A one-shot preset answer; empty means the next box is really shown.
std::optional<MsgAnswer> g_nextAnswer;
QString g_lastCaption;
QString g_lastText;

shared::MessageBox::Kind toKind(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        return shared::MessageBox::Kind::Error;
    case MsgIcon::Warning:
        return shared::MessageBox::Kind::Warning;
    case MsgIcon::Information:
        return shared::MessageBox::Kind::Information;
    case MsgIcon::Question:
        return shared::MessageBox::Kind::Question;
    }
    // A fallback for a value outside the four listed icons.
    return shared::MessageBox::Kind::Information;
}
} // namespace

MsgAnswer showMessageBox(QWidget *parent, const QString &caption, const QString &text, MsgIcon icon,
                         MsgButtons buttons)
{
    // Recorded before the preset check, so tests can read the text of a box that was never shown.
    g_lastCaption = caption;
    g_lastText = text;
    if (g_nextAnswer) {
        const MsgAnswer answer = *g_nextAnswer;
        // Cleared so that the preset answers only one box.
        g_nextAnswer.reset();
        return answer;
    }

    // Every other box of the suite goes through the shared box, which tests can answer too.
    const bool yesNo = buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo;
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (yesNo)
        shown = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == MsgButtons::OkCancel)
        shown = QMessageBox::Ok | QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = shared::MessageBox::show(
        parent, toKind(icon), text, shown,
        buttons == MsgButtons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::NoButton, caption);
    switch (answer) {
    case QMessageBox::Ok:
        return MsgAnswer::Ok;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    default:
        break;
    }
    // Escape or the close box: the answer that changes nothing.
    if (yesNo)
        return MsgAnswer::No;
    // For example, Escape on an OkCancel box gives Cancel, on an Ok box gives Ok, and on any
    // yes/no box gives No.
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

void setNextAnswer(MsgAnswer answer)
{
    g_nextAnswer = answer;
}

void clearNextAnswer()
{
    g_nextAnswer.reset();
}

bool hasNextAnswer()
{
    return g_nextAnswer.has_value();
}

QString lastCaption()
{
    return g_lastCaption;
}

QString lastText()
{
    return g_lastText;
}

} // namespace sv::engine::forms
