/*
 * Puts the group windows on screen. confirmGroup is true only when the form is accepted. The
 * splash adapter owns its form, shows it at construction, and lives as long as the returned
 * pointer. runAndShutDownChoice returns the form's choice however the form was closed.
 */
#include "WidgetGroupWindows.h"

#include "ConfirmCopyGroup.h"
#include "RunAndShutDownForm.h"
#include "SplashGroupForm.h"

#include <QCoreApplication>

namespace sv::engine::forms {

namespace {

class FormGroupSplash final : public GroupSplash
{
public:
    FormGroupSplash() { m_form.show(); }
    void start(const QString &groupName, int maximum) override
    {
        m_form.start(groupName, maximum);
        // Lets the splash paint the group name before the first copy begins.
        QCoreApplication::processEvents();
    }
    void showEntry(const QString &copyName, int remaining) override { m_form.showEntry(copyName, remaining); }
    void step() override { m_form.step(); }

private:
    TSplashGroupForm m_form;
};

} // namespace

bool WidgetGroupWindows::confirmGroup(const QString &groupFile)
{
    TConfirmCopyGroup form(groupFile);
    return form.exec() == QDialog::Accepted;
}

std::unique_ptr<GroupSplash> WidgetGroupWindows::splash()
{
    return std::make_unique<FormGroupSplash>();
}

int WidgetGroupWindows::runAndShutDownChoice()
{
    TRunAndShutDownForm form;
    form.exec();
    return form.choice();
}

} // namespace sv::engine::forms
