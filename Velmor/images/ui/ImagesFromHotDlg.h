#pragma once
// "Images From Hot Source": pictures that arrive while a shoot goes on are
// added to the job without the user picking files. Two sources: the
// clipboard (a picture put there while its box is on is taken and the
// clipboard emptied; the toolkit's change signal wakes it, no timer) and
// capture software, which hands pictures over the user's own socket
// (Velmor/images/HotSource.h). One worker at a time turns each picture into
// an engine image with its preview and processing; the dialog then adds it
// to the job. The images frame makes the dialog hidden, so that the sources
// work while it is not shown.
#include "EventSource.h"
#include "Velmor/images/HotSource.h"
#include "Velmor/images/ImageImportProcessing.h"
#include "platform/com/Unknown.h"

#include <QDialog>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CImagesExportPreview;
class CTheDocument;
class QCheckBox;
class QLabel;
struct ImagesFromHotSettings;
namespace mzrImage {
struct IBitmap;
}

// The set-up of the hot source: the turn and mirrors after import, the
// look-up table and the sharpening. OK stores them; Cancel changes nothing
// (but the look-up-table list, which its own dialog edits).
class CImagesFromHotSetupDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 506,
    };
    CImagesFromHotSetupDlg(ImagesFromHotSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    struct Parts;
    std::shared_ptr<Parts> m_Parts;
    ImagesFromHotSettings& m_Settings;
};

class CImagesFromHotDlg : public QDialog, public EventSink
{
public:
    enum Control : int
    {
        IDD = 505,
        IDC_PAUSE = 3006,
        IDC_CLIPBOARD = 3013,
        IDC_DEVICES = 3014,
        IDC_INDEXED_NOTE = 3015,
        IDC_PREVIEW = 1803,
        IDC_SETUP = 1812,
        IDC_HIDE = 1815,
    };

    CImagesFromHotDlg(CTheDocument& doc, QWidget* parent = nullptr);
    ~CImagesFromHotDlg() override;

    // The boxes' command: both go to the settings; the socket listens while
    // the devices box is on.
    void OnSources();
    // The clipboard changed: a picture there is taken when the box is on.
    void OnClipboardChanged();
    // Frees every queued picture; one being made is dropped when it is done.
    void StopImport();

    bool IsListening() const { return m_Receiver.IsRunning(); }
    // Pictures taken and not yet added (queued or being made).
    int Pending() const;
    const std::string& GetSocketPath() const { return m_SocketPath; }
    // The socket's path (the user's runtime folder unless a test sets one).
    void SetSocketPath(std::string path) { m_SocketPath = std::move(path); }

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

private:
    struct Incoming
    {
        std::int32_t number = -1;
        std::vector<std::uint8_t> dib; // from capture software
        QImage image;                  // from the clipboard
        unsigned generation = 0;
    };

    // Whether a picture with this number may come in now (any thread).
    bool Accepts(std::int32_t number) const;
    void UpdateState();
    void TakeProcessing();
    void Enqueue(Incoming incoming);
    void Work();
    void Finished(unsigned generation, std::int32_t number, ComPtr<mzrImage::IBitmap> image,
                  ComPtr<mzrImage::IBitmap> preview, ImageImportProcessing processing);

    CTheDocument& m_Doc;
    QCheckBox* m_Clipboard = nullptr;
    QCheckBox* m_Devices = nullptr;
    QCheckBox* m_Pause = nullptr;
    QLabel* m_Note = nullptr;
    CImagesExportPreview* m_Preview = nullptr;
    std::string m_SocketPath;
    HotSourceReceiver m_Receiver;

    // What the receiving thread may read: the job's state and the boxes.
    std::atomic<bool> m_DevicesOn{false};
    std::atomic<bool> m_Writable{false};
    std::atomic<bool> m_Indexed{false};

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Incoming> m_Queue;
    unsigned m_Generation = 0;          // StopImport moves it on
    ImageImportProcessing m_Processing; // the settings' processing, for the worker
    int m_Busy = 0;                     // a picture being made or waiting to be added
    bool m_Ending = false;
    std::thread m_Worker;
};
