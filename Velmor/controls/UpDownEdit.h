#pragma once
// Integer entry: the up-down edit steps an integer within a range with the
// Up and Down keys, "*" and "/", and the wheel, optionally wrapping at the
// ends, and normalises what is typed on Enter or when the focus leaves. The
// slider button adds a small drop-down button that opens a slider popup and
// tells its sink every valid value as it changes.
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class CSliderButton;
class CSliderPopup;
class CWholeNumberValidator;
class QToolButton;

// The popup's measures from the dialog base units bw and bh.
struct SliderPopupGeometry
{
    int width = 0;  // W
    int height = 0; // 11 bh / 8
    int track = 0;  // T
    int margin = 0; // (W - T) / 2, left of the track
};
SliderPopupGeometry SliderPopupGeometryOf(int bw, int bh);
// The thumb's offset along a track of length track for value; a range with
// no width puts it at 0.
int SliderThumbPos(int value, int minimum, int maximum, int track);
// The value at offset pos of the track; a range with no width gives its one value.
int SliderValueAt(int pos, int minimum, int maximum, int track);

class CUpDownEdit : public QLineEdit
{
public:
    explicit CUpDownEdit(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum, int step = 1);
    void SetWrap(bool wrap) { m_bWrap = wrap; }
    int GetMinimum() const { return m_nMin; }
    int GetMaximum() const { return m_nMax; }

    // "%d", or "+%d" for a positive value when the minimum is negative.
    virtual QString FormatValue(int value) const;
    // What FormatValue shows after the number ("%", a degree sign).
    virtual QString Suffix() const { return {}; }
    // The value of text read whole as a typed whole number, blanks around it
    // and the suffix after it aside; nothing for any other text ("12abc",
    // "2.5", "1,5", "1e3", a lone sign, an empty text).
    std::optional<int> ReadValue(const QString& text) const;
    // The value of text read whole, 0 when it does not read.
    int ParseValue(const QString& text) const { return ReadValue(text).value_or(0); }

    bool StepBy(int n);
    bool StepUp() { return StepBy(1); }
    bool StepDown() { return StepBy(-1); }
    // Wraps or clamps a value outside the range; false when it is outside,
    // there is no wrap and clamp is false. Shows the value.
    bool SetValue(int value, bool clamp);
    void ApplyText(bool clamp);
    // Sets the text as a caller would: an in-range text is normalised, an
    // out-of-range one is kept as given.
    void SetWindowText(const QString& text);
    // Shows value as formatted, without a range check or reaction.
    void ShowValue(int value);
    // The text's value, 0 when it does not read whole.
    int GetTextValue() const { return ParseValue(text()); }
    // The text's value; nothing while it does not read whole.
    std::optional<int> ReadTextValue() const { return ReadValue(text()); }
    // Called for a paste, a drop or a key whose text the field refuses: the
    // system's beep unless set.
    void SetBeep(std::function<void()> beep) { m_Beep = std::move(beep); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The text without the reaction to a set text.
    void SetOwnText(const QString& text);
    // Reacts to a text that changed, by the user or a caller.
    virtual void OnTextUpdate() {}

private:
    // The beep of a refused text or key.
    void Refuse() const;

    int m_nMin = 1;
    int m_nMax = 100;
    int m_nStep = 1;
    bool m_bWrap = false;
    bool m_bSettingOwn = false;
    std::function<void()> m_Beep;
    CWholeNumberValidator* m_pValidator = nullptr;
};

// Told of the slider button's values: every valid value as it changes, and
// the final value when the popup closes.
class ISliderButtonSink
{
public:
    virtual void OnSliderValue(CSliderButton& control, int value, std::int32_t id) = 0;
    virtual void OnSliderClosed(CSliderButton& control, int value, std::int32_t id) = 0;

protected:
    ~ISliderButtonSink() = default;
};

class CSliderButton : public CUpDownEdit
{
public:
    explicit CSliderButton(QWidget* parent = nullptr, std::int32_t id = 0, bool buttonLeft = false);

    std::int32_t GetDlgCtrlID() const { return m_nID; }
    // Where values go; null: the parent widget when it is a sink.
    void SetNotifySink(ISliderButtonSink* sink) { m_pSink = sink; }

    // The edit's range with step 1, and the slider's.
    void SetRange(int minimum, int maximum);
    // Ignored outside the slider range; else shown as a set text.
    void SetSliderValue(int value);
    int GetSliderValue() const { return m_nSliderValue; }
    void ClampSliderValue();
    void SetButtonLeft(bool left);
    void SetHasButton(bool has);
    QRect GetButtonRect() const;
    bool IsButtonPushed() const { return m_bPushed; }

    // 3: a lone sign; 2: not exactly one number (something follows it);
    // 1: outside the slider range; 0: inside.
    virtual int Validate() const;
    virtual void OnValueOutOfRange() {}

    // Opens the popup with its thumb under the screen x and its top at y.
    void OpenPopup(int x, int y, bool fromKeyboard);
    CSliderPopup* GetPopup() const { return m_pPopup; }

    // From the popup.
    void OnPopupValue(int value);
    void OnPopupClosed(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void OnTextUpdate() override;

private:
    ISliderButtonSink* Sink() const;
    void PlaceButton();
    void OpenFromButton(bool fromKeyboard);

    std::int32_t m_nID;
    ISliderButtonSink* m_pSink = nullptr;
    QToolButton* m_pButton;
    bool m_bHasButton = true;
    bool m_bButtonLeft;
    bool m_bPushed = false;
    int m_nSliderValue = 0;
    int m_nSliderMin = 0;
    int m_nSliderMax = 100;
    QPointer<CSliderPopup> m_pPopup;
};

// A slider button whose values are shown followed by a suffix ("%", a
// degree sign).
class CSuffixSliderButton : public CSliderButton
{
public:
    CSuffixSliderButton(QString suffix, QWidget* parent = nullptr, std::int32_t id = 0)
        : CSliderButton(parent, id), m_Suffix(std::move(suffix))
    {
    }
    QString FormatValue(int value) const override
    {
        return CSliderButton::FormatValue(value) + m_Suffix;
    }
    QString Suffix() const override { return m_Suffix; }

private:
    QString m_Suffix;
};

// The transient popup: a horizontal track with a triangular thumb.
class CSliderPopup : public QWidget
{
public:
    CSliderPopup(int value, int minimum, int maximum, CSliderButton* owner, bool keyboard, int x,
                 int y);

    int GetValue() const { return m_nValue; }
    int GetThumbPos() const { return m_nThumb; }
    bool IsKeyboardMode() const { return m_bKeyboard; }
    const SliderPopupGeometry& Geometry() const { return m_Geometry; }
    // Ignored outside the range or for the same value.
    void SetValue(int value, bool notify);
    void Close();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FollowPointer(int x);

    QPointer<CSliderButton> m_pOwner;
    SliderPopupGeometry m_Geometry;
    int m_nBh;
    int m_nValue;
    int m_nThumb = 0;
    int m_nMin;
    int m_nMax;
    int m_nStep = 1;
    bool m_bChanged = false;
    bool m_bMoved = false;
    bool m_bPressedInside = false;
    bool m_bKeyboard;
    bool m_bClosed = false;
    QPoint m_Start;
};
