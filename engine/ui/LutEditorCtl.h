#pragma once
// The look-up-table editor: shows one of a table's four curves (master, red,
// green, blue) on a 256 x 256 grid and lets the mouse draw it. The table
// object it is given is edited in place; GetLut hands the same object back.
#include "engine/Lut.h"

#include <QWidget>

class QComboBox;
class QPushButton;

namespace mzrImage {

class CLutEditorCtl : public QWidget
{
public:
    explicit CLutEditorCtl(QWidget* parent = nullptr);

    // The table to edit; null shows nothing and takes no drawing.
    void SetLut(ComPtr<ILut> lut);
    ComPtr<ILut> GetLut() const { return m_Lut; }

    // The curve shown and drawn (LutTable::Master .. Blue).
    void SetCurve(int curve);
    int GetCurve() const { return m_Curve; }

    // Sets the levels from x0 to x1 of the shown curve on the straight line
    // between (x0, y0) and (x1, y1), as a stroke of the mouse does (levels
    // 0..255, clamped).
    void DrawStroke(int x0, int y0, int x1, int y1);
    // Back to the identity table.
    void ResetTable();

    // The area of the curve inside the control.
    QRect CurveRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPoint LevelAt(const QPoint& point) const;

    ComPtr<ILut> m_Lut;
    int m_Curve = LutTable::Master;
    bool m_Drawing = false;
    QPoint m_Last;
    QComboBox* m_Curves = nullptr;
    QPushButton* m_Reset = nullptr;
};

} // namespace mzrImage
