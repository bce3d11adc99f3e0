/*
 * Builds the progress window of one file's encryption or decryption and the wrapper the engine
 * calls. FormCryptProgress makes the form only when asked to be visible, owns it and forwards each
 * report to it. TCryptProgressForm clamps the percentage, moves its single bar forward only, then
 * lets the base form decide whether to continue. With no form, or a hidden one, report always
 * answers true.
 */
#include "CryptProgressForm.h"

#include "engine/core/forms/PathLabel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace sv::engine::forms {

namespace {
// Only the verb differs between the two directions.
QString textBefore(bool encrypt)
{
    return encrypt ? QStringLiteral("Veuillez patienter, cryptage de \"")
                   : QStringLiteral("Veuillez patienter, décryptage de \"");
}
const QString kTextAfter = QStringLiteral("\" ...");
} // namespace

QString TCryptProgressForm::labelText(const QString &fileName, bool encrypt)
{
    // For example, ("a.txt", true) gives the encryption prefix, then a.txt, then the closing quote
    // and " ...".
    return textBefore(encrypt) + fileName + kTextAfter;
}

TCryptProgressForm::TCryptProgressForm(const QString &fileName, bool encrypt, TCopyRun *run, QWidget *parent)
    : TCancellableProgressForm(run, CancelReach::Window, QStringLiteral("Annuler"),
                               QStringLiteral("Sarvio 4"), parent)
{
    setObjectName(QStringLiteral("TCryptProgressForm"));
    setWindowTitle(QStringLiteral("Sarvio 4"));
    // The file's path is shortened in its middle to the window's width, whole in the tooltip.
    usePathLabel()->setPath(fileName, textBefore(encrypt), kTextAfter);
    m_bar = addBar(QStringLiteral("pbProgress"));
}

bool TCryptProgressForm::report(int percent)
{
    // 150 becomes 100 and -5 becomes 0; a 40 after a 60 leaves the bar at 60, so it never goes
    // back.
    const int value = qBound(0, percent, 100);
    if (value > m_bar->value())
        m_bar->setValue(value);
    // Called even when the bar did not move, so a cancel is still noticed.
    return goOnAfterEvents();
}

FormCryptProgress::FormCryptProgress(const QString &fileName, bool encrypt, TCopyRun *run, bool visible)
{
    // m_form then stays null, which report treats as "go on".
    if (!visible)
        return;
    m_form = new TCryptProgressForm(fileName, encrypt, run);
    m_form->show();
    m_form->raise();
    // Lets the window paint before the first block is transformed.
    QCoreApplication::processEvents();
}

FormCryptProgress::~FormCryptProgress()
{
    delete m_form;
}

bool FormCryptProgress::report(int percent)
{
    if (!m_form || !m_form->isVisible())
        return true;
    return m_form->report(percent);
}

} // namespace sv::engine::forms
