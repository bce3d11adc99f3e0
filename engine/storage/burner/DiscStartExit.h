#pragma once

namespace sv::burner {

// discstart's exit codes, which svkernel reads after waiting for it.
enum DiscStartExit : int
{
    DiscStartDone = 0,     // written, or closed by the user without writing
    DiscStartNoParams = 1, // started without parameters
    DiscStartFailed = 2,   // the writing failed; the staged files were kept
    DiscStartNoBurner = 3, // nothing to write with; the staged files were kept
};

} // namespace sv::burner
