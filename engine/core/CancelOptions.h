#pragma once

#include "EngineUi.h"

namespace sv::engine {

struct TDuvarelRec;

// The boxes of the cancellation window that the job makes available: a box is offered only when
// the job uses what it cancels.
CancelChoices cancelChoicesAvailable(const TDuvarelRec &record);
// Applies the ticked boxes to the record; boxes the job does not offer change nothing.
void applyCancelChoices(const CancelChoices &choices, TDuvarelRec &record);

} // namespace sv::engine
