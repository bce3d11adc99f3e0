/*
 * Sends a run's trace lines either to a window made by a process-wide factory or, as formatted
 * bytes, to a file descriptor. Each open picks the destination once: the factory's view if it
 * returns one, otherwise the descriptor. write goes wherever open chose, and is dropped before
 * open or after close. close tells the view the run ended, or resets the terminal colour, and the
 * destructor calls close. trace filters on the job's options, while traceUnexpected writes
 * straight to descriptor 2, whatever any console chose.
 */
#include "TraceConsole.h"

#include "CopyHooks.h"
#include "DuvarelRec.h"

#include <unistd.h>

namespace sv::engine {

namespace {

const char *colourOf(TraceKind kind)
{
    switch (kind) {
    case TraceKind::Folder:
        return "\033[94m"; // bright blue
    case TraceKind::Done:
        return "\033[32m"; // green
    case TraceKind::Error:
        return "\033[91m"; // bright red
    case TraceKind::Copied:
        return "\033[92m"; // bright green
    default:
        return "\033[37m"; // white
    }
}

// A write may take fewer bytes than asked, so the loop moves past the n bytes written until none
// are left. EINTR retries the same bytes, and any other error drops the rest.
void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // a closed standard error loses the trace, never the run
        }
        data += n;
        left -= n;
    }
}

// A function-local static, so the factory exists on first use and is shared by every console.
// Replacing it changes only consoles opened afterwards, because open is where it is called.
TraceConsole::ViewFactory &viewFactory()
{
    static TraceConsole::ViewFactory factory;
    return factory;
}

} // namespace

void TraceConsole::setViewFactory(ViewFactory factory)
{
    viewFactory() = std::move(factory);
}

// Colours are decided once, from whether the descriptor is a terminal; a view never uses this
// flag.
TraceConsole::TraceConsole(int fd) : m_fd(fd), m_colours(::isatty(fd) == 1) {}

TraceConsole::~TraceConsole()
{
    close();
}

void TraceConsole::open()
{
    // A second open does nothing, so the factory runs at most once per open and close pair.
    if (m_open)
        return;
    m_open = true;
    if (viewFactory())
        m_view = viewFactory()();
    // With a view, nothing at all goes to the descriptor, not even the title.
    if (m_view)
        return;
    if (m_colours)
        writeAll(m_fd, QByteArrayLiteral("\033]0;Sarvio\007"));
}

void TraceConsole::close()
{
    // close without open, or a second close, does nothing.
    if (!m_open)
        return;
    m_open = false;
    if (m_view) {
        m_view->runEnded();
        // Drops the console's view, so the next open asks the factory again.
        m_view.reset();
        return;
    }
    if (m_colours)
        writeAll(m_fd, QByteArrayLiteral("\033[0m"));
}

QByteArray TraceConsole::formatLine(const QString &text, TraceKind kind, bool colours)
{
    QByteArray line;
    // Example: Error with colours gives the bright red escape, the UTF-8 text, the reset and a
    // line break; without colours, the text and the line break only.
    if (colours)
        line += colourOf(kind);
    line += text.toUtf8();
    if (colours)
        line += "\033[0m";
    line += '\n';
    return line;
}

void TraceConsole::write(const QString &text, TraceKind kind)
{
    if (!m_open)
        return;
    if (m_view)
        m_view->appendLine(text, kind);
    else
        writeAll(m_fd, formatLine(text, kind, m_colours));
}

void trace(const TDuvarelRec &rec, const QString &text, TraceKind kind)
{
    // Both the option and a non-null console are needed; otherwise the line is silently lost.
    if (rec.options.trace && rec.options.traceConsole)
        rec.options.traceConsole->write(text, kind);
}

void traceUnexpected(const QString &text)
{
    // Colour here depends on descriptor 2 being a terminal, checked on each call.
    writeAll(2, TraceConsole::formatLine(text, TraceKind::Error, ::isatty(2) == 1));
}

} // namespace sv::engine
