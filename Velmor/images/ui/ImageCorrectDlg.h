#pragma once
// The Image Corrections bar of images mode, docked at the left of the images
// frame: it shows and edits the crop and scale and the colour correction of
// the images selected in the images view. With one image selected it edits
// that image's values; with several it edits offsets that are added to (for
// the size: multiplied with) each image's values as they were when the
// selection was taken. Two drop menus apply the shown values to the rest of
// the images, to all of them or to the images added later. Every change goes
// through the document's image setters, whose events redraw the cells from
// the images' drafts; the bar keeps no image data but the base values of a
// multiple selection.
#include "EventSource.h"
#include "General.h"
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/controls/BitmapPushButton.h"
#include "Velmor/images/ImageRecord.h"
#include "platform/types.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <string>

class CSliderButton;
class CTheDocument;
class JobImages;

class CImageCorrectDlg : public QWidget,
                         public ui::CCmdTarget,
                         public EventSink,
                         public IBitmapButtonSink
{
public:
    static constexpr int IDD = 162;

    // The shown values, in this order: the six colour values in the order
    // of ColorCorrectionValues, then the size (percent, neutral 100) and the
    // offsets (neutral 0).
    enum Value : int
    {
        RedCyan,
        GreenMagenta,
        BlueYellow,
        Intensity,
        Contrast,
        Saturation,
        SizeValue,
        XOffset,
        YOffset,
        kValueCount
    };

    // What the bar shows and changes: the selection's images.
    enum Mode : std::int32_t
    {
        ModeNoImage = 0,
        ModeOneImage = 1,
        ModeSeveralImages = 2,
    };

    // The values of one image of a multiple selection when it was taken.
    struct ORIGINAL
    {
        CropScale cropScale;
        ColorCorrectionValues correction;
    };

    // The bar's values as the document holds them: size / 100, X / 100,
    // -Y / 100, each rounded to hundredths, fixed aspect off at 1:1.
    static CropScale CropScaleOf(std::int32_t size, std::int32_t x, std::int32_t y);
    static bool IsCropScaleValid(const CropScale& crop);
    // A multiple selection's size and offsets on an image's base values:
    // offsets added, scale multiplied, rounded to hundredths; when that
    // leaves the limits, the unrounded values held to them instead.
    static CropScale ComposeCropScale(const CropScale& base, const CropScale& shown);
    static std::int32_t ValueMinimum(int value);
    static std::int32_t ValueMaximum(int value);
    // v to hundredths, halves away from zero.
    static double RoundToHundredths(double v);

    explicit CImageCorrectDlg(CTheDocument* document, QWidget* parent = nullptr);
    ~CImageCorrectDlg() override;

    Mode GetMode() const { return m_Mode; }
    bool IsBarEnabled() const { return m_Enabled; }
    std::int32_t GetValue(int value) const { return m_Values[std::size_t(value)]; }
    CSliderButton& GetEdit(int value) const { return *m_Edits[std::size_t(value)]; }
    // The up-down buttons beside an edit (hidden unless "ImagesCorrectSpins").
    QWidget& GetSpin(int value) const { return *m_Spins[std::size_t(value)]; }
    CBitmapPushButton& GetButton(UINT id) const;
    const std::map<CObjectID, ORIGINAL>& GetBaseMap() const { return m_Base; }

    // Asks the images view what is selected and shows it.
    void RefreshFromSelection();
    // The edits' texts became values: the steps of a changed crop/scale or
    // colour edit (the edits' change notifications run them).
    void OnCropScaleEditChange();
    void OnColorEditChange();
    void ResetCropScale();
    void ResetColor();
    // scope: ImageSetRequestEvent::ScopeAll or ScopeFromFirstSelected.
    void ApplyCropScaleTo(std::int32_t scope);
    void ApplyColorTo(std::int32_t scope);
    void ApplyCropScaleToNew();
    void ApplyColorToNew();
    // A key's colour step: what 1 to 6 (red/cyan .. saturation), step +-1.
    void ColorStep(std::int32_t what, std::int32_t step);

    std::int32_t OnEvent(EventSource* source, const Event& event) override;
    void OnBitmapButtonNotify(CBitmapPushButton&, std::int32_t, std::int32_t, std::int32_t) override
    {
    }
    void OnBitmapButtonCommand(std::int32_t command) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetModeNone();
    // The values first to last (exclusive) into their edits.
    void ShowValues(int first = 0, int last = kValueCount);
    // Reads every field that reads whole into the values; false when one
    // from first to before last does not.
    bool ReadValues(int first = 0, int last = kValueCount);
    void ShowCropScale(const CropScale& crop);
    void ShowCorrection(const ColorCorrectionValues& correction);
    ColorCorrectionValues ShownCorrection() const;
    bool IsShownCorrectionValid() const;
    void EnableControls(bool enable);
    void FocusValue(int value);
    // A key pressed in the bar: offered to the images view first, then the
    // letters move the focus, but for a key the field acts on (fieldKey: a
    // line edit's key with Ctrl, Alt or Meta). True when taken.
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers, bool fieldKey);
    ORIGINAL& Base(const std::string& id);
    // Shows the values set, then (a multiple selection after its question)
    // gives every non-blank image the neutral value and takes it as its base.
    template <class Field>
    void ResetImages(UINT question, const Field& neutral,
                     void (JobImages::*set)(const std::string&, const Field&),
                     Field ORIGINAL::*base);

    CTheDocument* m_Document;
    std::array<QWidget*, kValueCount> m_Spins{};
    std::array<CSliderButton*, kValueCount> m_Edits{};
    std::map<UINT, CBitmapPushButton*> m_Buttons;
    std::array<std::int32_t, kValueCount> m_Values{};
    bool m_Enabled = false;
    Mode m_Mode = ModeNoImage;
    std::string m_CurrentId;
    SharedStringVector m_Ids;
    bool m_Applying = false;
    bool m_Showing = false;
    std::map<CObjectID, ORIGINAL> m_Base;
};
