// The folder print plug-in: the pictures of each print job go into a folder
// of their own, "<Folder>/<job title>" (or, when that name is taken, the
// first free of "<job title> (2)", "<job title> (3)", ...: a job never writes
// into an earlier job's folder), named after the pages, and when the
// job ends well a job list "job.txt" beside them tells, one line per picture,
// its page, title, file, size in inches, copies and outcome. A job that ends
// badly leaves neither its pictures nor a list.
//
// Its values (kept for it by the program): "Folder" (where the job folders
// go; must be a full path), "Format" (the engine's file format, 75 PNG by
// default), "Resolution" (dots per inch, 150) and "Profile" (its colour
// profile); its set-up asks for the folder. It is the example for writers of
// print plug-ins: everything it does goes through the interface of
// Velmor/print/PrintPlugin.h.
#include "Velmor/print/PrintPlugin.h"

#include <QFileDialog>
#include <QWidget>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace printplugin;
namespace fs = std::filesystem;

constexpr Result kUnexpected = std::int32_t(0x8000FFFF);

// The characters a file name cannot hold become "_".
std::string SafeName(std::string text)
{
    for (char& c : text)
        if (std::strchr("\"\\/:|><?*", c) || c == '\0')
            c = '_';
    if (text.empty() || text == "." || text == "..")
        text = "_" + text;
    return text;
}

const char* Extension(int format)
{
    switch (format) {
    case 10:
        return "jpg";
    case 3:
        return "tif";
    case 4:
        return "tga";
    case 6:
        return "bmp";
    default:
        return "png";
    }
}

// Why a folder or file could not be written, in words the user can act on.
std::string Why(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "there is no space left on the disk";
    case EACCES:
    case EPERM:
    case EROFS:
        return "the folder may not be written";
    case ENOTDIR:
    case EEXIST:
        return "a part of its path is a file, not a folder";
    default:
        return std::strerror(error);
    }
}

// Writes the whole text to a temporary file beside path, syncs it and renames
// it over path, so that the list is there whole or not at all; false with
// errno telling why.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    int error = done == text.size() ? 0 : errno != 0 ? errno : EIO;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

// Makes a folder no one else has: path itself, or when that name is taken
// (by a folder or anything else) the first free of "path (2)", "path (3)",
// ... Each name is claimed by mkdir, which fails when the name exists, so two
// programs printing at once never share a folder. Empty when none can be made
// (errno tells why).
std::string MakeOwnFolder(const std::string& path)
{
    std::string folder = path;
    for (int n = 2;; ++n) {
        if (::mkdir(folder.c_str(), 0777) == 0)
            return folder;
        if (errno != EEXIST)
            return {};
        folder = path + " (" + std::to_string(n) + ")";
    }
}

class FolderPrintPlugin final : public IPrintPlugin, public IPrintPluginSettings
{
public:
    Result GetOutputFormat(PluginOutputFormat* format) override
    {
        format->format = m_Format;
        format->resolution = m_Resolution;
        format->quality = 2;
        format->reserved = 0;
        return kOk;
    }

    Result OpenJob(const std::string& /*applicationTitle*/, const std::string& jobTitle) override
    {
        if (m_Folder.empty() || m_Folder.front() != '/')
            return Fail(kInvalidArg,
                        "The folder print plug-in has no output folder (a full path).");
        std::string folder = m_Folder;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::string named = (folder == "/" ? "" : folder) + "/" + SafeName(jobTitle);
        m_JobFolder = MakeOwnFolder(named);
        if (m_JobFolder.empty())
            return Fail(kUnexpected, "Cannot make the folder " + named + ": " + Why(errno) + ".");
        m_Open = true;
        m_List.clear();
        m_Written.clear();
        m_Page.clear();
        return kOk;
    }

    Result OpenPage(const std::string& caption, std::int32_t /*imageCount*/) override
    {
        m_Page = caption;
        return kOk;
    }

    Result AddImage(const std::string& title, const std::string& fileTitle,
                    const std::string& /*title2*/, float width, float height, std::int32_t copies,
                    std::string* path) override
    {
        if (!m_Open)
            return Fail(kUnexpected, "No print job is open.");
        const std::string stem = m_JobFolder + "/" + SafeName(fileTitle);
        std::string name = stem + "." + Extension(m_Format);
        for (int n = 2; fs::exists(name); ++n)
            name = stem + "-" + std::to_string(n) + "." + Extension(m_Format);
        *path = name;
        // The job list is read by other programs: a point in any locale.
        const auto number = [](double v) {
            char text[32];
            const auto end =
                std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
            return std::string(text, end.ptr);
        };
        m_Pending = m_Page + "\t" + title + "\t" + fs::path(name).filename().string() + "\t" +
                    number(width) + "\t" + number(height) + "\t" + std::to_string(copies);
        return kOk;
    }

    Result ImageDone(const std::string& path, std::int32_t ok) override
    {
        m_List += m_Pending + "\t" + (ok ? "ok" : "failed") + "\n";
        if (ok)
            m_Written.push_back(path);
        return kOk;
    }

    Result ClosePage(std::int32_t /*ok*/) override { return kOk; }

    Result CloseJob(std::int32_t ok) override
    {
        if (!m_Open)
            return kOk; // closed already
        m_Open = false;
        if (ok && WriteWhole(m_JobFolder + "/job.txt", m_List))
            return kOk;
        const int error = errno;
        for (const std::string& path : m_Written)
            ::unlink(path.c_str());
        ::rmdir(m_JobFolder.c_str());
        return ok ? Fail(kUnexpected,
                         "Cannot write the job list in " + m_JobFolder + ": " + Why(error) + ".")
                  : kOk;
    }

    IPrintPluginSettings* GetSettings() override { return this; }
    std::string GetErrorDescription() override { return m_Error; }

    // IPrintPluginSettings
    // Asks for the folder the job folders go into.
    Result ShowSetup(void* parent) override
    {
        const QString folder = QFileDialog::getExistingDirectory(
            static_cast<QWidget*>(parent), QStringLiteral("Folder for the printed pictures"),
            QString::fromStdString(m_Folder));
        if (folder.isEmpty())
            return kFalse;
        m_Folder = folder.toStdString();
        return kOk;
    }
    Result GetIcmProfile(std::string* profile) override
    {
        *profile = m_Profile;
        return kOk;
    }
    Result SetIcmProfile(const std::string& profile) override
    {
        m_Profile = profile;
        return kOk;
    }
    Result GetCorrection(std::vector<std::uint8_t>* correction) override
    {
        correction->clear();
        return kOk;
    }
    Result GetSharpen(PluginSharpen* sharpen) override
    {
        *sharpen = PluginSharpen{0, 3, 100};
        return kOk;
    }
    // Values kept as text by earlier versions read as numbers all the same.
    Result Load(IPropertyBag* bag) override
    {
        auto text = [bag](const char* name, std::string& value) {
            PropValue read = PropValue::Wanted(PropType::String);
            if (bag->Read(name, &read) >= 0)
                value = read.text;
        };
        auto number = [bag](const char* name, std::int16_t& value) {
            PropValue read = PropValue::Wanted(PropType::I4);
            if (bag->Read(name, &read) >= 0 && read.number > 0 && read.number <= 0x7FFF)
                value = std::int16_t(read.number);
        };
        text("Folder", m_Folder);
        text("Profile", m_Profile);
        number("Format", m_Format);
        number("Resolution", m_Resolution);
        return kOk;
    }
    Result Save(IPropertyBag* bag) override
    {
        const Result results[] = {
            bag->Write("Folder", PropValue::Text(m_Folder)),
            bag->Write("Profile", PropValue::Text(m_Profile)),
            bag->Write("Format", PropValue::Int32(m_Format)),
            bag->Write("Resolution", PropValue::Int32(m_Resolution)),
        };
        for (const Result result : results)
            if (result < 0)
                return result;
        return kOk;
    }

private:
    Result Fail(Result code, std::string text)
    {
        m_Error = std::move(text);
        return code;
    }

    std::string m_Folder;
    std::string m_Profile;
    std::int16_t m_Format = 75;
    std::int16_t m_Resolution = 150;
    std::string m_Error;
    bool m_Open = false;
    std::string m_JobFolder;
    std::string m_Page;
    std::string m_Pending;
    std::string m_List;
    std::vector<std::string> m_Written;
};

IPrintPlugin* Create()
{
    return new FolderPrintPlugin;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const PrintPluginInfo* VelmorPrintPluginInfo()
{
    static const PrintPluginInfo info{kInterfaceVersion, "{6C1F3A52-8E07-4B9D-9A35-2F4D1E7B0C61}",
                                      "Pictures into a folder", "Velmor.FolderPrintPlugin",
                                      &Create};
    return &info;
}
