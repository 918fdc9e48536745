#pragma once
// The group names editors: fonts, colours, the size rule, gaps and
// alignments of a names object in rows (CDesignEditGroupNamesDlg) or in
// columns (CDesignEditGroupNamesVerticalDlg), with a sample drawn from a
// working copy of the object. Every change is tried on the copy; OK writes
// the values to the object and fills it with the sample rows, Cancel leaves
// it untouched.
#include "Velmor/controls/ColourPicker.h"
#include "Velmor/designer/GroupNamesEditing.h"
#include "engine/GroupNames.h"

#include <QDialog>

class CUpDownEdit;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class CDesignEditGroupNamesDlg : public QDialog, public IColourPickerSink
{
public:
    enum Control : int
    {
        IDD = 602,
        IDD_COLUMNS = 603,
        IDC_FIRST_GAP = 2900,
        IDC_SECOND_GAP = 2901,
        IDC_NAMES_FACE = 2902,
        IDC_LABEL_FACE = 2903,
        IDC_NAMES_BOLD = 2904,
        IDC_NAMES_ITALIC = 2905,
        IDC_NAMES_UNDERLINE = 2906,
        IDC_NAMES_COLOR = 2907,
        IDC_LABEL_BOLD = 2908,
        IDC_LABEL_ITALIC = 2909,
        IDC_LABEL_UNDERLINE = 2910,
        IDC_LABEL_COLOR = 2911,
        IDC_FIRST_GAP_SPIN = 2912,
        IDC_SECOND_GAP_SPIN = 2913,
        IDC_SIZE_SPIN = 2914,
        IDC_SCALE_NAMES = 2915,
        IDC_SCALE_BOTH = 2916,
        IDC_SAME_FACE = 2917,
        IDC_SAME_COLOR = 2918,
        IDC_SAMPLE = 2919,
        IDC_ALIGN_ON = 2920,
        IDC_ALIGNMENT = 2921,
        IDC_VERTICAL = 2922,
        IDC_LABELS_ALIGN = 2923,
        IDC_NAMES_ALIGN = 2924,
        IDC_SIZE = 2925,
    };

    // Runs the rows editor on the object: S_OK after OK, S_FALSE after
    // Cancel, or the failure when the object cannot be copied. An object
    // without both fonts, or without the engine object interface, throws
    // ComError E_POINTER.
    static HRESULT Edit(mzrImage::IGroupNames* object, QWidget* parent = nullptr);

    // The editor on object, with copy (the same kind) as its working copy.
    CDesignEditGroupNamesDlg(mzrImage::IGroupNamesSettings* object,
                             mzrImage::IGroupNamesSettings* copy, bool columns,
                             QWidget* parent = nullptr);

    // The control with the id; null for an id the editor lacks.
    template <class T>
    T* Item(int id) const
    {
        return findChild<T*>(QString::number(id));
    }
    bool IsColumns() const { return m_Columns; }
    CColourPicker& LabelColor() { return *m_LabelColor; }
    CColourPicker& NamesColor() { return *m_NamesColor; }
    mzrImage::IGroupNamesSettings* WorkingCopy() const { return m_Copy.get(); }
    // What the controls show.
    GroupNamesValues CurrentValues() const;

    // The maximum-size spin one step up (+1) or down (-1).
    void SpinSize(int delta);
    void RefreshSample();
    void accept() override;

    void OnColourPickerNotify(CColourPicker& picker, std::int32_t id, std::int32_t code,
                              COLORREF colour) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void Init();
    void OnFaceEdited(QComboBox* edited);
    void OnFaceChosen(QComboBox* chosen, int index);
    void OnSameFace();
    void OnSameColor();

    ComPtr<mzrImage::IGroupNamesSettings> m_Object;
    ComPtr<mzrImage::IGroupNamesSettings> m_Copy;
    bool m_Columns;
    bool m_Initialised = false;

    QComboBox* m_LabelFace = nullptr;
    QComboBox* m_NamesFace = nullptr;
    QAbstractButton* m_LabelStyle[3] = {};
    QAbstractButton* m_NamesStyle[3] = {};
    CColourPicker* m_LabelColor = nullptr;
    CColourPicker* m_NamesColor = nullptr;
    QCheckBox* m_SameFace = nullptr;
    QCheckBox* m_SameColor = nullptr;
    QLineEdit* m_Size = nullptr;
    QRadioButton* m_ScaleNames = nullptr;
    QRadioButton* m_ScaleBoth = nullptr;
    CUpDownEdit* m_FirstGap = nullptr;
    CUpDownEdit* m_SecondGap = nullptr;
    QCheckBox* m_AlignOn = nullptr;
    QComboBox* m_Alignment = nullptr;
    QComboBox* m_Vertical = nullptr;
    QComboBox* m_LabelsAlign = nullptr;
    QComboBox* m_NamesAlign = nullptr;
    QGroupBox* m_SampleBox = nullptr;
    QWidget* m_Sample = nullptr;
};

class CDesignEditGroupNamesVerticalDlg : public CDesignEditGroupNamesDlg
{
public:
    // As the rows editor's Edit, for names in columns.
    static HRESULT Edit(mzrImage::IGroupNamesColumns* object, QWidget* parent = nullptr);

    CDesignEditGroupNamesVerticalDlg(mzrImage::IGroupNamesSettings* object,
                                     mzrImage::IGroupNamesSettings* copy, QWidget* parent = nullptr)
        : CDesignEditGroupNamesDlg(object, copy, true, parent)
    {
    }
};

// Runs the editor of the names object's kind (rows or columns) on it: true
// after OK, false after Cancel or for an object of neither kind. A failure
// to copy the object throws ComError.
bool EditGroupNamesObject(mzrImage::IImage* object, QWidget* parent);
