#pragma once

#include "engine/core/GroupRun.h"

namespace sv::engine::forms {

// The group windows on a screen: the confirmation window, the splash window and the
// run-and-shut-down window. Install it with GroupWindows::setInstance() once the QApplication
// exists.
class WidgetGroupWindows : public GroupWindows
{
public:
    bool confirmGroup(const QString &groupFile) override;
    std::unique_ptr<GroupSplash> splash() override;
    int runAndShutDownChoice() override;
};

} // namespace sv::engine::forms
