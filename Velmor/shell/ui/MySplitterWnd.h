#pragma once
// A static splitter: a grid of rows x columns panes divided by bars the user
// can drag. Each row and column has an ideal and a minimum size; the layout
// gives every row but the last its ideal size (as far as space remains) and
// the last row the rest, the same for columns; a row or column that would
// get less than its minimum is collapsed to 0. The sizes can be kept in a
// profile section, and every recalculation of the layout is announced.
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMySplitterWnd : public QWidget
{
public:
    // The width of a bar between two rows or two columns, in pixels.
    static constexpr int kBarWidth = 6;
    // The notification code sent after every layout recalculation.
    static constexpr int kNotifyLayoutRecalculated = 1;
    // Receives the splitter's control id and the code.
    using NotifyHandler = std::function<void(int controlId, int code)>;

    // Rows and columns are at least 1. controlId identifies the splitter in
    // its notifications.
    CMySplitterWnd(int rows, int columns, QWidget* parent = nullptr, int controlId = 0);

    int GetRowCount() const { return int(m_Rows.size()); }
    int GetColumnCount() const { return int(m_Columns.size()); }
    int GetDlgCtrlID() const { return m_ControlId; }
    void SetDlgCtrlID(int id) { m_ControlId = id; }

    // Puts widget into the cell (the splitter becomes its parent; a widget
    // that was there before is left to its owner, unparented).
    void SetPane(int row, int column, QWidget* widget);
    QWidget* GetPane(int row, int column) const;

    // The ideal size takes effect at the next RecalcLayout. Negative values
    // count as 0. Rows and columns start at 0 and 0.
    void SetRowInfo(int row, int idealSize, int minSize);
    void SetColumnInfo(int column, int idealSize, int minSize);
    // The size the last layout gave (the ideal size before the first layout)
    // and the minimum.
    void GetRowInfo(int row, int& currentSize, int& minSize) const;
    void GetColumnInfo(int column, int& currentSize, int& minSize) const;

    // Reads "Row%d Size" and "Row%d Minumum" for each row, then "Col%d Size"
    // and "Col%d Minumum" for each column, and sets them as ideal and minimum
    // sizes. Stops at the first missing value and returns false: what was set
    // before stays. The caller recalculates the layout afterwards.
    bool RestorePaneSizes(const std::string& section);
    // Writes the current and minimum size of every row, then every column,
    // under the same names.
    void SavePaneSizes(const std::string& section) const;

    // Lays the panes out over the splitter's area, then notifies once.
    virtual void RecalcLayout();

    // Who is told of every layout recalculation (the splitter's parent frame,
    // usually); an empty handler (the default) tells nobody.
    void SetNotifyHandler(NotifyHandler handler) { m_Notify = std::move(handler); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Track
    {
        int ideal = 0;
        int minimum = 0;
        int current = 0;
    };
    // A bar being dragged: after row (or column) index, from the press point.
    struct Drag
    {
        bool active = false;
        bool rows = false;
        int index = 0;
        int startPos = 0;
        int startSize = 0;
    };

    // Gives every track its current size over length pixels.
    static void LayoutTracks(std::vector<Track>& tracks, int length);
    // Start of track index (sum of the sizes and bars before it).
    static int TrackStart(const std::vector<Track>& tracks, int index);
    // The bar under position pos, or -1: the index of the track before it.
    static int BarAt(const std::vector<Track>& tracks, int pos);
    static void GetInfo(const std::vector<Track>& tracks, bool laidOut, int index, int& currentSize,
                        int& minSize);
    static bool RestoreTracks(std::vector<Track>& tracks, const std::string& section,
                              const char* prefix);
    static void SaveTracks(const std::vector<Track>& tracks, bool laidOut,
                           const std::string& section, const char* prefix);
    void UpdateCursor(const QPoint& pos);

    std::vector<Track> m_Rows;
    std::vector<Track> m_Columns;
    std::vector<QWidget*> m_Panes; // row-major
    int m_ControlId = 0;
    bool m_LaidOut = false;
    NotifyHandler m_Notify;
    Drag m_Drag;
};
