#pragma once
// The designer's numeric tool bar: the unit, the offset, size and angle of
// the one selected object (or the size of the page), Apply, and the nudge
// distances of the arrow keys. It follows the current template and hears
// of the canvas through the design's events.
#include "Velmor/designer/Design.h"

#include <QToolBar>

class ParseItemArray;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CDesignToolsDlg : public QToolBar, public CDesignUser
{
    Q_OBJECT

public:
    enum Mode
    {
        ShowNothing,
        ShowObject,
        ShowPage,
    };

    explicit CDesignToolsDlg(QWidget* parent = nullptr);
    ~CDesignToolsDlg() override;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // Writes the typed geometry: the object's frame, or the page size.
    void Apply();

    int GetMode() const { return m_Mode; }
    std::int32_t GetUnit() const { return m_Unit; }
    bool IsChanged() const { return m_Changed; }
    QComboBox* UnitsList() const { return m_Units; }
    QLineEdit* OffsetX() const { return m_OffsetX; }
    QLineEdit* OffsetY() const { return m_OffsetY; }
    QLineEdit* WidthEdit() const { return m_Width; }
    QLineEdit* HeightEdit() const { return m_Height; }
    QSpinBox* AngleEdit() const { return m_Angle; }
    QLineEdit* NudgeX() const { return m_NudgeX; }
    QLineEdit* NudgeY() const { return m_NudgeY; }
    QPushButton* ApplyButton() const { return m_Apply; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelectionChange(const ParseItemArray* selection);
    void OnCompositeSet(IUnknown* page);
    void ShowObjectFrame(mzrImage::IImage* object, mzrImage::IImage* container);
    void ShowPageSize(mzrImage::IImage* page);
    void ShowFrame(const mzrImage::TMzrFrame& frame);
    void Clear();
    void FillUnits(bool abstract, bool physical);
    void SelectUnit(std::int32_t unit);
    void ShowNudges(std::int32_t unit);
    void OnUnitsChange();
    void OnNudgeChange();
    void ApplyFrame();
    void ApplyPageSize();
    // Whether the typed width and height give an area (finite numbers
    // greater than zero); else shows the message, puts the focus on the
    // first side that does not, and answers false.
    bool AcceptSides(double width, double height, UINT message);
    void UpdateEnabling();

    QComboBox* m_Units;
    QLineEdit* m_OffsetX;
    QLineEdit* m_OffsetY;
    QLineEdit* m_Width;
    QLineEdit* m_Height;
    QSpinBox* m_Angle;
    QPushButton* m_Apply;
    QLineEdit* m_NudgeX;
    QLineEdit* m_NudgeY;

    std::int32_t m_Unit = -1;
    ComPtr<mzrImage::IImage> m_Object;
    ComPtr<mzrImage::IImage> m_Container;
    int m_Mode = ShowNothing;
    bool m_Changed = false;
    std::int32_t m_NudgeUnit = 0;
    // Values put into the controls are not edits.
    bool m_Exchanging = false;
    // The Enter key a field passed on after it applied: when it comes on to
    // the bar it applies no second time (and a refusal is told once).
    const QEvent* m_AppliedKey = nullptr;
    quint64 m_AppliedKeyTime = 0;
};
