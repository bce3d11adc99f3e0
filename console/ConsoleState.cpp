#include "console/ConsoleState.h"

namespace sv::console {

ConsoleState &ConsoleState::instance()
{
    static ConsoleState state;
    return state;
}

BusyMark::BusyMark() : m_wasBusy(ConsoleState::instance().busy)
{
    ConsoleState::instance().busy = true;
}

BusyMark::~BusyMark()
{
    ConsoleState::instance().busy = m_wasBusy;
}

} // namespace sv::console
