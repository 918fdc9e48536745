#pragma once
// The bitmap operations of the job's images, one at a time; for the units of
// JobImages.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/UiServices.h"

#include <chrono>
#include <thread>

// One bitmap operation of the job's images at a time (see
// IsBitmapWorkRunning). The engine's progress turns the user interface at most
// every s_TurnEvery: work done sooner neither greys the windows nor turns
// them, so a short operation does not make them flicker.
class JobImages::BitmapWork
{
public:
    explicit BitmapWork(JobImages& images)
        : m_Images(images), m_Entered(images.m_BitmapWork == nullptr),
          m_WasBusy(images.m_Doc.IsBusy()), m_Thread(std::this_thread::get_id()),
          m_LastTurn(std::chrono::steady_clock::now())
    {
        if (!m_Entered)
            return;
        m_Images.m_BitmapWork = this;
        m_Images.m_Doc.SetBusy(true);
    }
    ~BitmapWork()
    {
        if (!m_Entered)
            return;
        m_Images.m_BitmapWork = nullptr;
        m_Images.m_Doc.SetBusy(m_WasBusy);
        if (m_Greyed)
            UiServices().SetBusy(false);
    }
    BitmapWork(const BitmapWork&) = delete;
    BitmapWork& operator=(const BitmapWork&) = delete;

    // False when another operation runs: this one must not start.
    bool Entered() const { return m_Entered; }
    // Whether the caller runs on the thread of the operation, the thread of
    // the windows; pictures read on other threads meanwhile turn nothing.
    bool OnItsThread() const { return std::this_thread::get_id() == m_Thread; }

    // From the engine's progress: lets the windows run. Pictures read while
    // they run (a view drawing its cells) report to the same sink and turn
    // nothing.
    void Turn()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_Turning || !OnItsThread() || now - m_LastTurn < s_TurnEvery)
            return;
        // Greyed before the first turn, so that no command reaches the job
        // while its pictures are half made; a job already busy was greyed
        // by its own work.
        if (!m_Greyed && !m_WasBusy) {
            UiServices().SetBusy(true);
            m_Greyed = true;
        }
        m_Turning = true;
        struct Done
        {
            bool& turning;
            ~Done() { turning = false; }
        } done{m_Turning};
        UiServices().PumpUserInterface();
        m_LastTurn = std::chrono::steady_clock::now();
    }

    static inline std::chrono::milliseconds s_TurnEvery{50};

private:
    JobImages& m_Images;
    bool m_Entered;
    bool m_WasBusy;
    std::thread::id m_Thread;
    bool m_Greyed = false;
    bool m_Turning = false;
    std::chrono::steady_clock::time_point m_LastTurn;
};
