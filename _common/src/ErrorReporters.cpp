#include "ErrorReporters.h"

#include "Archive.h"

#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"

#include <cstdio>
#include <optional>

namespace {

std::string ApplicationName()
{
    return LoadString(AFX_IDS_APP_TITLE);
}

void ShowErrorBox(const std::string& text, const std::string& caption)
{
    MessageBox(text, caption, ErrorBoxFlags);
}

// The registered name of the component that raised an error: by ProgID, then
// by class id; none for a source that names no registered component (an
// identifier such as the engine's, no title for the user).
std::string SourceCaption(const std::string& source)
{
    const auto& classes = ClassRegistry::Instance();
    if (const ClassInfo* info = classes.FindByProgId(source); info && !info->name.empty())
        return info->name;
    if (auto clsid = GUID::FromString(source)) {
        if (const ClassInfo* info = classes.Find(*clsid); info && !info->name.empty())
            return info->name;
    }
    return {};
}

// The system's words of a code, without the line ends they close with.
std::optional<std::string> SystemWords(HRESULT code)
{
    auto words = SystemMessageText(code);
    if (words)
        while (!words->empty() && (words->back() == '\n' || words->back() == '\r'))
            words->pop_back();
    return words;
}

} // namespace

void ShowMyExceptionMessage(const CMyException& e)
{
    ShowErrorMessage(e);
}

void ShowErrorMessage(const std::exception& e)
{
    // The storage's own text names its code in hexadecimal; the user gets
    // the system's words of the code.
    if (const auto* stream = dynamic_cast<const mzr::ArchiveStreamError*>(&e)) {
        if (const auto words = SystemWords(stream->Code()); words && !words->empty()) {
            ShowErrorBox(*words, ApplicationName());
            return;
        }
    }
    // An archive's own text names its kind as the code does.
    if (const auto* archive = dynamic_cast<const mzr::TArchiveException*>(&e)) {
        ShowErrorBox(archive->Words(), ApplicationName());
        return;
    }
    const char* text = e.what();
    if (!text || !*text) {
        ShowUnexpectedErrorMessage();
        return;
    }
    ShowErrorBox(text, ApplicationName());
}

void ShowUnexpectedErrorMessage()
{
    std::string text = LoadString(IDS_UNEXPECTED_ERROR);
    if (auto system = SystemMessageText(STG_E_UNKNOWN))
        text = *system;
    ShowErrorBox(text, ApplicationName());
}

void ShowComErrorMessage(const ComError& e)
{
    const bool hasErrorInfo = !e.Source().empty() || !e.Description().empty();
    std::string caption;
    std::string message;
    if (hasErrorInfo) {
        if (!e.Source().empty())
            caption = SourceCaption(e.Source());
        message = e.Description();
    }
    if (message.empty()) {
        const auto code = std::uint32_t(e.Error());
        if (HRESULT_FACILITY(e.Error()) == FACILITY_ITF &&
            (code < 0x80040000u || code > 0x800401FFu)) {
            const GUID iid = hasErrorInfo ? e.Interface() : GUID_NULL;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", code);
            message = "#" + iid.ToString() + "#" + hex + "#";
        } else if (auto system = SystemWords(e.Error())) {
            message = *system;
        } else {
            char text[40];
            std::snprintf(text, sizeof text, "Unknown error 0x%0X", code);
            message = text;
        }
    }
    if (caption.empty())
        caption = ApplicationName();
    ShowErrorBox(message, caption);
}

bool ExecuteCommandReportingErrors(ui::CCmdTarget& root, UINT id)
{
    bool ran = false;
    return RunReportingErrors([&] { ran = ui::ExecuteCommand(root, id); }) && ran;
}

void ReportException(std::exception_ptr error)
{
    if (error)
        RunReportingErrorsAndGoOn([&] { std::rethrow_exception(error); });
}

std::string DescribeException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const mzr::TArchiveException& e) {
        return e.Words();
    } catch (const std::exception& e) {
        if (e.what() && *e.what())
            return e.what();
    } catch (const CException& e) {
        std::string message;
        if (e.GetErrorMessage(message) && !message.empty())
            return message;
    } catch (...) {
        // Anything else carries no text of its own.
    }
    return "an unknown failure";
}
