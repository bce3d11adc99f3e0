#pragma once

#include "engine/core/EngineUi.h"

#include <QList>

// Windows for the tests that run a whole job in-process.
namespace sv::test {

// The console's windows, except that every box is answered OK and the end windows are kept for
// the checks.
class RunUi : public sv::engine::ConsoleEngineUi
{
public:
    QList<sv::engine::EndWindowCall> endWindows;
    void endWindow(const sv::engine::EndWindowCall &call) override { endWindows << call; }
    sv::engine::MsgAnswer messageBox(const QString &, const QString &, sv::engine::MsgIcon,
                                     sv::engine::MsgButtons) override
    {
        return sv::engine::MsgAnswer::Ok;
    }
};

} // namespace sv::test
