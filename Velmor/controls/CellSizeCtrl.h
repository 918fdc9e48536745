#pragma once
// The cell-size popup: a small modal popup of squares in which the user
// chooses a block of cells (so many across, so many down) with the mouse or
// the arrow keys, like the size of a table. The block grows from the corner
// nearest the point it opened at; Enter, a click or a release after a change
// accepts; Esc, a click outside the popup or its closing restores the choice
// it opened with.
#include "platform/types.h"

#include <QWidget>

#include <cstdint>

// The choosing, without the window: sizes in pixels, points in the popup's
// client coordinates.
class CCellSizeChooser
{
public:
    // growth: 0 right and down, 1 left and down, 2 right and up, 3 left and up.
    CCellSizeChooser(int across, int down, Size cell, Size gap, int growth);

    int GetAcross() const { return m_nAcross; }
    int GetDown() const { return m_nDown; }
    int GetGrowth() const { return m_nGrowth; }
    Size GetShown() const { return {m_nShownAcross, m_nShownDown}; }
    bool IsPressed() const { return m_bPressed; }
    // The most cells the grid may show across and down (never fewer than it
    // shows at the start): what fits on the screen from the fixed corner.
    void SetLimit(int across, int down);
    void Press() { m_bPressed = true; }
    // The client size for the shown grid.
    Size ClientSize() const;
    // The chosen block, from the fixed corner.
    Rect BlockRect() const;
    bool IsChosen(int column, int row) const;
    // The pointer moved to p.
    void MoveTo(Point p);
    // An arrow key (Qt key code); false for other keys.
    bool Key(int key);
    void Apply(int dx, int dy);
    void Restore();

    // The side of the work area the point lies in gives the growth.
    static int GrowthFor(Point at, const Rect& workArea);
    // Twips to pixels at dpi.
    static int TwipsToPixels(int twips, int dpi);

private:
    bool GrowsLeft() const { return m_nGrowth == 1 || m_nGrowth == 3; }
    bool GrowsUp() const { return m_nGrowth == 2 || m_nGrowth == 3; }

    int m_nAcross;
    int m_nDown;
    int m_nMinAcross = 1;
    int m_nMinDown = 1;
    int m_nMaxAcross = 1 << 16;
    int m_nMaxDown = 1 << 16;
    int m_nInitialAcross;
    int m_nInitialDown;
    int m_nShownAcross;
    int m_nShownDown;
    Size m_Cell;
    Size m_Gap;
    int m_nGrowth;
    bool m_bArmedX = false;
    bool m_bArmedY = false;
    bool m_bPressed = false;
};

class CCellSizeCtrl : public QWidget
{
public:
    CCellSizeCtrl();

    void SetLayout(int across, int down);
    int GetAcross() const { return m_nAcross; }
    int GetDown() const { return m_nDown; }
    // How many cells fit on the screen (not enforced).
    Size GetMaximum() const;

    // Shows the popup at the screen point and runs until it ends; 1, or 0
    // when it could not be shown. The popup stays inside the work area of
    // the point's screen and grows only as far as that reaches.
    int TrackPopup(QPoint at, QWidget* parent);
    const CCellSizeChooser* Chooser() const { return m_pChooser; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Place();
    void End();
    // Restores the choice the popup opened with and ends.
    void Cancel();

    int m_nAcross = 2;
    int m_nDown = 2;
    Size m_Cell;
    Size m_Gap;
    CCellSizeChooser* m_pChooser = nullptr;
    QPoint m_Anchor;
    QRect m_WorkArea;
    QPoint m_LastPointer;
    bool m_bRunning = false;
};
