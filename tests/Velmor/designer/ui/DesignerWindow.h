#pragma once
// The designer mode's frame for a group template in a shown window, with the
// mouse on its canvas, for the tests that work the designer as a user does.
#include "Velmor/designer/Design.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignFrame.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/shell/ShellResources.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

class DesignerWindow : public ::testing::Test
{
protected:
    // The frame in a window of 1000 x 820, snapping off.
    void SetUp() override
    {
        GetDesignerSettings() = DesignerSettings();
        GetDesignerSettings().snapToGrid = false;
        m_Top = std::make_unique<QWidget>();
        m_Top->resize(1000, 820);
        m_Frame = new CDesignFrame(nullptr, DesignGroup);
        m_Frame->CreateChild(m_Top.get(), QRect(0, 0, 1000, 820), ModeFrameId(ID_MODE_DESIGNER));
        m_Frame->Activate();
        m_Top->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        m_Top.reset();
        GetDesignerSettings() = DesignerSettings();
    }

    CImageCompositeCtrl& Canvas() { return m_Frame->GetView()->GetCanvas(); }
    // A point of the page in fractions of its width and height.
    QPoint PagePoint(double x, double y)
    {
        const Rect& p = Canvas().GetPageRect();
        return QPoint(p.left + int(x * p.Width()), p.top + int(y * p.Height()));
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), Canvas().mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(&Canvas(), &event);
    }

    std::unique_ptr<QWidget> m_Top;
    CDesignFrame* m_Frame = nullptr;
};

// The same frame with a new design open; the design is left unmodified at
// the end, so that closing asks nothing.
class NewDesignWindow : public DesignerWindow
{
protected:
    void SetUp() override
    {
        DesignerWindow::SetUp();
        m_Frame->OnNew();
        ASSERT_TRUE(m_Frame->GetTemplate());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (CDesignTemplate* design = m_Frame->GetTemplate())
            design->SetModified(false);
        DesignerWindow::TearDown();
    }
};
