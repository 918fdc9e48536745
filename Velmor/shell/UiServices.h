#pragma once
// What the model asks of the user interface while it works: greying the
// windows while busy, a repaint of the main window, the busy box, and a turn
// of the user interface during long work. The application installs its
// services once at start-up; until then, and in tests that install none, a
// default that does nothing answers. The interface names no widget, so that
// the model can call it. Modal questions go through platform/ui's AskModal.
#include <cstdint>
#include <memory>

class Event;
class EventSource;
class IBusyBox;

class IUiServices
{
public:
    virtual ~IUiServices() = default;

    // Greys the interface while busy work runs (true) and frees it (false).
    virtual void SetBusy(bool /*busy*/) {}
    // Repaints the main window at once.
    virtual void RepaintMainWindow() {}
    // Makes the busy box; null shows none.
    virtual std::unique_ptr<IBusyBox> CreateBusyBox();
    // Milliseconds since some start, for the busy box's delays; the steady
    // clock's.
    virtual std::uint32_t Tick();
    // Lets the interface handle what is waiting during long work of the
    // model, so that its windows stay alive.
    virtual void PumpUserInterface() {}
    // Fires an event on the application's event source, to the sinks of the
    // whole program.
    virtual void FireApplicationEvent(const Event& /*event*/) {}
    // The application's event source, for windows that listen to the whole
    // program's events; null while none runs.
    virtual EventSource* ApplicationEventSource() { return nullptr; }
};

// The installed services, or the default.
IUiServices& UiServices();
// Installs services (not owned; null puts the default back) and gives the
// ones it replaces (null for the default). The busy box of the replaced
// services is dropped.
IUiServices* SetUiServices(IUiServices* services);

// Installs services for its lifetime and then puts the former ones back.
class UiServicesScope
{
public:
    explicit UiServicesScope(IUiServices& services) : m_Former(SetUiServices(&services)) {}
    ~UiServicesScope() { SetUiServices(m_Former); }
    UiServicesScope(const UiServicesScope&) = delete;
    UiServicesScope& operator=(const UiServicesScope&) = delete;

private:
    IUiServices* m_Former;
};
