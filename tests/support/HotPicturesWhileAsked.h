#pragma once
// For tests of the hot source around the questions of a command: answers the
// command's questions in turn; while each one is up the event loop runs, as
// under a dialog, and a picture is sent to the socket, whose answer is kept.
#include "Velmor/images/HotSource.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class HotPicturesWhileAsked
{
public:
    HotPicturesWhileAsked(const std::string& socket, std::vector<ui::ModalAnswer> answers)
        : m_Hook([this, socket, answers = std::move(answers)](
                     const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
              Spin();
              const std::vector<int> answer = SendHotPictures(socket, {{0, MakeHotDib(7, 5, 24)}});
              during.push_back(answer.empty() ? -1 : answer.front());
              Spin();
              if (m_Next < answers.size())
                  return answers[m_Next++];
              ADD_FAILURE() << "a question more than expected";
              return ui::ModalAnswer{IDCANCEL, {}};
          })
    {
    }
    HotPicturesWhileAsked(const HotPicturesWhileAsked&) = delete;
    HotPicturesWhileAsked& operator=(const HotPicturesWhileAsked&) = delete;

    // Lets the event loop run for a while (queued calls, the worker's results).
    static void Spin()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 100)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The sender's answer while each question was up (-1: no answer).
    std::vector<int> during;

private:
    std::size_t m_Next = 0;
    ui::ModalHook m_Hook;
};

} // namespace testsupport
