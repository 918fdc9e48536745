#pragma once
// The Images From Disk dialog: the files to import (gathered from a folder
// tree, a file choice or a name mask), how they are processed (its set-up),
// and the run that reads them on every core and adds each image to the job
// here, on the user-interface thread, in list order. Modeless: Hide only
// hides it.
#include "EventSource.h"
#include "Velmor/controls/GridTypes.h"
#include "Velmor/images/DiskImport.h"
#include "Velmor/images/ImportFileList.h"

#include <QDialog>
#include <QImage>

#include <string>
#include <vector>

class CGridCtrl;
class CTheDocument;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
struct ImagesFromDiskSettings;

class CImagesFromDiskDlg : public QDialog,
                           public EventSink,
                           public IGridNotifySink,
                           private DiskImportRun::Owner
{
public:
    // How often a run's progress is shown at most.
    static constexpr int kShowEvery = 100; // milliseconds

    enum Control : int
    {
        IDD = 168,
        IDC_START = 1801,
        IDC_STOP = 1802,
        IDC_PREVIEW = 1803,
        IDC_SETUP = 1812,
        IDC_HIDE = 1815,
        IDC_STATUS = 1817,
        IDC_OVERALL = 1818,
        IDC_RESULT = 1819,
        IDC_FILE_TEXT = 1820,
        IDC_CURRENT = 1822,
        IDC_PAUSE = 3006,
        IDC_FILES = 3176,
        IDC_DIRECTORY = 3177,
        IDC_EMPTY = 3178,
        IDC_MASK = 3179,
        IDC_SELECTED = 3180,
        IDC_NUMERIC = 3548,
        IDC_ALPHABETIC = 3549,
        IDC_EXIF = 3553,
    };
    // The columns of the list.
    enum Column : std::int32_t
    {
        ColumnTick,
        ColumnPath,
        ColumnReason,
        ColumnCount,
    };
    // The colours of a row: new, being read, not imported.
    static constexpr COLORREF kFailedText = 0x4040FF;

    explicit CImagesFromDiskDlg(CTheDocument& document, QWidget* parent = nullptr);
    ~CImagesFromDiskDlg() override;

    // The commands of the buttons.
    void OnStart();
    void OnStop();
    void OnPause();
    void OnSetup();
    void OnEmptyList();
    void OnDirectory();
    void OnMask();
    void OnSelected();

    // Sorts the files by the settings' order and adds them.
    void AddFiles(std::vector<ImportFileName> files, bool byFolder = true);
    // A new path gets a checked row at the end; a listed one keeps its row.
    void AddFileRow(const std::string& path, std::int32_t number);
    void RemoveFileRow(const std::string& path);
    // Ends a run (the images in hand are dropped, their files stay listed)
    // and shows the dialog idle.
    void StopImport();
    bool IsImporting() const;
    void UpdateControls();

    const ImportFileRows& GetRows() const { return m_Rows; }
    CGridCtrl& GetGrid() { return *m_Grid; }
    // The picture of the last image read.
    const QImage& GetPreview() const { return m_PreviewImage; }

    // The images of the last run with the codes their files' tags gave.
    struct ImportedImage
    {
        std::string id;
        std::string subject;
        std::vector<std::string> codes;
    };
    const std::vector<ImportedImage>& GetImportedImages() const { return m_Imported; }

    std::int32_t OnEvent(EventSource* source, const Event& event) override;
    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // DiskImportRun::Owner
    void OnFileStarted(std::int32_t index, std::int32_t count, const std::string& path) override;
    void OnFileSkipped(std::int32_t index, const std::string& path,
                       const std::string& reason) override;
    void OnFileDamaged(std::int32_t index, const std::string& path,
                       const std::string& reason) override;
    Taken OnResult(std::int32_t index, DiskImportResult& result) override;
    void OnFileDone(std::int32_t index, std::int32_t count) override;
    void OnEnded(bool finished, std::int32_t count) override;

    // Adds the image to the job; false (told) when the job did not take it,
    // with the reason in words.
    bool AddImportedImage(DiskImportResult& result, std::string& reason);
    // The file's row stays, unticked and in red with the reason beside its
    // path, counted as not read.
    void MarkFileFailed(const std::string& path, const std::string& reason);
    // The reason beside the row's path, the reasons' column opened at the
    // first one.
    void ShowReason(std::int32_t row, const std::string& reason);
    // The columns: the tick, the path (taking the room left) and the reason a
    // red file was not read (no room until a file has one).
    void SetUpColumns();
    void ToggleRow(std::int32_t row);
    void ColourRow(std::int32_t row, COLORREF text, COLORREF back);
    void ShowPreview(const QImage& image);
    // What a run told since it was last shown goes on screen at a steady
    // rate (kShowEvery), not file by file: the rows of the images taken
    // leave the list together, and the file being read, the progress and
    // the last picture show as they stand then. The last state is always
    // shown: at the run's end, at once.
    void ShowRunStateSoon();
    void ShowRunState();
    // Takes the rows of these paths out of the list and the grid, a run of
    // neighbouring rows in one step.
    void RemoveFileRows(const std::vector<std::string>& paths);

    CTheDocument& m_Doc;
    ImagesFromDiskSettings& m_Settings;
    DiskImportRun m_Run;
    ImportFileRows m_Rows;
    std::vector<ImportedImage> m_Imported;
    const DiskImportResult* m_Adding = nullptr; // the result being added
    bool m_Holding = false;                     // a result waits for going on
    std::int32_t m_Failed = 0;                  // files the run could not take
    std::int32_t m_Damaged = 0;                 // files imported as far as they could be read
    std::string m_DamageTold;                   // the reason told of the file being handed over
    bool m_AddFailureTold = false;              // a failed add of this run was told
    QImage m_PreviewImage;

    // The run's state not yet shown (ShowRunState).
    struct RunShown
    {
        std::vector<std::string> rowsTaken; // rows that go
        std::string started;                // the file being read
        std::int32_t index = -1, count = 0; // its place in the run
        std::int32_t current = -1;          // the current file's bar
        std::int32_t overall = -1;          // the run's bar
        ComPtr<mzrImage::IBitmap> preview;  // the last picture read
        bool previewChanged = false;
    } m_Unshown;
    QTimer* m_ShowTimer = nullptr;

    QProgressBar* m_Overall = nullptr;
    QProgressBar* m_Current = nullptr;
    QLabel* m_FileText = nullptr;
    QLabel* m_Status = nullptr;
    QLabel* m_Result = nullptr;
    QCheckBox* m_Pause = nullptr;
    QCheckBox* m_Exif = nullptr;
    QRadioButton* m_Numeric = nullptr;
    QRadioButton* m_Alphabetic = nullptr;
    CGridCtrl* m_Grid = nullptr;
    QWidget* m_Preview = nullptr;
    QPushButton* m_Start = nullptr;
    QPushButton* m_Stop = nullptr;
    QPushButton* m_Setup = nullptr;
    QPushButton* m_Empty = nullptr;
    QPushButton* m_Directory = nullptr;
    QPushButton* m_Mask = nullptr;
    QPushButton* m_Selected = nullptr;
};
