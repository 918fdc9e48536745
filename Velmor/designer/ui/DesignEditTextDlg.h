#pragma once
// The text dialog: the rich-text control over a text object, under a tool
// bar that shows the format of the control's selection (face, size, bold,
// italic, underline, colour, horizontal and vertical alignment, auto-fit,
// word wrap, and for a curved text its kerning) and applies changes to the
// selected range through the text object's interfaces.
//
// The object is edited in place, so the caller hands the dialog a copy when
// Cancel must leave the original as it was. While the dialog is open the
// text's scale is 1.0; OK puts the scale it had back.
#include "Velmor/controls/ColourPicker.h"
#include "engine/Text.h"
#include "engine/TextModel.h"

#include <QDialog>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class QPushButton;

namespace mzrImage {
class CMzrTextImageCtl;
}

// Two arrow buttons beside an edit; the up arrow reports a step of -1 and
// the down arrow +1 (the arrow keys in the edit likewise).
class CTextUpDown;

class CDesignEditTextDlg : public QDialog, public IColourPickerSink
{
public:
    enum Control : int
    {
        IDD = 130,
        IDC_TEXT = 3182,
        IDC_FACE = 3183,
        IDC_COLOUR = 3184,
        IDC_SIZE = 3215,
        IDC_KERNING = 3217,
        IDC_KERNING_LABEL = 3218,
        IDC_LABELS = 3253,
        IDR_TOOLBAR = 546,
        IDC_SIZE_GRIP = 0xE801,
    };
    enum Command : int
    {
        ID_FACE_PLACE = 33307,
        ID_AUTOFIT = 33312,
        ID_SIZE_PLACE = 33314,
        ID_KERNING_LABEL_PLACE = 33320,
        ID_KERNING_PLACE = 33319,
        ID_WORD_WRAP = 33315,
        ID_SIZE_UP = 33308,
        ID_SIZE_DOWN = 33309,
        ID_BOLD = 33304,
        ID_ITALIC = 33305,
        ID_UNDERLINE = 33306,
        ID_COLOUR_PLACE = 33310,
        ID_ALIGN_LEFT = 33301,
        ID_ALIGN_CENTRE = 33303,
        ID_ALIGN_RIGHT = 33302,
        ID_VALIGN_TOP = 33316,
        ID_VALIGN_MIDDLE = 33318,
        ID_VALIGN_BOTTOM = 33317,
        ID_LAST_PLACE = 33313,
    };
    // The caller's flags.
    enum Flag : int
    {
        // No auto-fit button; sizes are shown in the reference length even
        // for auto-fitting text.
        FlagNoAutoFit = 1,
        // No word-wrap button, and Enter is dropped: a single line.
        FlagSingleLine = 2,
        // No buttons for top and bottom alignment nor for centring.
        FlagNoCentring = 4,
    };

    explicit CDesignEditTextDlg(QWidget* parent = nullptr);
    ~CDesignEditTextDlg() override;

    // Before DoModal: the text object to edit (any earlier one and any
    // curved text are dropped). Saves the text's scale and puts 1.0.
    void SetTextObject(IUnknown* text, int flags);
    // Before DoModal: a curved text, edited through a new text object that
    // holds its content (CurvedTextEdit.h) and goes back into it at OK with
    // the kerning field's value. The flags gain all three bits. The curved
    // text's scale is saved and put to 1.0; OK gives it back.
    void SetCurvedTextObject(mzrImage::ICurvedText* curved, int flags);

    // Lays the dialog out and runs it: IDOK or IDCANCEL.
    int DoModal();
    // What DoModal does before it runs the dialog; errors are reported and
    // the dialog still opens.
    void OnInitDialog();
    // OK: the saved scale back (for a curved text, its kerning), then the
    // dialog ends. A failure is reported and the dialog stays open.
    void accept() override;

    // The control's selection event and the tool bar's refresh.
    void UpdateFromSelection(std::int32_t caret, std::int32_t start, std::int32_t end);
    void RefreshToolBar();
    // A tool bar command (the checkable buttons already toggled).
    void OnCommand(int id);
    // Steps of the up-down controls (-1 is the up arrow).
    void OnSizeDelta(int delta);
    void OnKerningDelta(int delta);
    void ChangeSize(double step);
    void ChangeKerning(double step);
    // What the private message posted for an emptied text does: size 1.0
    // over the whole text.
    void OnResetSize();
    // A character typed in the control; 0 drops it.
    void OnKeyPress(char16_t& c);

    // Sizes in the unit of the text's reference length (see TextSizes.h).
    std::optional<mzrImage::ReferenceLength> GetReferenceLength() const;
    std::string FormatSize(double size) const;
    double ParseSize(std::string_view text) const;

    void OnColourPickerNotify(CColourPicker& picker, std::int32_t id, std::int32_t code,
                              COLORREF colour) override;

    mzrImage::CMzrTextImageCtl& GetControl() { return *m_Control; }
    QComboBox& GetFaceList() { return *m_Faces; }
    QLineEdit& GetSizeEdit() { return *m_Size; }
    CColourPicker& GetColourPicker() { return *m_Colour; }
    QLineEdit& GetKerningEdit() { return *m_Kerning; }
    QLabel& GetKerningLabel() { return *m_KerningLabel; }
    QComboBox& GetLabelList() { return *m_Labels; }
    QToolBar* GetToolBar() { return m_ToolBar; }
    QWidget& GetSizeUpDown();
    // The tool bar's button for a command; null when it was deleted.
    QAction* GetCommand(int id) const;
    bool IsIndeterminate(int id) const { return m_Indeterminate.count(id) > 0; }

    // The window size that every opening in this run takes (empty: none).
    static QSize GetLastSize();
    static void SetLastSize(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;

    // The text being edited and what it offers.
    ComPtr<IUnknown> m_Text;
    // The curved text a temporary text object stands for (none for a
    // plain text), whose kerning the kerning field shows.
    ComPtr<mzrImage::ICurvedText> m_CurvedText;
    int m_nFlags = 0;
    bool m_bCurved = false;
    double m_dSavedScale = 1.0;

private:
    void CreateToolBar();
    void LayOut();
    void FillFaceList();
    void FillLabelList();
    void ApplyCharFormat(const mzrImage::CharFormat& format);
    void ApplyParaFormat(const mzrImage::ParaFormat& format);
    // Sets the button's state (unchecked and marked when indeterminate).
    void SetButton(int id, bool checked, bool indeterminate = false);
    void SetEnabled(int id, bool enabled);
    void OnFaceChange();
    void OnSizeChange();
    void OnLabelChange(const QString& name);
    void PostResetSize();
    void PostFocusControl();

    mzrImage::CMzrTextImageCtl* m_Control = nullptr;
    QComboBox* m_Faces = nullptr;
    QLineEdit* m_Size = nullptr;
    CTextUpDown* m_SizeUpDown = nullptr;
    CColourPicker* m_Colour = nullptr;
    QLabel* m_KerningLabel = nullptr;
    QLineEdit* m_Kerning = nullptr;
    CTextUpDown* m_KerningUpDown = nullptr;
    QComboBox* m_Labels = nullptr;
    QToolBar* m_ToolBar = nullptr;
    QStatusBar* m_Grip = nullptr;
    QPushButton* m_Ok = nullptr;
    QPushButton* m_Cancel = nullptr;
    std::map<int, QAction*> m_Commands;
    std::set<int> m_Indeterminate;
    bool m_bInitialised = false;
};

// Runs the text dialog on a text object (flags 0): true for OK.
bool EditTextObject(IUnknown* text, QWidget* parent);
// Runs the text dialog on a curved text (flags 0): true for OK, and then
// the curved text has the edit.
bool EditCurvedTextObject(IUnknown* curved, QWidget* parent);
