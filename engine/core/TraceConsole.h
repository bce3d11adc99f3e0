#pragma once

#include <QString>

namespace sv::engine {

struct TDuvarelRec;

// The trace of a run (job option Trace): one line per call on the process's standard error, so a
// run started from a terminal shows its phases as they happen and a run started by another
// program leaves them in that program's log. On a terminal each line takes the colour of its
// kind: 0 phase (white), 1 entering a folder (bright blue), 2 finished or up to date (green),
// 3 error (bright red), 4 file copied (bright green).
class TraceConsole
{
public:
    // Writes to `fd` (standard error by default); colours only when `fd` is a terminal.
    explicit TraceConsole(int fd = 2);
    ~TraceConsole();
    TraceConsole(const TraceConsole &) = delete;
    TraceConsole &operator=(const TraceConsole &) = delete;

    // Marks the start of the run's trace (a terminal also gets the title "Sarvio").
    void open();
    void close();
    bool isOpen() const { return m_open; }
    void write(const QString &text, int kind);

    // The line written for a trace call: with colours, the escape of the kind, the text and the
    // reset; without, the text alone. Followed by a line break.
    static QByteArray formatLine(const QString &text, int kind, bool colours);

private:
    int m_fd;
    bool m_colours = false;
    bool m_open = false;
};

// Trace (job record, text, kind): writes into the run's console when the job asks for a trace,
// otherwise does nothing.
void trace(const TDuvarelRec &rec, const QString &text, int kind);

} // namespace sv::engine
