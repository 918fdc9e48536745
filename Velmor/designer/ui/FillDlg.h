#pragma once
// The fill object dialog: the type ("normal" or "fountain"), the opacity in
// per cent, the gradient's angle in degrees, the two colours and the two
// detail fields that may give them instead, kept in the object's attributes
// "color1field" and "color2field" (an empty field removes its attribute).
// The angle, the to colour and the to field are enabled for "fountain" only,
// and written in either case. An opacity or angle whose shown number was
// not changed is written back as it was read. Failures are reported: reading, the dialog
// shows what was read, and OK writes a value it could not read only when the
// user changed what its control showed; writing, it still ends with OK.
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/designer/ui/DesignObjectDlg.h"
#include "engine/DesignKinds.h"

#include <QString>

#include <optional>
#include <vector>

class CColourPicker;
class CSliderButton;
class QLineEdit;
class QWidget;

class CDesignEditFillDlg : public CDesignObjectDlg, public IMenuListNotifySink
{
public:
    enum Control : int
    {
        IDD = 770,
        IDC_TYPE = 3788,
        IDC_FROM_COLOR = 3789,
        IDC_TO_COLOR = 3790,
        IDC_OPACITY = 3791,
        IDC_ANGLE = 3792,
        IDC_ANGLE_LABEL = 3793,
        IDC_FROM_FIELD = 3794,
        IDC_TO_FIELD = 3795,
        IDC_TO_COLOR_LABEL = 3796,
        IDC_TO_FIELD_BEFORE = 3797,
        IDC_TO_FIELD_AFTER = 3798,
    };
    // What an edit that holds no number reads as.
    static constexpr std::int32_t kUnreadableOpacity = 100;
    static constexpr std::int32_t kUnreadableAngle = -45;

    // A null fill, or one without IImage, ends the dialog with Cancel at once.
    CDesignEditFillDlg(ComPtr<mzrImage::IFill> fill, QWidget* parent = nullptr);

    CMenuListCtrl& GetTypeList() const { return *m_Type; }
    CSliderButton* GetOpacityEdit() const { return m_Opacity; }
    CSliderButton* GetAngleEdit() const { return m_Angle; }
    CColourPicker& GetFromColour() const { return *m_FromColour; }
    CColourPicker& GetToColour() const { return *m_ToColour; }
    QLineEdit* GetFromField() const { return m_FromField; }
    QLineEdit* GetToField() const { return m_ToField; }

    // Enables the gradient's controls for "fountain".
    void OnTypeChanged();
    void accept() override;
    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;

private:
    ComPtr<mzrImage::IFill> m_Fill;
    CMenuListCtrl* m_Type = nullptr;
    CSliderButton* m_Opacity = nullptr;
    CSliderButton* m_Angle = nullptr;
    CColourPicker* m_FromColour = nullptr;
    CColourPicker* m_ToColour = nullptr;
    QLineEdit* m_FromField = nullptr;
    QLineEdit* m_ToField = nullptr;
    // The values as read: OK writes them back exactly while the dialog
    // still shows them, so that an unchanged field is not truncated.
    std::optional<float> m_ReadOpacity;
    std::optional<float> m_ReadAngle;
    // How many values the open read, in the order type, opacity, angle, from
    // colour, to colour, from field, to field; and what the controls showed.
    int m_ValuesRead = 0;
    struct Shown
    {
        std::int32_t type = -1;
        std::int32_t opacity = 0;
        std::int32_t angle = 0;
        COLORREF from = 0;
        COLORREF to = 0;
        QString fromField;
        QString toField;
    } m_Shown;
    // The angle's and the to colour's controls, labels included.
    std::vector<QWidget*> m_Gradient;
};

// Runs the dialog on the object's fill; true after OK.
bool EditFill(mzrImage::IImage* object, QWidget* parent);
