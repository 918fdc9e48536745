#pragma once
// "Graphic value": one graphic of a graphic-type detail value (a bitmap with
// an optional transparent colour or mask image, or a metafile, and the file
// it came from) edited with a preview: a file chosen, a colour picked in the
// preview, a mask file taken, the mask removed, the bitmap edited in the
// external editor, or the value emptied. The dialog works on its own copy
// of the value; the caller reads the result after OK.
#include "Velmor/controls/OwnerCtl.h"
#include "Velmor/images/GraphicDialogData.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CTheDocument;
class IEditImageWait;
class QLabel;
class QLineEdit;
class QPushButton;

class CGraphicDlg : public QDialog, public COwnerCtlOwner
{
public:
    static constexpr int IDD = 622;
    enum : int
    {
        IDC_PREVIEW = 3157,
        IDC_NO_MASK = 3158,
        IDC_CLICK_HINT = 3159,
        IDC_SELECT_FILE = 3160,
        IDC_EMPTY = 3161,
        IDC_EDIT = 3162,
        IDC_REFERENCE = 3163,
        IDC_MASK_FILE = 3252,
    };

    explicit CGraphicDlg(const GraphicValue& value, QWidget* parent = nullptr);
    ~CGraphicDlg() override;

    // IDOK or IDCANCEL.
    int DoModal();
    bool IsEmpty() const { return m_Data.IsEmpty(); }
    GraphicImage GetGraphic() const { return m_Data.GetGraphic(); }
    const std::string& GetFileReference() const { return m_Data.GetFileReference(); }
    const GraphicDialogData& GetData() const { return m_Data; }

    // The commands of the buttons.
    void OnSelectFile();
    void OnMaskFile();
    void OnNoMask();
    void OnEdit();
    void OnEmpty();
    void accept() override;

    void OnLButtonDown(COwnerCtl* control, std::uint32_t flags, int x, int y) override;
    void OnMouseMove(COwnerCtl*, std::uint32_t, int, int) override {}
    void OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect& client,
                     const Rect& draw) override;

    COwnerCtl* GetPreview() const { return m_Preview; }
    Rect GetPreviewRect() const;

    // The folder the graphic file dialog opens in: the last chosen file's,
    // for the run of the program (empty at first).
    static std::string& LastFolder();
    // The wait while the external editor runs; by default a wait window over
    // the dialog. Tests give their own.
    using EditWaitFactory = std::function<std::unique_ptr<IEditImageWait>(QWidget* parent)>;
    static void SetEditWaitFactory(EditWaitFactory factory);

private:
    void PictureChanged();
    void UpdateButtons();

    GraphicDialogData m_Data;
    COwnerCtl* m_Preview = nullptr;
    QLineEdit* m_Reference = nullptr;
    QLabel* m_Hint = nullptr;
    QPushButton* m_Ok = nullptr;
    QPushButton* m_MaskFile = nullptr;
    QPushButton* m_NoMask = nullptr;
    QPushButton* m_Edit = nullptr;
    QPushButton* m_Empty = nullptr;
    // The preview's pixels that a click reads, made on the first click and
    // dropped whenever the picture changes.
    std::vector<std::uint8_t> m_PreviewBits;
};

// The graphic that a graphic-type detail value names (empty: none) edited in
// the graphic dialog and stored in the job: an emptied graphic is removed, a
// new one stored under a new name. The name the value holds afterwards
// (empty: none), or nothing when the user cancelled or storing failed (the
// failure is reported; the job keeps the graphic it had).
std::optional<std::string> EditJobGraphic(CTheDocument& document, const std::string& name,
                                          QWidget* parent);
