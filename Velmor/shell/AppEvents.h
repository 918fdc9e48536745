#pragma once
// The events fired on the application's event source. Answers that sinks give
// are mutable members: sinks see the event as const.
#include "EventSource.h"

#include <cstdint>
#include <string>

// Idle time: a sink that still has lazy work sets m_More.
class IdleTimeEvent : public Event
{
public:
    mutable std::uint8_t m_More = 0;
};

// The program is about to end: a sink that refuses sets m_Veto. Every sink sees
// the event, also after an earlier one has refused.
class ExitingEvent : public Event
{
public:
    mutable std::int32_t m_Veto = 0;
};

// One command-line switch, without its leading "/" or "-".
class CmdLineParamEvent : public Event
{
public:
    explicit CmdLineParamEvent(std::string param) : m_Param(std::move(param)) {}
    std::string m_Param;
};

// The options were changed in the options dialog.
class OptionsChange : public Event
{
};

// A scanned barcode: the text after the kind letter.
class BCEvent : public Event
{
public:
    explicit BCEvent(std::string text) : m_Text(std::move(text)) {}
    std::string m_Text;
};

#define VELMOR_BARCODE_EVENT(name)                                                                 \
    class name : public BCEvent                                                                    \
    {                                                                                              \
    public:                                                                                        \
        using BCEvent::BCEvent;                                                                    \
    }

VELMOR_BARCODE_EVENT(BCSubjectEvent);
VELMOR_BARCODE_EVENT(BCImageEvent);
VELMOR_BARCODE_EVENT(BCOrderEvent);
VELMOR_BARCODE_EVENT(BCRetouchEvent);
VELMOR_BARCODE_EVENT(BCDetailsEvent);
VELMOR_BARCODE_EVENT(BCPoseEvent);
VELMOR_BARCODE_EVENT(BCCommandEvent);
VELMOR_BARCODE_EVENT(BCTicketEvent);

#undef VELMOR_BARCODE_EVENT

// The design library's contents changed.
class DesignsChange : public Event
{
};
