#include "Velmor/images/DiskImport.h"

#include "ErrorReporters.h"
#include "Velmor/images/BitmapBudget.h"
#include "Velmor/images/DiskImportStrings.h"
#include "engine/Bitmap.h"
#include "engine/BitmapAccess.h"
#include "engine/EngineObject.h"
#include "engine/ImageFile.h"
#include "engine/PixelBuffers.h"
#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/shell/FailureWords.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <unistd.h>

using mzrImage::IBitmap;
using mzrImage::IImageFile;
using mzrImage::IImageFileTags;

namespace {

bool IsOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void AddCode(ImportCodes& out, std::string code, bool first)
{
    if (first)
        out.subject = std::move(code);
    else
        out.codes.push_back(std::move(code));
}

std::string TagText(IImageFileTags* tags, std::int32_t tag)
{
    Bstr text;
    if (tags->GetTag(tag, &text) != S_OK)
        return {};
    return text.ToUtf8();
}

} // namespace

void ReadUserCommentCodes(const std::string& text, ImportCodes& out)
{
    const std::string items = Trimmed(text);
    std::size_t at = 0;
    while (at < items.size() && IsOneOf(items[at], " \t\n\r"))
        ++at;
    bool first = true;
    while (at < items.size()) {
        const std::size_t end = std::min(items.find_first_of(",;&", at), items.size());
        AddCode(out, items.substr(at, end - at), first);
        first = false;
        at = end;
        while (at < items.size() && IsOneOf(items[at], ",;&"))
            ++at;
    }
}

void ReadDescriptionCodes(const std::string& text, ImportCodes& out)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsOneOf(text[at], " \t\n\r"))
            ++at;
        const std::size_t keyEnd = std::min(text.find('=', at), text.size());
        const std::string key = text.substr(at, keyEnd - at);
        at = keyEnd;
        while (at < text.size() && text[at] == '=')
            ++at;
        const std::size_t valueEnd = std::min(text.find(';', at), text.size());
        const std::string value = text.substr(at, valueEnd - at);
        at = valueEnd;
        while (at < text.size() && text[at] == ';')
            ++at;
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower != "auxiliary")
            continue;
        std::size_t item = 0;
        bool first = true;
        while (item < value.size() || first) {
            const std::size_t end = std::min(value.find(',', item), value.size());
            std::string code = value.substr(item, end - item);
            if (first && !code.empty() && code.back() == ')') {
                const std::size_t open = code.rfind('(');
                if (open != std::string::npos)
                    code.erase(open);
            }
            AddCode(out, std::move(code), first);
            first = false;
            item = end;
            while (item < value.size() && value[item] == ',')
                ++item;
        }
    }
}

std::int32_t FileNameNumber(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\:");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::size_t first = name.find_first_of("0123456789");
    if (first == std::string::npos)
        return 0;
    std::int64_t number = 0;
    for (std::size_t i = first;
         i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
        number = std::min<std::int64_t>(number * 10 + (name[i] - '0'), INT32_MAX);
    return std::int32_t(number);
}

std::string ImportedImageName(const std::string& path, bool reference, bool keepPath)
{
    if (reference && keepPath)
        return path;
    const std::size_t cut = path.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!reference) {
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
            name.erase(dot);
    }
    return name;
}

LoadedImportFile LoadImportFile(const std::string& path, bool readCodes, std::uint32_t draftBudget,
                                const ImportAdmission& admit)
{
    LoadedImportFile loaded;
    loaded.present = ::access(path.c_str(), F_OK) == 0;
    if (!loaded.present)
        return loaded;
    const auto file = mzrImage::TryCreateObject<IImageFile>(mzrImage::CLSID_ImageFile);
    const auto image = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    if (!file || !image)
        return loaded;
    try {
        if (file->Open(Bstr::FromUtf8(path)) != S_OK)
            return loaded;
        image->Initialize(nullptr);
        image->SetStorageOptions(0, 0);
        // Open selects the largest picture of a multi-picture file.
        const std::int32_t width = file->GetWidth(), height = file->GetHeight();
        const BudgetSize size = SizeWithinBudget(width, height, draftBudget);
        if (admit) {
            // Read whole, or scaled in the decoder to at most twice the
            // draft's sides and then reduced to the draft; the file's own
            // bytes stay in memory while it is read. The picture taken from
            // the kept pixel buffers is the whole one, or the draft-sized one
            // (the scaled decode goes into the reading thread's own buffer).
            std::size_t picture = mzrImage::RgbImageBytes(width, height);
            std::size_t bytes = picture;
            if (size.shrink) {
                picture = mzrImage::RgbImageBytes(size.width, size.height);
                bytes = std::min(bytes, mzrImage::RgbImageBytes(2 * size.width, 2 * size.height)) +
                        picture;
            }
            bytes += std::size_t(std::max<std::int64_t>(file->GetFileSize(), 0));
            if (!admit(bytes, picture))
                return loaded;
        }
        if (image->ReadImageFile(file.get(), size.shrink ? size.width : 0,
                                 size.shrink ? size.height : 0, 24) != S_OK)
            return loaded;
        if (const auto access = image.query<mzrImage::IBitmapDataAccess>())
            loaded.damage = access->Snapshot().damage;
        if (const auto tags = file.query<IImageFileTags>()) {
            const std::string orientation = TagText(tags.get(), IImageFileTags::TagOrientation);
            if (orientation.size() == 1 && orientation[0] >= '1' && orientation[0] <= '8')
                loaded.orientation = orientation[0] - '0';
            if (readCodes) {
                ReadUserCommentCodes(TagText(tags.get(), IImageFileTags::TagUserComment),
                                     loaded.codes);
                ReadDescriptionCodes(TagText(tags.get(), IImageFileTags::TagImageDescription),
                                     loaded.codes);
            }
        }
    } catch (const ComError& e) {
        // A file the engine cannot read is no image; the decoder says why.
        loaded.error = e.what();
        return loaded;
    }
    loaded.image = image;
    return loaded;
}

std::size_t DefaultImportMemoryBudget()
{
    return std::min(std::size_t(384) << 20, mzrImage::MemoryAvailable() / 4);
}

void DiskImportRun::Owner::OnFileStarted(std::int32_t, std::int32_t, const std::string&) {}
void DiskImportRun::Owner::OnFileSkipped(std::int32_t, const std::string&, const std::string&) {}
void DiskImportRun::Owner::OnFileDamaged(std::int32_t, const std::string&, const std::string&) {}
void DiskImportRun::Owner::OnFileDone(std::int32_t, std::int32_t) {}

struct DiskImportRun::State
{
    enum class Kind
    {
        Waiting,
        Missing,
        Unreadable,
        InvalidNumber,
        Failed,
        Loaded,
    };
    struct Item
    {
        Kind kind = Kind::Waiting;
        std::optional<DiskImportResult> result;
        std::exception_ptr error;
        // Of the picture the result holds, in flight until handed over.
        std::size_t bytes = 0;
        std::string reason; // why an unreadable file gave no image
    };

    std::vector<DiskImportFile> files;
    DiskImportOptions options;
    std::unique_ptr<QObject> receiver; // lives on the owner's thread
    std::thread coordinator;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Item> items;
    std::deque<std::int32_t> retries;
    std::int32_t delivered = 0; // the next file to hand over
    std::int32_t window = 2;    // how far ahead of it the workers may go
    bool stopping = false;
    bool deliveryPosted = false;
    std::int32_t told = -1; // the last file whose start was told
    std::int32_t taken = 0;
    std::size_t budget = 0;     // the bytes the pictures in flight may take
    std::size_t inFlight = 0;   // the bytes of the pictures in flight
    std::int32_t reading = 0;   // files admitted whose Process has not ended
    std::int32_t admitting = 0; // files waiting for room in the budget
    std::int32_t unwoken = 0;   // files handed over since the workers were woken
    DiskImportRun* run = nullptr;

    std::int32_t Count() const { return std::int32_t(files.size()); }
    // Reads a file, its picture admitted within the budget.
    Item Process(std::int32_t index);
    Item Read(std::int32_t index, const ImportAdmission& admit) const;
    // Waits until a file of `bytes` (ImportAdmission's) fits in the budget and
    // counts it in flight; false when the run is stopping. `picture` is the
    // picture of it that takes a kept pixel buffer.
    bool Admit(std::int32_t index, std::size_t bytes, std::size_t picture);
    // Takes a picture's bytes out of flight.
    void Release(std::size_t bytes);
    // Asks the owner's thread to hand over what is ready.
    void PostDelivery(DiskImportRun* run);
    // The same once a batch of files is ready to be handed over in order.
    void PostDeliveryOfBatch(DiskImportRun* run);
    // Reads files again for Retry answers until the run is stopping; with
    // `until`, only while the file is not yet within the window.
    void ServeRetries(DiskImportRun* run, std::unique_lock<std::mutex>& lock,
                      std::optional<std::int32_t> until);
};

bool DiskImportRun::State::Admit(std::int32_t index, std::size_t bytes, std::size_t picture)
{
    std::unique_lock lock(mutex);
    // With nothing in flight a picture of any size runs. The file handed
    // over next runs once no other is being read: what is in flight then is
    // held by results that wait for its hand-over.
    const auto fits = [&] {
        return stopping || inFlight == 0 || inFlight + bytes <= budget ||
               (index == delivered && reading == 0);
    };
    if (!fits()) {
        // Room comes from the files handed over: while a file waits for it,
        // what is ready goes over without waiting for a batch.
        ++admitting;
        lock.unlock();
        PostDeliveryOfBatch(run);
        lock.lock();
        wake.wait(lock, fits);
        --admitting;
    }
    if (stopping)
        return false;
    inFlight += bytes;
    ++reading;
    const std::size_t left = inFlight < budget ? budget - inFlight : 0;
    lock.unlock();
    // Buffers kept for reuse count too: only what the budget leaves stays,
    // besides the one its picture takes (not one of all the file's bytes,
    // which no picture of it would take).
    mzrImage::TrimPixelBuffers(left, picture);
    return true;
}

void DiskImportRun::State::Release(std::size_t bytes)
{
    if (bytes == 0)
        return;
    {
        std::lock_guard lock(mutex);
        inFlight -= bytes;
    }
    wake.notify_all();
}

DiskImportRun::State::Item DiskImportRun::State::Process(std::int32_t index)
{
    std::size_t bytes = 0;
    bool admitted = false;
    Item item = Read(index, [&](std::size_t read, std::size_t picture) {
        // The draft made of the picture takes at most its budget.
        bytes = read + options.draftBudget;
        admitted = Admit(index, bytes, picture);
        return admitted;
    });
    if (admitted) {
        // A result that holds the picture keeps it in flight until it is
        // handed over; otherwise it leaves flight here.
        const bool held = item.result && item.result->image;
        {
            std::lock_guard lock(mutex);
            --reading;
            if (held)
                item.bytes = bytes;
            else
                inFlight -= bytes;
        }
        wake.notify_all();
    }
    return item;
}

DiskImportRun::State::Item DiskImportRun::State::Read(std::int32_t index,
                                                      const ImportAdmission& admit) const
{
    Item item;
    const DiskImportFile& file = files[std::size_t(index)];
    try {
        LoadedImportFile loaded = LoadImportFile(
            file.path, options.readCodes, options.reference ? options.draftBudget : 0, admit);
        if (!loaded.image) {
            item.kind = loaded.present ? Kind::Unreadable : Kind::Missing;
            item.reason = std::move(loaded.error);
            return item;
        }
        if (options.indexed && file.number <= 0) {
            item.kind = Kind::InvalidNumber;
            return item;
        }
        DiskImportResult result;
        result.path = file.path;
        result.number = file.number;
        result.image = loaded.image;
        result.reference = options.reference;
        result.keepPath = options.keepPath;
        result.processing = WithExifOrientation(options.processing, loaded.orientation);
        result.codes = std::move(loaded.codes);
        result.damage = std::move(loaded.damage);
        if (options.draftBudget > 0)
            result.draft =
                RequireBitmapWithinBudget(loaded.image.get(), options.draftBudget, false);
        result.preview = MakeImportPreview(result.draft ? result.draft.get() : loaded.image.get());
        RotateImageForImport(result.preview.get(), result.processing);
        if (options.prepare) {
            result.prepared = options.prepare(result);
            // What the owner takes is prepared: the whole picture, the
            // largest thing an item holds, goes before the item waits for
            // its turn.
            result.image = nullptr;
            result.draft = nullptr;
        }
        item.result = std::move(result);
        item.kind = Kind::Loaded;
    } catch (...) {
        item.kind = Kind::Failed;
        item.error = std::current_exception();
    }
    return item;
}

void DiskImportRun::State::PostDelivery(DiskImportRun* run)
{
    {
        std::lock_guard lock(mutex);
        if (deliveryPosted || stopping)
            return;
        deliveryPosted = true;
    }
    QMetaObject::invokeMethod(
        receiver.get(), [run] { run->Deliver(); }, Qt::QueuedConnection);
}

void DiskImportRun::State::PostDeliveryOfBatch(DiskImportRun* run)
{
    {
        std::lock_guard lock(mutex);
        if (deliveryPosted || stopping)
            return;
        // The owner's thread is woken for a batch: half the window ready in
        // order, or every file left. Until then each file that ends looks
        // again; the window's files are all being read or done, so the last
        // of them to end finds the whole window ready. A file waiting for
        // room in the budget gets it only from files handed over: then one
        // ready file is enough.
        const std::int32_t batch = admitting > 0 ? 1 : std::max(1, window / 2);
        std::int32_t ready = 0;
        while (ready < batch && delivered + ready < Count() &&
               items[std::size_t(delivered + ready)].kind != Kind::Waiting)
            ++ready;
        if (ready < batch && delivered + ready < Count())
            return;
        deliveryPosted = true;
    }
    QMetaObject::invokeMethod(
        receiver.get(), [run] { run->Deliver(); }, Qt::QueuedConnection);
}

void DiskImportRun::State::ServeRetries(DiskImportRun* run, std::unique_lock<std::mutex>& lock,
                                        std::optional<std::int32_t> until)
{
    for (;;) {
        wake.wait(lock, [&] {
            return stopping || !retries.empty() || (until && *until < delivered + window);
        });
        if (stopping || retries.empty())
            return;
        const std::int32_t index = retries.front();
        retries.pop_front();
        lock.unlock();
        Item item = Process(index);
        lock.lock();
        items[std::size_t(index)] = std::move(item);
        lock.unlock();
        PostDeliveryOfBatch(run);
        lock.lock();
    }
}

DiskImportRun::DiskImportRun(Owner& owner) : m_Owner(owner) {}

DiskImportRun::~DiskImportRun()
{
    if (!m_State)
        return;
    const std::shared_ptr<State> state = std::move(m_State);
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
    }
    state->wake.notify_all();
    if (state->coordinator.joinable())
        state->coordinator.join();
}

bool DiskImportRun::IsRunning() const
{
    return m_State != nullptr;
}

void DiskImportRun::Start(std::vector<DiskImportFile> files, DiskImportOptions options)
{
    Stop();
    auto state = std::make_shared<State>();
    state->files = std::move(files);
    state->options = std::move(options);
    state->items.resize(state->files.size());
    state->receiver = std::make_unique<QObject>();
    const std::int32_t threads =
        state->options.threads > 0 ? state->options.threads : threading::UsableCores();
    state->window = 2 * threads;
    state->budget =
        state->options.memoryBudget > 0 ? state->options.memoryBudget : DefaultImportMemoryBudget();
    m_State = state;
    State* s = state.get();
    s->run = this;
    try {
        state->coordinator = std::thread([this, s, threads] {
            threading::ParallelItems(
                s->Count(),
                [this, s](int index) {
                    std::unique_lock lock(s->mutex);
                    // Files ahead of the window wait, reading files again
                    // for Retry answers meanwhile.
                    s->ServeRetries(this, lock, index);
                    if (s->stopping)
                        return;
                    lock.unlock();
                    State::Item item = s->Process(index);
                    lock.lock();
                    s->items[std::size_t(index)] = std::move(item);
                    lock.unlock();
                    s->PostDeliveryOfBatch(this);
                },
                threads);
            std::unique_lock lock(s->mutex);
            s->ServeRetries(this, lock, std::nullopt);
        });
    } catch (const std::system_error&) {
        // Without its thread nothing runs: the run ends as stopped.
        End(false);
        return;
    }
    s->PostDelivery(this);
}

void DiskImportRun::Stop()
{
    if (m_State)
        End(false);
}

void DiskImportRun::Resume()
{
    m_Held = false;
    if (m_State)
        Deliver();
}

void DiskImportRun::End(bool finished)
{
    const std::shared_ptr<State> state = std::move(m_State);
    m_Held = false;
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
    }
    state->wake.notify_all();
    if (state->coordinator.joinable())
        state->coordinator.join();
    m_Owner.OnEnded(finished, state->taken);
}

void DiskImportRun::Deliver()
{
    if (!m_State)
        return;
    if (m_Delivering || m_Held) {
        // A hand-over already under way (asking the user, whose box turns the
        // event loop) or a held result: that hand-over, or Resume, goes on
        // from here. This turn must not keep the workers' later calls away.
        std::lock_guard lock(m_State->mutex);
        m_State->deliveryPosted = false;
        return;
    }
    const std::shared_ptr<State> state = m_State;
    m_Delivering = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_Delivering};
    // A question or an owner's call may stop the run (or start another).
    const auto gone = [&] { return m_State != state; };
    const std::int32_t count = state->Count();
    // One file a turn, so that the owner's thread takes a Stop between
    // images; the next turn is posted at once while files are ready, which
    // costs no wake-up.
    {
        State::Item item;
        std::int32_t index = 0;
        {
            std::lock_guard lock(state->mutex);
            state->deliveryPosted = false;
            index = state->delivered;
            if (index < count) {
                State::Item& slot = state->items[std::size_t(index)];
                if (slot.kind == State::Kind::Waiting)
                    return;
                item = std::move(slot);
                slot = {};
            }
        }
        // A result handed over is the owner's: its picture leaves flight.
        state->Release(std::exchange(item.bytes, 0));
        if (index == count) {
            End(true);
            return;
        }
        const DiskImportFile& file = state->files[std::size_t(index)];
        if (state->told < index) {
            state->told = index;
            m_Owner.OnFileStarted(index, count, file.path);
            if (gone())
                return;
        }
        bool done = true; // the overall progress counts the file
        switch (item.kind) {
        case State::Kind::Failed:
            // Reading the file failed: said in words, with the file.
            ReportFailure(item.error, file.path, FileUse::Read);
            if (!gone())
                End(false);
            return;
        case State::Kind::Missing: {
            const int answer = AfxMessageBox(FormatString(IDS_IMPORT_UNREADABLE_FILE, {file.path}),
                                             MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION);
            if (gone())
                return;
            if (answer == IDABORT) {
                End(false);
                return;
            }
            if (answer == IDRETRY) {
                {
                    std::lock_guard lock(state->mutex);
                    state->retries.push_back(index);
                }
                state->wake.notify_all();
                return;
            }
            m_Owner.OnFileSkipped(index, file.path,
                                  FailureCause(ENOENT, file.path, false, FileUse::Read));
            break;
        }
        case State::Kind::Unreadable:
            m_Owner.OnFileSkipped(index, file.path,
                                  item.reason.empty()
                                      ? FormatString(IDS_IMPORT_UNREADABLE_FILE, {file.path})
                                      : item.reason);
            break;
        case State::Kind::InvalidNumber: {
            const int answer = AfxMessageBox(FormatString(IDS_IMPORT_INVALID_NUMBER, {file.path}),
                                             MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (gone())
                return;
            if (answer == IDCANCEL) {
                End(false);
                return;
            }
            m_Owner.OnFileSkipped(index, file.path, LoadString(IDS_IMPORT_NO_NUMBER));
            done = false;
            break;
        }
        case State::Kind::Loaded: {
            // Told once: a result held and handed over again is not.
            if (!item.result->damage.empty()) {
                m_Owner.OnFileDamaged(index, file.path,
                                      FormatString(IDS_IMPORT_DAMAGED_FILE, {item.result->damage}));
                item.result->damage.clear();
                if (gone())
                    return;
            }
            // Counted before the owner's call, which may end the run; an image
            // the job did not take is not.
            ++state->taken;
            const Owner::Taken taken = m_Owner.OnResult(index, *item.result);
            if (taken != Owner::Taken::Added)
                --state->taken;
            if (taken == Owner::Taken::Held) {
                if (!gone()) {
                    m_Held = true;
                    std::lock_guard lock(state->mutex);
                    state->items[std::size_t(index)] = std::move(item);
                }
                return;
            }
            break;
        }
        case State::Kind::Waiting:
            return;
        }
        if (gone())
            return;
        if (done)
            m_Owner.OnFileDone(index, count);
        if (gone())
            return;
        // The workers that wait for the window are woken for a batch of
        // files handed over, or at once when the next file is not ready.
        bool wakeWorkers = false;
        {
            std::lock_guard lock(state->mutex);
            const std::int32_t next = ++state->delivered;
            wakeWorkers = ++state->unwoken >= std::max(1, state->window / 2) || next == count ||
                          state->items[std::size_t(next)].kind == State::Kind::Waiting;
            if (wakeWorkers)
                state->unwoken = 0;
        }
        if (wakeWorkers)
            state->wake.notify_all();
        state->PostDelivery(this);
    }
}
