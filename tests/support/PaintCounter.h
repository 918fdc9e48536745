#pragma once
// Counts the paint events of the widgets it is installed on, to tell a window
// drawn at a steady rate from one drawn for every item of a long run.
#include <QEvent>
#include <QWidget>

#include <initializer_list>
#include <map>

namespace testsupport {

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    int Of(QObject* widget) const
    {
        const auto it = m_Counts.find(widget);
        return it == m_Counts.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_Counts[watched];
        return false;
    }

private:
    std::map<QObject*, int> m_Counts;
};

} // namespace testsupport
