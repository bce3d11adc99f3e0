#pragma once

#include "engine/core/EngineUi.h"

#include <QString>

class QWidget;

namespace sv::engine::forms {

// The modal boxes of the engine's windows. Tests answer a box before the click that opens it:
// setNextAnswer() makes the next box return that answer at once without being shown, and the
// box's caption and text stay readable through lastCaption()/lastText().
MsgAnswer showMessageBox(QWidget *parent, const QString &caption, const QString &text, MsgIcon icon,
                         MsgButtons buttons);

void setNextAnswer(MsgAnswer answer);
// Removes an answer that no box has taken yet.
void clearNextAnswer();
bool hasNextAnswer();
QString lastCaption();
QString lastText();

// The question asked before a copy is abandoned, by the copy window and the analysis window.
inline const QString kAbandonQuestion = QStringLiteral(
    "Attention, en abandonnant maintenant la copie, vous risquez \r\nde rendre votre sauvegarde "
    "incohérente.\r\nArrêter ?");

} // namespace sv::engine::forms
