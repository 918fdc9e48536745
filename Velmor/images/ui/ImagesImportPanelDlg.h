#pragma once
// The Images Import Options Panel: the program-wide import flags beside the
// images view. Pause holds incoming images; while paused, in a job whose
// images are numbered in sequence, it chooses where incoming images go (to
// the end, inserted or replacing from the one selected image on) and in which
// order. Going on again takes the selected image's place.
#include "EventSource.h"

#include <QWidget>

class CTheDocument;
class QCheckBox;
class QGroupBox;
class QRadioButton;

class CImagesImportPanelDlg : public QWidget, public EventSink
{
public:
    enum Control : int
    {
        IDD = 504,
        IDS_CAPTION = 532,
        IDC_INSERT_END = 1808,
        IDC_INSERT = 1809,
        IDC_REPLACE = 1810,
        IDC_REVERSE = 1811,
        IDC_PAUSE = 3006,
        IDC_FOLLOW = 3007,
        IDC_INCOMING = 3010,
    };

    explicit CImagesImportPanelDlg(CTheDocument& document, QWidget* parent = nullptr);
    ~CImagesImportPanelDlg() override;

    // The commands of the controls.
    void OnPause();
    void OnFollow();
    void OnIncoming();
    // Reads the controls and enables the incoming-images group by the job and
    // the selection.
    void UpdateControls();

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

private:
    // The mode the radios show (0 to the end, 1 insert, 2 replace).
    std::int32_t GetModeChoice() const;
    // The one selected image of the images view; empty unless exactly one.
    std::string GetSingleSelection() const;

    CTheDocument& m_Doc;
    QCheckBox* m_Pause = nullptr;
    QCheckBox* m_Follow = nullptr;
    QGroupBox* m_Incoming = nullptr;
    QCheckBox* m_Reverse = nullptr;
    QRadioButton* m_ToEnd = nullptr;
    QRadioButton* m_Insert = nullptr;
    QRadioButton* m_Replace = nullptr;
};
