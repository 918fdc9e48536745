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
//
// A picture that was taken (the sender answered 1, the clipboard emptied) is
// never dropped: before the job is saved or closed (the document freezes it)
// no new picture is taken and every one taken is added. While importing is
// paused, pictures are refused and the ones already taken wait. A picture the
// job cannot store (a full disk) waits too: the window says once how many
// wait and why, the add is tried again every few seconds and on the user's
// Try again, and new pictures are refused until the waiting ones are in. A
// picture the engine cannot make for want of memory waits in the same way,
// with its bytes, and is made again when it is tried; one whose data the
// engine cannot read is said in the window, with its number, and on stderr.
// The document asks before it leaves waiting pictures behind
// (PicturesWaitingEvent); Save as puts them into the file it makes, and an end
// into the job's kept copy (JobInNewFileEvent).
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
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class CImagesExportPreview;
class CTheDocument;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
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
        IDC_SOCKET_NOTE = 3016,
        IDC_WAIT_NOTE = 3017,
        IDC_TRY_AGAIN = 3018,
        IDC_UNREAD_NOTE = 3019,
        IDC_PREVIEW = 1803,
        IDC_SETUP = 1812,
        IDC_HIDE = 1815,
    };

    CImagesFromHotDlg(CTheDocument& doc, QWidget* parent = nullptr);
    ~CImagesFromHotDlg() override;

    // The boxes' command: both go to the settings; the socket listens while
    // the devices box is on, and the window says why when it cannot, shown
    // if it was hidden (as it is at start).
    void OnSources();
    // The clipboard changed: a picture there is taken when the box is on.
    void OnClipboardChanged();

    bool IsListening() const { return m_Receiver.IsRunning(); }
    // Pictures taken and not yet added (queued, being made, made or waiting
    // for a job that could not store them).
    int Pending() const;
    // Pictures the job could not store, waiting to be added again.
    int Waiting() const;
    // Tries to add the waiting pictures now (the Try again button, the
    // timer); the first that fails stops the turn and keeps its place. Gives
    // how many went into the job.
    int AddWaiting();
    // How often waiting pictures are tried again (tests shorten it).
    void SetRetryInterval(int ms);
    // The socket's path: the last one tried (none before the first start).
    const std::string& GetSocketPath() const { return m_SocketPath; }
    // The socket's path (HotSourceSocketPath() unless a test sets one).
    void SetSocketPath(std::string path) { m_SocketPath = std::move(path); }
    // Tests make the engine fail on pictures: given a picture's place in the
    // order taken (from 1), the code its make fails with, S_OK to make it.
    // Set while no picture is being made.
    static void SetMakeFailureForTests(std::function<HRESULT(std::int32_t taken)> fail);

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Incoming
    {
        std::int32_t number = -1;
        std::int32_t taken = 0;        // its place in the order taken, from 1
        std::vector<std::uint8_t> dib; // from capture software
        QImage image;                  // from the clipboard
    };
    // A picture made into an engine image, waiting to be added.
    struct Made
    {
        std::int32_t number = -1;
        std::int32_t taken = 0;
        ComPtr<mzrImage::IBitmap> image; // none when the engine could not make it
        ComPtr<mzrImage::IBitmap> preview;
        ImageImportProcessing processing;
        // Without an image: the picture as it came, when there was not
        // memory enough to make it (why in words), to be made again.
        std::optional<Incoming> source;
        std::string why;
        // Without an image and a source: why the engine cannot read it.
        std::string unreadable;
        // The bytes of its pixels as a job stores them.
        std::uint64_t pixelBytes = 0;
    };

    // Whether a picture with this number may come in now (any thread; with
    // the mutex held).
    bool Accepts(std::int32_t number) const;
    void UpdateState();
    void TakeProcessing();
    // Queues a picture of the socket (fromDevices) or the clipboard unless it
    // may not come in now; false when it was not taken (any thread).
    bool Enqueue(Incoming incoming, bool fromDevices);
    void Work();
    static Made Make(Incoming incoming, const ImageImportProcessing& processing);
    // Adds the made pictures to the job (while importing goes on, or in any
    // case with `always`).
    void AddMade(bool always);
    // Adds one picture; false with m_WaitWhy set when the job did not take it.
    bool Add(Made& made);
    // The note, the button and the timer after a turn of adds.
    void ShowWaiting();
    // A picture the engine cannot read: said in the window and on stderr.
    void TellUnreadable(const Made& made);
    // A note changed: the window grows to show all of it.
    void FitNotes();
    // The job is closed: what waited for it is gone with it.
    void DropWaiting();
    // The job is about to be saved or closed: no picture is taken until it
    // is done, and every one taken so far is added now.
    void AddTakenNow();

    CTheDocument& m_Doc;
    QCheckBox* m_Clipboard = nullptr;
    QCheckBox* m_Devices = nullptr;
    QCheckBox* m_Pause = nullptr;
    QLabel* m_Note = nullptr;
    QLabel* m_SocketNote = nullptr;
    QLabel* m_WaitNote = nullptr;
    QLabel* m_UnreadNote = nullptr;
    std::vector<std::string> m_Unread; // the last pictures that could not be read
    QPushButton* m_TryAgain = nullptr;
    QTimer* m_Retry = nullptr;
    std::string m_WaitWhy;        // why the last add failed
    bool m_WaitForMemory = false; // it failed for want of memory to make the picture
    int m_WaitSaid = 0;           // how many pictures stderr last said to wait
    CImagesExportPreview* m_Preview = nullptr;
    std::string m_SocketPath;
    HotSourceReceiver m_Receiver;

    // What the receiving threads may read: the job's state and the boxes.
    std::atomic<bool> m_DevicesOn{false};
    std::atomic<bool> m_Writable{false};
    std::atomic<bool> m_Indexed{false};
    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_AddFailing{false}; // pictures wait for a job that refused them

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Incoming> m_Queue;
    std::deque<Made> m_Made;
    std::deque<Made> m_Waiting;         // made and not yet in the job, oldest first
    ImageImportProcessing m_Processing; // the settings' processing, for the worker
    bool m_Making = false;              // the worker makes a picture
    std::int32_t m_Taken = 0;           // pictures taken so far
    bool m_Holding = false;             // the job is being saved or closed
    bool m_Ending = false;
    bool m_Closing = false; // the window goes: it shows itself no more
    std::thread m_Worker;
};
