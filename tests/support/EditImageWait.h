#pragma once
// Stands in for the wait window of an editing pass: lets the event loop run
// until the stand-in editor has left its mark (or a generous time has
// passed), and counts the waits.
#include "Velmor/images/EditImage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <string>

namespace testsupport {

class WaitForMark : public IEditImageWait
{
public:
    explicit WaitForMark(std::string mark) : m_Mark(std::move(mark)) {}
    void WaitForContinue() override
    {
        QDeadlineTimer deadline(30000);
        while (!QFileInfo::exists(QString::fromStdString(m_Mark)) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        ++waits;
    }
    int waits = 0;

private:
    std::string m_Mark;
};

} // namespace testsupport
