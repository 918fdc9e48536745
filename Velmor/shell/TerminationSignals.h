#pragma once
// Requests to end the program that come from outside it: SIGTERM (a service
// manager, the end of a desktop session, kill), SIGINT (Ctrl+C in a
// terminal) and SIGHUP (the terminal is gone). While the object lives these
// no longer end the process at once: its signal handler only writes the
// signal's number to a pipe, whose reading end wakes the event loop, and the
// loop hands the request to the callback. The object's end puts the previous
// handlers back. One object at a time.
#include <QObject>

#include <array>
#include <functional>

#include <signal.h>

class QSocketNotifier;

class TerminationSignals : public QObject
{
public:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

    explicit TerminationSignals(std::function<void(int signal)> onSignal,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe could not be made: the signals keep their handlers.
    bool IsActive() const { return m_Notifier != nullptr; }

private:
    void OnReadable();

    std::function<void(int)> m_OnSignal;
    int m_ReadEnd = -1;
    QSocketNotifier* m_Notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_Previous{};
};
