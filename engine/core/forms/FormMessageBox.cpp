#include "FormMessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <optional>

namespace sv::engine::forms {

namespace {
std::optional<MsgAnswer> g_nextAnswer;
QString g_lastCaption;
QString g_lastText;

QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

MsgAnswer showMessageBox(QWidget *parent, const QString &caption, const QString &text, MsgIcon icon,
                         MsgButtons buttons)
{
    g_lastCaption = caption;
    g_lastText = text;
    if (g_nextAnswer) {
        const MsgAnswer answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }

    // Texts keep "\r\n" where they are stored; a label only needs the line feed.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(toIcon(icon), caption, shown, QMessageBox::NoButton, parent);
    QAbstractButton *ok = nullptr;
    QAbstractButton *cancel = nullptr;
    QAbstractButton *yes = nullptr;
    QAbstractButton *no = nullptr;
    switch (buttons) {
    case MsgButtons::Ok:
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        break;
    case MsgButtons::OkCancel:
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
        break;
    case MsgButtons::YesNo:
        yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
        box.setEscapeButton(no);
        break;
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked && clicked == ok)
        return MsgAnswer::Ok;
    if (clicked && clicked == yes)
        return MsgAnswer::Yes;
    if (buttons == MsgButtons::YesNo)
        return MsgAnswer::No;
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    (void)cancel;
    return MsgAnswer::Cancel;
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
