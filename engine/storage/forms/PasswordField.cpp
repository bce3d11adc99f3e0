/*
 * Creates a line edit for passwords: masked echo, a style sheet for the mask character, and input
 * hints that mark the text hidden and sensitive and turn off word prediction.
 */
#include "PasswordField.h"

#include <QLineEdit>

namespace sv::engine::forms {

QLineEdit *makePasswordField(const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return field;
}

} // namespace sv::engine::forms
