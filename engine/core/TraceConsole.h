#pragma once

#include "CopyHooks.h"

#include <QString>
#include <functional>
#include <memory>

namespace sv::engine {

struct TDuvarelRec;

// A window showing the trace of one run, for a run started from the desktop, where nobody sees
// standard error. The Qt window implements it in forms/ (TTraceForm).
class TraceView
{
public:
    virtual ~TraceView() = default;
    virtual void appendLine(const QString &text, TraceKind kind) = 0;
    // The run is over. The window stays for the person to read or save it.
    virtual void runEnded() {}
};

// The trace of a run (job option Trace). With a screen, each run's trace is a window (TraceView)
// made by the installed factory. Without one, one line per call on the process's standard error,
// so a run started from a terminal shows its phases as they happen and a run started by another
// program leaves them in that program's log. On a terminal each line takes the colour of its
// kind: a phase (white), entering a folder (bright blue), finished or up to date (green), an
// error (bright red), a file copied (bright green).
class TraceConsole
{
public:
    using ViewFactory = std::function<std::unique_ptr<TraceView>()>;

    // Writes to `fd` (standard error by default) unless a window factory is installed; colours
    // only when `fd` is a terminal.
    explicit TraceConsole(int fd = 2);
    ~TraceConsole();
    TraceConsole(const TraceConsole &) = delete;
    TraceConsole &operator=(const TraceConsole &) = delete;

    // Marks the start of the run's trace (a terminal also gets the title "Sarvio").
    void open();
    void close();
    bool isOpen() const { return m_open; }
    void write(const QString &text, TraceKind kind);

    // The line written for a trace call: with colours, the escape of the kind, the text and the
    // reset; without, the text alone. Followed by a line break.
    static QByteArray formatLine(const QString &text, TraceKind kind, bool colours);

    // Installed by the program when a person sits at a screen; empty returns to standard error.
    static void setViewFactory(ViewFactory factory);

private:
    int m_fd;
    std::unique_ptr<TraceView> m_view;
    bool m_colours = false;
    bool m_open = false;
};

// Trace (job record, text, kind): writes into the run's console when the job asks for a trace,
// otherwise does nothing.
void trace(const TDuvarelRec &rec, const QString &text, TraceKind kind);
// An error met where no run's trace can take it (an exception caught outside a run): always one
// line on standard error, since nobody would learn of it otherwise.
void traceUnexpected(const QString &text);

} // namespace sv::engine
