#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace sv::shared {

// Every modal message box of the suite goes through here, so that a test can answer a box
// before the click that opens it (setNextAnswer) and check what it said (shown()).
// Texts keep their "\r\n" line breaks in the catalogue; the box shows them as "\n".
class MessageBox final
{
public:
    enum class Kind
    {
        Error,
        Warning,
        Information,
        Question,
    };

    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    };

    static QMessageBox::StandardButton show(QWidget *parent, Kind kind, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                            const QString &title = QString());

    static QMessageBox::StandardButton
    critical(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    warning(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    information(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    question(QWidget *parent, const QString &text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Test seam: the next boxes are not shown and return these answers, in order.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void clearNextAnswers();
    static int pendingAnswers();
    // Every box asked for since the last clearShown(), answered by the seam or by the user.
    static QList<Shown> shown();
    static void clearShown();

    // The title of boxes that give none: "Sarvio".
    static QString defaultTitle();

private:
    MessageBox() = delete;
};

} // namespace sv::shared
