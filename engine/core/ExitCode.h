#pragma once

namespace sv::engine {

// What svkernel's exit code tells the program or script that started it (cron, a systemd unit,
// a shell script). The windows, tray messages and the copy report still tell the person.
enum RunExitCode : int
{
    ExitSuccess = 0,
    ExitFileErrors = 1,    // the run finished, but some files could not be copied or restored
    ExitStopped = 2,       // the run stopped on an error before its end: no complete backup
    ExitCancelled = 3,     // a person (or the answer standing in for one) cancelled it
    ExitAlreadyRunning = 4 // another process was running the same job: this one did nothing
};

// The more alarming of two outcomes, for a group or a command line with several files. A stop is
// worst: a backup is missing. File errors come next: a backup exists but lacks files. A
// cancellation was asked for by someone, so it weighs less than a failure nobody chose, yet more
// than a job skipped because another process was making that very backup. A negative code means
// "nothing recorded yet" and always yields to the other.
inline int worseExitCode(int a, int b)
{
    auto weight = [](int code) {
        switch (code) {
        case ExitStopped:
            return 4;
        case ExitFileErrors:
            return 3;
        case ExitCancelled:
            return 2;
        case ExitAlreadyRunning:
            return 1;
        case ExitSuccess:
            return 0;
        default:
            return code < 0 ? -1 : 4; // an unknown code is treated as a stop
        }
    };
    return weight(b) > weight(a) ? b : a;
}

} // namespace sv::engine
