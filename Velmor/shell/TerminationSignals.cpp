/*
 * Turns asynchronous signals into ordinary calls on the event loop. WriteSignal puts one byte per
 * signal into a pipe; a socket notifier then runs OnReadable, which empties the pipe and calls the
 * callback. The pipe opens before the handlers are installed, and the previous handlers return
 * before it closes.
 */
#include "Velmor/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's writing end, for the handler; -1 while no object lives.
volatile sig_atomic_t g_WriteEnd = -1;

extern "C" void WriteSignal(int signal)
{
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds requests enough.
    [[maybe_unused]] const ssize_t written = ::write(g_WriteEnd, &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent)
    : QObject(parent), m_OnSignal(std::move(onSignal))
{
    int ends[2];
    // Non-blocking matters at both ends: the handler must not wait on a full pipe, and the read
    // loop must end on an empty one.
    if (g_WriteEnd != -1 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_ReadEnd = ends[0];
    g_WriteEnd = ends[1];
    m_Notifier = new QSocketNotifier(m_ReadEnd, QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });

    struct sigaction action = {};
    action.sa_handler = &WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_Previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    // An inactive object must not touch the pipe or handlers of an active one.
    if (!m_Notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_Previous[i], nullptr);
    const int writeEnd = g_WriteEnd;
    g_WriteEnd = -1;
    ::close(writeEnd);
    ::close(m_ReadEnd);
}

void TerminationSignals::OnReadable()
{
    unsigned char number = 0;
    while (::read(m_ReadEnd, &number, 1) == 1)
        if (m_OnSignal)
            m_OnSignal(number);
}
