#pragma once
// The colour picker: a button that shows a colour and drops down a popup of
// 40 named colour boxes, with an optional default entry ("Automatic") at the
// top and an optional custom entry ("More Colors...") at the bottom that
// opens the full colour dialog. It tells its sink about the popup and the
// chosen colour.
#include "platform/types.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CColourPicker;
class CColourPickerPopup;

// The default colour: the button face as a background, black as a text colour.
inline constexpr COLORREF kDefaultColour = 0xFF000000;

struct NamedColour
{
    COLORREF colour;
    const char* name;
};
inline constexpr int kColourCount = 40;
extern const NamedColour kColourTable[kColourCount];

// Entries of the popup besides the boxes 0-39.
enum ColourEntry : std::int32_t
{
    CPE_NONE = -1,
    CPE_CUSTOM = -2,
    CPE_DEFAULT = -3,
};

// What the picker tells its sink, with the colour.
enum ColourPickerNotification : std::int32_t
{
    CPN_SELCHANGE = 1,    // the colour changed
    CPN_DROPDOWN = 2,     // the popup dropped down (the current colour)
    CPN_CLOSEUP = 3,      // the popup closed (only with 4 or 5)
    CPN_SELENDOK = 4,     // a different colour was accepted
    CPN_SELENDCANCEL = 5, // cancelled (the colour restored)
};

class IColourPickerSink
{
public:
    virtual void OnColourPickerNotify(CColourPicker& picker, std::int32_t id, std::int32_t code,
                                      COLORREF colour) = 0;

protected:
    ~IColourPickerSink() = default;
};

// The entry a key moves to from hot; hot itself for keys that do not move.
std::int32_t ColourPopupKeyTarget(std::int32_t hot, int key, bool hasDefault, bool hasCustom);
// The entry chosen first for the initial colour.
std::int32_t ColourPopupInitialEntry(COLORREF colour, bool hasDefault, bool hasCustom);
// The popup's window moved onto the screen: left when past the right edge,
// to 0 when past the left, above the picker when past the bottom.
Rect PlaceColourPopup(Rect window, const Rect& screen, std::int32_t pickerHeight);
// The box size for a frame edge size.
std::int32_t ColourBoxSize(std::int32_t edge);

class CColourPicker : public QPushButton
{
public:
    explicit CColourPicker(QWidget* parent = nullptr, std::int32_t id = 0);
    ~CColourPicker() override;

    std::int32_t GetDlgCtrlID() const { return m_nID; }
    void SetNotifySink(IColourPickerSink* sink) { m_pSink = sink; }

    // The text colour in selection mode 1, else the background colour.
    COLORREF GetColour() const;
    void SetColour(COLORREF colour);
    void SetBkColour(COLORREF colour);
    void SetTextColour(COLORREF colour);
    COLORREF GetBkColour() const { return m_crBk; }
    COLORREF GetTextColour() const { return m_crText; }
    void SetSelectionMode(std::int32_t mode) { m_nSelectionMode = mode; }
    void SetTrackSelection(bool track) { m_bTrackSelection = track; }
    // Null or empty: no default entry (custom: no custom entry).
    void SetDefaultText(const char* text);
    void SetCustomText(const char* text);
    // The full colour dialog of the custom entry: the chosen colour, or none
    // when cancelled. Tests put their own answer here.
    using CustomChooser = std::function<std::optional<COLORREF>(COLORREF initial, QWidget*)>;
    void SetCustomChooser(CustomChooser chooser) { m_CustomChooser = std::move(chooser); }
    const CustomChooser& GetCustomChooser() const { return m_CustomChooser; }

    void OpenPopup();
    CColourPickerPopup* GetPopup() const { return m_pPopup; }
    bool IsPopupOpen() const { return m_bPopupOpen; }

    // From the popup: a box became hot, the selection was accepted, cancelled.
    void OnPopupHot(COLORREF colour);
    bool OnPopupAccept(COLORREF colour);
    void OnPopupCancel(COLORREF colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Notify(std::int32_t code, COLORREF colour);

    std::int32_t m_nID;
    IColourPickerSink* m_pSink = nullptr;
    bool m_bPopupOpen = false;
    bool m_bTrackSelection = false;
    COLORREF m_crBk;
    COLORREF m_crText;
    std::int32_t m_nSelectionMode = 2;
    std::string m_DefaultText = "Automatic";
    std::string m_CustomText = "More Colors...";
    CustomChooser m_CustomChooser;
    QPointer<CColourPickerPopup> m_pPopup;
};

class CColourPickerPopup : public QWidget
{
public:
    CColourPickerPopup(QPoint at, COLORREF colour, CColourPicker* picker,
                       const std::string& defaultText, const std::string& customText);

    std::int32_t GetHot() const { return m_nHot; }
    std::int32_t GetChosen() const { return m_nChosen; }
    COLORREF GetCurrentColour() const { return m_crCurrent; }
    QRect BoxRect(std::int32_t index) const;
    QRect DefaultRect() const { return m_DefaultRect; }
    QRect CustomRect() const { return m_CustomRect; }
    void SetHot(std::int32_t entry);
    void End(bool accept);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::int32_t EntryAt(QPoint p) const;
    void Layout(QPoint at);

    QPointer<CColourPicker> m_pPicker;
    std::int32_t m_nBox;
    std::int32_t m_nMargin;
    std::int32_t m_nHot = CPE_NONE;
    std::int32_t m_nChosen = CPE_NONE;
    std::string m_DefaultText;
    std::string m_CustomText;
    QRect m_DefaultRect;
    QRect m_CustomRect;
    COLORREF m_crInitial;
    COLORREF m_crCurrent;
    bool m_bEnded = false;
};
