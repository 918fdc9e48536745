#pragma once
// The chroma-key tool bar across the top of the images view: buttons for the
// display view and the keying operation (their commands go to the view),
// the Chroma Key menu that gives the current image's key to other images,
// a reset, and one of three pages below the operation buttons: the auto
// compute factors, the fine tuning at a sampled colour, and a solid spill
// colour. The pages change no job data: they fire the application events
// the view turns into previews and keys.
#include "EventSource.h"
#include "SharedContainer.h"
#include "Velmor/images/PrimatteColor.h"
#include "platform/types.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CImagesView;
class CTheDocument;
class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QFrame;
namespace keyer {
struct IPrimatteKeyer;
}

class CImagePrimatteDlg : public QWidget, public ui::CCmdTarget, public EventSink
{
public:
    // The pages: the two factors of the automatic key, in hundredths.
    class AutoCompute : public QWidget
    {
    public:
        explicit AutoCompute(CImagePrimatteDlg* bar);
        void SetFactors(float fg, float bg);
        float GetFgFactor() const;
        float GetBgFactor() const;
        QSpinBox& FgEdit() { return *m_Fg; }
        QSpinBox& BgEdit() { return *m_Bg; }
        QPushButton& ApplyButton() { return *m_Apply; }

    private:
        void Fire(bool apply);
        CImagePrimatteDlg* m_Bar;
        QSpinBox* m_Fg;
        QSpinBox* m_Bg;
        QPushButton* m_Apply;
        bool m_Setting = false;
    };

    // Three sliders that adjust the key around a sampled colour; each
    // finished move is baked into the working text.
    class FineTune : public QWidget
    {
    public:
        explicit FineTune(CImagePrimatteDlg* bar);
        void LoadSettings(const std::string& text);
        void SetSampleColor(std::int32_t color);
        void Clear();
        void SetOneImage(bool one);
        const std::string& GetStartSettings() const { return m_StartSettings; }
        const std::string& GetWorking() const { return m_Working; }
        std::int32_t GetSampleColor() const { return m_SampleColor; }
        bool IsModified() const { return m_Modified; }
        // The keyed colour and opacity of the sample under the working text.
        struct Swatch
        {
            bool valid = false;
            COLORREF color = 0;
            float alpha = 0;
        };
        const Swatch& GetSwatch() const { return m_Swatch; }
        QSlider& Slider(int i) { return *m_Sliders[i]; }
        QPushButton& ApplyButton() { return *m_Apply; }
        QPushButton& ResetButton() { return *m_Reset; }
        // A slider being dragged (live preview) and a finished move.
        void OnTrack();
        void OnEndTrack();
        void OnApply();
        void OnReset();

    protected:
        void keyPressEvent(class QKeyEvent* event) override;

    private:
        Swatch ComputeFineTune(float l, float m, float s, std::string* settings) const;
        void UpdateSwatch();
        void UpdateEnable();
        float Value(int i) const;

        CImagePrimatteDlg* m_Bar;
        QLabel* m_Labels[3];
        QSlider* m_Sliders[3];
        QWidget* m_SwatchCtl;
        QPushButton* m_Apply;
        QPushButton* m_Reset;
        std::string m_StartSettings;
        std::string m_Working;
        std::int32_t m_SampleColor = -1;
        Swatch m_Swatch;
        bool m_OneImage = false;
        bool m_Modified = false;
        bool m_Resetting = false;
    };

    // A slider drawn as a colour ramp with a thumb.
    class RampSlider : public QWidget
    {
    public:
        RampSlider(double minimum, double maximum, bool integral,
                   std::function<COLORREF(double)> ramp, std::function<void()> changed,
                   QWidget* parent);
        double GetValue() const { return m_Value; }
        void SetValue(double value);
        void InvalidateRamp();
        // Applies a mouse position (client x), as a press or move does.
        void ApplyPosition(int x);

    protected:
        void paintEvent(class QPaintEvent* event) override;
        void mousePressEvent(class QMouseEvent* event) override;
        void mouseMoveEvent(class QMouseEvent* event) override;
        void mouseReleaseEvent(class QMouseEvent* event) override;

    private:
        double m_Minimum;
        double m_Maximum;
        double m_Value;
        bool m_Integral;
        std::function<COLORREF(double)> m_Ramp;
        std::function<void()> m_Changed;
        QImage m_RampImage;
        bool m_RampValid = false;
    };

    // Hue, intensity and saturation of a solid spill-replacement colour.
    class SpillSuppressColor : public QWidget
    {
    public:
        explicit SpillSuppressColor(CImagePrimatteDlg* bar);
        void SetColor(COLORREF color);
        COLORREF GetColor();
        void OnSliderChange();
        void OnApply();
        RampSlider& Hue() { return *m_HueCtl; }
        RampSlider& Intensity() { return *m_IntensityCtl; }
        RampSlider& Saturation() { return *m_SaturationCtl; }
        std::int32_t GetHue() const { return m_Hue; }

    private:
        void ReadControls();
        void WriteControls();
        CImagePrimatteDlg* m_Bar;
        RampSlider* m_HueCtl;
        RampSlider* m_IntensityCtl;
        RampSlider* m_SaturationCtl;
        std::int32_t m_Hue = 0;
        float m_Intensity = 1.0f;
        float m_Saturation = 1.0f;
    };

    CImagePrimatteDlg(CTheDocument* document, CImagesView* view, QWidget* parent);
    ~CImagePrimatteDlg() override;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // The Chroma Key menu: the current image's key to the image after the
    // first selected one (then selected), to it and the rest, to all, or
    // to the images the job adds from now on. One undo step.
    void ApplyToScope(std::int32_t scope);
    void ApplyToNew();
    // The default key on the selected images (asking first with several).
    void Reset();

    void OnSelectionChange();
    void UpdateControls();
    void UpdateSpillMode();

    std::int32_t GetSelection() const { return m_Selection; }
    const std::string& GetImageId() const { return m_ImageId; }
    std::int32_t GetSpillMode() const { return m_SpillMode; }
    std::int32_t GetActivePage() const { return m_ActivePage; }
    QAbstractButton* GetButton(UINT id) const;
    QMenu& GetSpillMenu() { return *m_SpillMenu; }
    QMenu& GetApplyMenu() { return *m_ApplyMenu; }
    AutoCompute& GetAutoCompute() { return *m_AutoCompute; }
    FineTune& GetFineTune() { return *m_FineTune; }
    SpillSuppressColor& GetSpillColor() { return *m_SpillColor; }
    // Fires on the application's event source (through the view).
    void FireAppEvent(const Event& event);

private:
    void ClearSelection();
    void SelectOneImage(const std::string& id);
    void SelectSeveralImages(const SharedStringVector& ids);
    void OnChromaKeyChange(const std::string& id);
    void OnOpChange();
    void OnSample(const Variant& sample);
    void LoadFineTune();
    void ApplyToImages(const SharedStringVector& ids);
    std::int32_t SpillModeOf(const std::string& id, keyer::IPrimatteKeyer* keyer) const;

    CTheDocument* m_Document;
    CImagesView* m_View;
    std::map<UINT, QToolButton*> m_Buttons;
    QMenu* m_SpillMenu = nullptr;
    QMenu* m_ApplyMenu = nullptr;
    QFrame* m_PageLine = nullptr;
    AutoCompute* m_AutoCompute = nullptr;
    FineTune* m_FineTune = nullptr;
    SpillSuppressColor* m_SpillColor = nullptr;
    bool m_Applying = false;
    std::int32_t m_Selection = 0;
    std::string m_ImageId;
    SharedStringVector m_ImageIds;
    std::int32_t m_SpillMode = -1;
    std::int32_t m_ActivePage = 0;
};
