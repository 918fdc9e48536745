#pragma once
// The bitmap push button of tool panels: a picture with a transparent
// colour (with normal, hot, disabled and checked variants, made from one
// picture when not given), an optional caption, and in flat mode a border
// only while the mouse is over it. It can work as a check box, repeat its
// command while held down, open a drop-down menu and open a link.
#include "platform/types.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class CBitmapPushButton;

// The drop menu's codes to the sink, with the value.
enum BitmapButtonNotification : std::int32_t
{
    BBN_DROPDOWN = -100, // the menu is about to open (0)
    BBN_CLOSEUP = -101,  // the menu closed (the chosen command or 0)
    BBN_COMMAND = -102,  // a command was chosen (the command)
};

class IBitmapButtonSink
{
public:
    virtual void OnBitmapButtonNotify(CBitmapPushButton& button, std::int32_t id, std::int32_t code,
                                      std::int32_t value) = 0;
    // The command of the button (auto-repeat) or of the drop menu's choice.
    virtual void OnBitmapButtonCommand(std::int32_t command) = 0;

protected:
    ~IBitmapButtonSink() = default;
};

// Which picture a state shows: 0 hot/pressed, 1 normal, 2 disabled, 3 checked.
struct BitmapButtonState
{
    bool pressed = false;
    bool hot = false;
    bool disabled = false;
    bool checked = false;
};
int ChooseButtonImage(const BitmapButtonState& state, bool checkBoxMode, bool useDisabled,
                      bool hasNormal, bool hasChecked);

// The generated variants; pixels of the transparent colour stay as they are.
enum class ButtonImageKind
{
    Grey,
    Darker,
    PaleGrey,
};
QImage MakeButtonImage(const QImage& source, COLORREF transparent, ButtonImageKind kind);

// The picture's rectangle and the caption's in item for a picture of size,
// alignment 0 (left of the caption), 1 (above), 2 (right).
struct ButtonPlacement
{
    Rect picture;
    Rect caption;
};
ButtonPlacement PlaceButtonImage(const Rect& item, Size picture, int alignment, bool hasCaption,
                                 Size margins);

class CBitmapPushButton : public QPushButton
{
public:
    // Ids that ask AssignBitmaps to make the normal image from image 0.
    static constexpr int kGreyCopy = -2;
    static constexpr int kDarkerCopy = -3;

    explicit CBitmapPushButton(QWidget* parent = nullptr, std::int32_t id = 0,
                               std::uint32_t buttonStyle = 0);

    std::int32_t GetDlgCtrlID() const { return m_nID; }
    void SetNotifySink(IBitmapButtonSink* sink) { m_pSink = sink; }

    // image1 may be null with generate kGreyCopy or kDarkerCopy. 0 on
    // success; 1 when an image is unreadable (null); the button then holds
    // no image.
    int AssignBitmaps(const QImage& image0, COLORREF t0, const QImage& image1, COLORREF t1,
                      const QImage& image2, COLORREF t2, const QImage& image3, COLORREF t3,
                      int generate = 0);
    const QImage& GetImage(int which) const { return m_Images[std::size_t(which)].image; }
    // The picture as drawn: transparent where the image has its transparent colour.
    QImage GetMaskedImage(int which) const;
    int CurrentImage() const;

    void SetFlat(bool flat) { m_bFlat = flat; }
    void SetDrawBorder(bool draw, bool redraw);
    // 0, or 6 for a style other than 0 and 1 (nothing changes).
    int SetPressedShift(int style, bool redraw);
    Size GetPressedShift() const { return m_PressedShift; }
    void SetImageAlignment(int alignment) { m_nAlignment = alignment; }
    bool IsCheckBoxMode() const { return m_bCheckBoxMode; }
    bool IsDefaultButton() const { return m_bDefault; }
    void SetToggleOnClick(bool toggle) { m_bToggle = toggle; }
    void SetCheckedState(bool checked, bool redraw);
    bool GetCheckedState() const { return m_bChecked; }
    void SetAutoRepeat(int delay, int interval);
    // A null text empties it; at most 259 characters are kept.
    void SetLinkTarget(const char* target);
    const std::string& GetLinkTarget() const { return m_LinkTarget; }
    // The drop menu's commands and their texts; empty: no menu.
    void SetDropMenu(std::vector<std::pair<std::int32_t, std::string>> commands);
    void SetTipText(const char* text, bool activate);
    bool IsHot() const { return m_bHot; }

protected:
    // Tracks the drop menu at the screen point; the chosen command, 0 for none.
    virtual std::int32_t TrackMenu(QPoint at);
    // Opens the link target with the desktop.
    virtual void OpenLink(const std::string& target);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Image
    {
        QImage image;
        COLORREF transparent = 0;
    };
    void OnClicked();
    void OpenDropMenu();
    void Notify(std::int32_t code, std::int32_t value);
    void Command(std::int32_t command);
    void OnRepeatTimer();

    std::int32_t m_nID;
    IBitmapButtonSink* m_pSink = nullptr;
    Image m_Images[4];
    bool m_bUseDisabled = true;
    Size m_Margins{3, 3};
    Size m_PressedShift{1, 1};
    bool m_bFlat = true;
    bool m_bHot = false;
    bool m_bDefault = false;
    bool m_bCheckBoxMode = false;
    bool m_bToggle = false;
    bool m_bChecked = false;
    bool m_bDrawBorder = true;
    bool m_bMenuOpen = false;
    int m_nAlignment = 0;
    std::vector<std::pair<std::int32_t, std::string>> m_Menu;
    std::string m_LinkTarget;
    int m_nRepeatDelay = 0;
    int m_nRepeatInterval = 0;
    QTimer m_RepeatTimer;
};
