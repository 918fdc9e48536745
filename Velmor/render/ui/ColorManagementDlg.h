#pragma once
// The colour-management sheet: Basics (the switches and the rendering
// intent), Bitmaps (the colour space of the job's images and the default for
// new jobs) and Printer (the print target's profile). OK applies all three
// pages at once; Cancel changes nothing but a "Set Default" already made.
#include "Velmor/render/ColorSpaceChoices.h"

#include <QDialog>

#include <functional>
#include <string>

class CTheDocument;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The list of rows of a page: shows a ColorChoiceList and follows the user's
// choice of row, skipping separators and loading profiles from files.
class CColorChoiceCombo;

class CColorManagementBasicsPpg : public QWidget
{
public:
    enum Control : int
    {
        IDD = 656,
        IDC_ENABLED = 3300,
        IDC_FAITHFUL = 3301,
        IDC_SOFT_PROOF = 3302,
        IDC_INTENT = 3303,
    };
    explicit CColorManagementBasicsPpg(QWidget* parent);

    bool IsEnabledChecked() const;
    bool IsSoftProofing() const;
    // The ICC intent of the list's position.
    std::int32_t GetIntent() const;

private:
    void UpdateControls();

    QCheckBox* m_Enabled;
    QRadioButton* m_Faithful;
    QRadioButton* m_SoftProof;
    QComboBox* m_Intent;
};

class CColorManagementBitmapsPpg : public QWidget
{
public:
    enum Control : int
    {
        IDD = 658,
        IDC_STATUS = 3305,
        IDC_STATUS_ICON = 3306,
        IDC_SPACES = 3307,
        IDC_EXPLAIN = 3308,
        IDC_PATH = 3309,
        IDC_SET_DEFAULT = 3311,
    };
    // Reads the job's colour space (none without a job: the page is greyed).
    CColorManagementBitmapsPpg(CTheDocument* doc, QWidget* parent);

    // What the page applies: code 0 when nothing is chosen.
    std::int32_t GetChosenCode() const;
    std::string GetChosenFile() const;
    bool IsChanged() const;
    const ColorChoiceList& GetList() const;

private:
    void ShowStatus();
    void OnSetDefault();

    ColorSpaceChoice m_Initial;
    bool m_LoadError = false;
    CColorChoiceCombo* m_Spaces;
    QLabel* m_StatusIcon;
    QLabel* m_Status;
    QPushButton* m_SetDefault;
};

class CColorManagementPrinterPpg : public QWidget
{
public:
    enum Control : int
    {
        IDD = 659,
        IDC_HEADER = 3304,
        IDC_NOTE = 3305,
        IDC_EXPLAIN = 3308,
        IDC_PATH = 3309,
        IDC_PROFILES = 3310,
    };
    // kind: the print target (CPrintOptions::Target); name: the printer's or
    // the plug-in's; devices: the profiles the system gives the printer. A
    // printer's list holds those and the output profiles installed in the
    // colour folders; any other target's every installed profile that reads
    // as a printer, display or colour-space profile.
    CColorManagementPrinterPpg(std::int32_t kind, const std::string& name,
                               const std::vector<std::string>& devices, const std::string& profile,
                               QWidget* parent);

    // The chosen profile, empty when none.
    std::string GetProfile() const;
    const ColorChoiceList& GetList() const;

private:
    CColorChoiceCombo* m_Profiles;
};

class CColorManagementDlg : public QDialog
{
public:
    // Fills the pages from the settings, the job (may be null) and the
    // print options.
    CColorManagementDlg(CTheDocument* doc, QWidget* parent = nullptr);

    // Stores the three pages, all or none; false (the sheet stays open,
    // nothing changed) when colour management is on without a printer
    // profile, when the print target's profile could not be stored or when
    // the job's colour space could not be written (each said to the user).
    bool ApplyAll();
    void accept() override;

    // Where OK stores the print target's profile (the print options by
    // default); it may throw.
    using ProfileStore = std::function<void(const std::string& profile)>;
    void SetProfileStore(ProfileStore store) { m_StoreProfile = std::move(store); }

    QTabWidget& GetTabs() { return *m_Tabs; }
    CColorManagementBasicsPpg& GetBasics() { return *m_Basics; }
    CColorManagementBitmapsPpg& GetBitmaps() { return *m_Bitmaps; }
    CColorManagementPrinterPpg& GetPrinter() { return *m_Printer; }

private:
    CTheDocument* m_Doc;
    ProfileStore m_StoreProfile;
    // The profile chosen for the target when the sheet opened, put back
    // when the job refuses its colour space after the profile was stored.
    std::string m_FormerProfile;
    QTabWidget* m_Tabs;
    CColorManagementBasicsPpg* m_Basics;
    CColorManagementBitmapsPpg* m_Bitmaps;
    CColorManagementPrinterPpg* m_Printer;
};

// The Printer page alone, in a sheet of its own with the colour-management
// sheet's caption: print set-up opens it for the profile of a destination.
// OK needs a chosen profile and changes nothing but what GetProfile answers.
class CColorManagementPrinterSheet : public QDialog
{
public:
    CColorManagementPrinterSheet(std::int32_t kind, const std::string& name,
                                 const std::vector<std::string>& devices,
                                 const std::string& profile, QWidget* parent = nullptr);

    void accept() override;
    std::string GetProfile() const { return m_Printer->GetProfile(); }
    CColorManagementPrinterPpg& GetPrinter() { return *m_Printer; }

private:
    CColorManagementPrinterPpg* m_Printer;
};

// Runs the sheet on the job (may be null); true when it ended with OK.
bool ShowColorManagementDialog(QWidget* parent, CTheDocument* doc);
