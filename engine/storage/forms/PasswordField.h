#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace sv::engine::forms {

// A password field: masked with "*", never offered to input methods or the clipboard history.
QLineEdit *makePasswordField(const QString &objectName, QWidget *parent);

} // namespace sv::engine::forms
