/*
 * Sends pictures through an external editor and reads back those that changed. Entries are
 * gathered first, bitmaps being written out as TIFF copies; Run then records each file's status,
 * starts the editor, waits, and records the status again. GetChangedBitmap compares the two
 * records, so it gives nothing before a Run has completed.
 */
#include "Velmor/images/EditImage.h"

#include "Velmor/images/BitmapBudget.h"

#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/FailureWords.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>

using mzrImage::IBitmap;

namespace {

// Run fills both markers with one two-argument arg() call, so a "%2" inside the editor's path is
// not replaced in turn.
constexpr char kErrorFormat[] = "Application: %1\nError: %2";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CEditImage::CEditImage() = default;

// Defined here because the header only declares QTemporaryDir, and destroying the unique_ptr needs
// the full type.
CEditImage::~CEditImage()
{
    for (const Entry& entry : m_Entries) {
        // A failed AddBitmap leaves a temporary entry with an empty path, which has nothing to
        // delete.
        if (entry.temporary && !entry.path.empty())
            QFile::remove(Q(entry.path));
    }
    // m_TempDir removes its folder with anything the editor left there.
}

void CEditImage::AddFile(const std::string& path)
{
    m_Entries.push_back({false, path, {}, {}});
}

bool CEditImage::AddBitmap(IBitmap* bitmap, std::string* reason)
{
    // Added before anything can fail, so a failed bitmap still takes its index and later entries
    // keep theirs in step with the order of the add calls.
    Entry& entry = m_Entries.emplace_back();
    entry.temporary = true;
    // "Cannot create file. Error: <the cause in words>" and the folder the
    // copy was to be made in.
    const auto cannotCreate = [reason](int error, const QString& folder, const QString& why) {
        // A non-zero errno is put into words by FileFailureMessage; with 0 the text in why is used
        // instead.
        if (reason) {
            const std::string heading =
                LoadString(IDS_CANNOT_CREATE_FILE) + " " + LoadString(IDS_ERROR);
            *reason = error != 0 ? FileFailureMessage(heading, error, folder.toStdString(), true,
                                                      FileUse::Write)
                                 : heading + ": " + why.toStdString();
        }
        return false;
    };
    if (!bitmap)
        return cannotCreate(0, {}, QStringLiteral("no picture"));
    // Made for the first bitmap and shared by the later ones.
    if (!m_TempDir) {
        // QTemporaryDir makes the folder for its owner only.
        errno = 0;
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velmor-edit-XXXXXX");
        if (!dir->isValid())
            return cannotCreate(errno, QDir::tempPath(), dir->errorString());
        m_TempDir = std::move(dir);
    }
    QTemporaryFile file(m_TempDir->path() + "/~hkXXXXXX.tif");
    // The file must outlive this function's QTemporaryFile, since the editor opens it later; the
    // destructor deletes it.
    file.setAutoRemove(false);
    // Cleared so that an error left by an earlier call is not reported as the cause.
    errno = 0;
    if (!file.open())
        return cannotCreate(errno, m_TempDir->path(), file.errorString());
    const std::string path = file.fileName().toStdString();
    file.close();
    try {
        bitmap->SaveFile(Bstr::FromUtf8(path), mzrImage::FormatTIFF, 0, -1);
    } catch (const std::exception& e) {
        // The entry has no path yet, so the destructor's loop would not find this file.
        QFile::remove(Q(path));
        if (reason)
            *reason = e.what();
        return false;
    }
    entry.path = path;
    return true;
}

CEditImage::FileStatus CEditImage::GetFileStatus(const std::string& path)
{
    FileStatus status;
    const QFileInfo info(Q(path));
    // A missing file gives the default status, so two records of a missing file compare equal.
    if (path.empty() || !info.exists())
        return status;
    status.exists = true;
    status.modified = info.lastModified();
    status.size = info.size();
    return status;
}

bool CEditImage::StartEditor(const std::string& editor, const std::vector<std::string>& arguments,
                             const std::string& folder, std::string* error)
{
    QString workingFolder = Q(folder);
    if (workingFolder.isEmpty())
        workingFolder = QFileInfo(Q(editor)).absolutePath();
    QStringList list;
    for (const std::string& argument : arguments)
        list << Q(argument);
    QProcess process;
    process.setProgram(Q(editor));
    process.setArguments(list);
    // A folder that does not exist is left out, and the editor then inherits this program's
    // current one.
    if (QFileInfo(workingFolder).isDir())
        process.setWorkingDirectory(workingFolder);
    // The editor gets no input or output of ours.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached process goes on after the local QProcess is destroyed.
    if (!editor.empty() && process.startDetached())
        return true;
    if (error)
        *error = editor.empty() ? std::string("No program is set.")
                                : process.errorString().toStdString();
    return false;
}

bool CEditImage::Run(IEditImageWait& wait)
{
    std::vector<std::string> paths;
    for (Entry& entry : m_Entries) {
        // Taken before the editor starts, so that even a very quick save shows as a change.
        entry.before = GetFileStatus(entry.path);
        if (!entry.path.empty())
            paths.push_back(entry.path);
    }
    const std::string editor = CAppOptions::Instance().m_EditImageEXE;
    std::string error;
    if (!StartEditor(editor, paths, QCoreApplication::applicationDirPath().toStdString(), &error)) {
        AfxMessageBox(QString(kErrorFormat).arg(Q(editor), Q(error)).toStdString(),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    // StartEditor returns at once, so the user's answer is the only sign that editing is over.
    wait.WaitForContinue();
    for (Entry& entry : m_Entries)
        entry.after = GetFileStatus(entry.path);
    return true;
}

ComPtr<IBitmap> CEditImage::GetChangedBitmap(std::size_t index,
                                             mzrImage::IBitmapEvents* events) const
{
    if (index >= m_Entries.size())
        return nullptr;
    const Entry& entry = m_Entries[index];
    // A file saved again at the same size still differs by its modification time; one deleted
    // meanwhile gives no bitmap.
    if (!entry.after.exists || entry.after == entry.before)
        return nullptr;
    try {
        ComPtr<IBitmap> bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        // Declared after bitmap, so it is destroyed first if LoadFile throws.
        const BitmapEventsAdvice advice(bitmap.get(), events);
        bitmap->LoadFile(Bstr::FromUtf8(entry.path), 24);
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool IsImageEditorConfigured()
{
    // Checks only that a program is set; whether it can run shows when StartEditor tries it.
    return !CAppOptions::Instance().m_EditImageEXE.empty();
}
