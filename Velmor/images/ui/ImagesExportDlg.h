#pragma once
// "Export images": writes all images of the job, the selected ones or the
// ones the images view shows into a folder, named and shaped by the export
// settings, with the file being written, a preview of the last image, the
// run's progress and a Stop between images. The document's part of each
// image is read here, on the user interface's thread; the pixel work and the
// writing run on the worker pool (Velmor/images/ImagesExport.h).
#include "Velmor/images/ImagesExport.h"
#include "platform/com/Unknown.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>

#include <atomic>
#include <string>
#include <vector>

class CTheDocument;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The preview of the last image: a raised frame with the picture fitted
// inside a margin of a fifteenth, in a sunken frame.
class CImagesExportPreview : public QWidget
{
public:
    explicit CImagesExportPreview(QWidget* parent = nullptr);
    void SetImage(QImage image);
    const QImage& GetImage() const { return m_Image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_Image;
};

class CImagesExportDlg : public QDialog, private IImagesExportHost
{
public:
    enum Control : int
    {
        IDD = 172,
        IDC_PATH = 1911,
        IDC_BROWSE = 1912,
        IDC_SETUP = 1913,
        IDC_FILE = 1914,
        IDC_FILE_PROGRESS = 1915,
        IDC_STATUS = 1916,
        IDC_STATUS_PROGRESS = 1917,
        IDC_RESULT = 1918,
        IDC_PREVIEW = 1919,
        IDC_START = 1920,
        IDC_STOP = 1921,
        IDC_ALL = 1922,
        IDC_SELECTED = 1923,
        IDC_FILTERED = 1828,
        IDC_INCLUDE_OFF = 1924,
    };

    CImagesExportDlg(CTheDocument& doc, QWidget* parent = nullptr);
    ~CImagesExportDlg() override;

    // Runs the export over the chosen images.
    void OnStart();
    void OnStop();
    void OnBrowse();
    void OnSetup();

    std::int32_t GetChoice() const;
    const std::vector<std::string>& GetSelectedIds() const { return m_SelectedIds; }
    const std::vector<std::string>& GetFilteredIds() const { return m_FilteredIds; }
    bool IsRunning() const { return m_Running; }

    void reject() override;
    void done(int result) override;

private:
    void EnableControls(bool running);
    // The images of the choice, without blanks and (unless included) the
    // images that are off.
    std::vector<std::string> ChosenIds() const;
    void StoreSettings();

    Fetch FetchImage(const ImageExportItem& item, ImageExportSource& source) override;
    Answer WriteFailed(const std::string& path, int error) override;
    Answer SourceFailed(const ImageExportItem& item, std::exception_ptr error) override;
    void Starting(std::int32_t index, std::int32_t count, const std::string& fileName) override;
    void Done(std::int32_t index, std::int32_t count) override;
    bool Pump() override;
    // How often a run's progress is shown at most.
    static constexpr int kShowEvery = 100; // milliseconds
    // The run's progress is shown at a steady rate (kShowEvery), not image
    // by image: the file, the count and the bars as they stand then, and a
    // preview made only when it is shown. The last state is shown at the
    // run's end.
    bool ShowDue() const;
    void ShowProgress();

    CTheDocument& m_Doc;
    std::vector<std::string> m_SelectedIds;
    std::vector<std::string> m_FilteredIds;
    ImageExportShape m_Shape;
    std::atomic<bool> m_Stop{false};
    bool m_Running = false;
    bool m_Closing = false;  // closed while running: ends the run, then the dialog
    QElapsedTimer m_ShownAt; // when the run's progress was last shown
    struct Unshown
    {
        std::string file;
        std::int32_t index = -1, count = 0; // the image being written
        std::int32_t done = -1;             // the run's bar
        bool fileDone = false;              // the image's bar full
    } m_Unshown;

    QLineEdit* m_Path = nullptr;
    QPushButton* m_Browse = nullptr;
    QPushButton* m_Setup = nullptr;
    QRadioButton* m_All = nullptr;
    QRadioButton* m_Selected = nullptr;
    QRadioButton* m_Filtered = nullptr;
    QCheckBox* m_IncludeOff = nullptr;
    QLabel* m_File = nullptr;
    QProgressBar* m_FileProgress = nullptr;
    QLabel* m_Status = nullptr;
    QProgressBar* m_StatusProgress = nullptr;
    QLabel* m_Result = nullptr;
    CImagesExportPreview* m_Preview = nullptr;
    QPushButton* m_Start = nullptr;
    QPushButton* m_StopButton = nullptr;
    QPushButton* m_Exit = nullptr;
};
