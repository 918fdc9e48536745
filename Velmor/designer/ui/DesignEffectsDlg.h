#pragma once
// The effects dialog: a sheet titled "Effects" with its pages in a tree, one
// page each for the drop shadow, outer glow, inner glow and outline of one
// design object. Each page edits its record of the set in place and, after
// every change, calls the apply callback, so that the object shows the
// change at once. OK keeps what is on the object; what Cancel undoes is the
// caller's.
#include "Velmor/controls/ColourPicker.h"
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/designer/DesignEffectPage.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class CDesignEffectsDlg;

constexpr UINT IDS_EFFECTS = 1402;

// Control ids of the pages.
constexpr int IDC_EFFECT_ON = 3771;
constexpr int IDC_EFFECT_COLOR = 3772;
constexpr int IDC_EFFECT_UNITS = 3774;
constexpr int IDC_EFFECT_OPACITY = 3775;
constexpr int IDC_EFFECT_ANGLE = 3776;
constexpr int IDC_EFFECT_DISTANCE = 3777;
constexpr int IDC_EFFECT_SIZE = 3778;
constexpr int IDC_EFFECT_SPREAD = 3779;
constexpr int IDC_EFFECT_CHOKE = 3780;

class CDesignEffectPpg : public QWidget, public IColourPickerSink, public IMenuListNotifySink
{
public:
    CDesignEffectPpg(CDesignEffects& set, EffectPageKind kind, CDesignEffectsDlg* sheet);
    ~CDesignEffectPpg() override;

    // The page's title in the tree and over the page.
    QString GetTitle() const;
    // Reads the record and shows it; only the first time.
    void OnInitDialog();
    bool IsInitialised() const { return m_Values != nullptr; }
    // The page's values; null before the page was first shown.
    const CDesignEffectPageValues* GetValues() const { return m_Values.get(); }

    // Enables every control but the On box, labels too; the units list of a
    // relative effect stays disabled.
    void EnableControls(bool on);

    void OnColourPickerNotify(CColourPicker& picker, std::int32_t id, std::int32_t code,
                              COLORREF colour) override;
    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;

private:
    CSliderButton* AddNumber(int row, int id, const char* label, CSliderButton* edit);
    void ShowValues();
    void SetRanges();
    void OnClickedOn();
    void OnNumberChanged(CSliderButton* edit);
    void Apply();

    CDesignEffects& m_Set;
    EffectPageKind m_Kind;
    CDesignEffectsDlg* m_Sheet;
    std::unique_ptr<CDesignEffectPageValues> m_Values;
    bool m_Showing = false;

    QCheckBox* m_On = nullptr;
    CSliderButton* m_Opacity = nullptr;
    CSliderButton* m_Angle = nullptr;
    CColourPicker* m_Colour = nullptr;
    CMenuListCtrl* m_Units = nullptr;
    std::vector<CSliderButton*> m_Lengths;
    // Every control after the On box, in order.
    std::vector<QWidget*> m_Controls;
};

class CDesignEffectsDlg : public QDialog
{
public:
    CDesignEffectsDlg(CDesignEffects& set, QWidget* parent, EffectApplyCallback apply,
                      void* context);

    // Calls the callback with its context, when there is one.
    void ApplyEffects();

    int GetPageCount() const { return int(m_Pages.size()); }
    CDesignEffectPpg& GetPage(int index) { return *m_Pages[std::size_t(index)]; }
    // Shows the page, initialising it the first time.
    void SetActivePage(int index);
    int GetActiveIndex() const;

private:
    EffectApplyCallback m_Apply;
    void* m_Context;
    QTreeWidget* m_Tree;
    QLabel* m_Caption;
    QStackedWidget* m_Stack;
    std::vector<CDesignEffectPpg*> m_Pages;
};

// Runs the effects dialog on the set; true when it ended with OK.
bool EditDesignEffects(CDesignEffects& set, QWidget* parent, EffectApplyCallback apply,
                       void* context);
