#pragma once
// The error boxes of the command handlers' catch chain. Every box is
// task-modal, topmost and in front, with the error icon and no owner window
// (ErrorBoxFlags); unless said otherwise its caption is the application's name.
#include "MyException.h"
#include "platform/com/Unknown.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/Exception.h"

#include <exception>
#include <string>
#include <utility>

constexpr UINT ErrorBoxFlags =
    0x52010; // MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST

// As ShowErrorMessage.
void ShowMyExceptionMessage(const CMyException& e);
// Shows what() (an archive failure's words); an exception without a text gets
// the unexpected-error box.
void ShowErrorMessage(const std::exception& e);
// Captioned with the registered name of the error's source; the text is the
// description, else the interface form "#{iid}#code#" for interface-specific
// codes, else the system text of the code, else "Unknown error 0x...".
void ShowComErrorMessage(const ComError& e);
// "An unexpected error occurred", or the system's text for STG_E_UNKNOWN
// where the system has one.
void ShowUnexpectedErrorMessage();

// Runs work inside the command handlers' catch chain and reports a failure
// with one box; true when work finished. The branches, in order: framework
// exception (its own report), CMyException, COM error, other standard
// exceptions, anything else. COM errors are standard exceptions here, so
// they are caught ahead of the general branch to reach their own reporter.
// The answer must be read: what follows a failed work (a count, a row
// removed, a window hidden, "finished", an answer to a sender) may not go on
// as if it had succeeded. Callers that truly go on either way say so with
// RunReportingErrorsAndGoOn.
template <class Work>
[[nodiscard]] bool RunReportingErrors(Work&& work)
{
    try {
        work();
        return true;
    } catch (CException& e) {
        e.ReportError();
        e.Delete();
    } catch (const CMyException& e) {
        ShowMyExceptionMessage(e);
    } catch (const ComError& e) {
        ShowComErrorMessage(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    } catch (...) {
        ShowUnexpectedErrorMessage();
    }
    return false;
}

// As RunReportingErrors, for a caller whose next steps are right whether
// work finished or not (an event handler, a repaint, a field read into a
// dialog): the failure is told and the caller goes on.
template <class Work>
void RunReportingErrorsAndGoOn(Work&& work)
{
    static_cast<void>(RunReportingErrors(std::forward<Work>(work)));
}

// Runs command id through the chain from root (ui::ExecuteCommand) inside the
// catch chain: a handler's failure is reported with one box and the program
// goes on. Every place that runs a command from the event loop (menus, keys,
// tool bars, queued commands) goes through here, since no exception may cross
// the event loop. True when a handler ran to its end.
bool ExecuteCommandReportingErrors(ui::CCmdTarget& root, UINT id);

// Reports a caught failure (std::current_exception() in a catch block) with
// the box its kind gets in the catch chain; nothing for a null one.
void ReportException(std::exception_ptr error);

// The text of a caught failure for a log line: an archive failure's words,
// what() of another standard exception, the framework exception's message,
// else "an unknown failure".
std::string DescribeException(std::exception_ptr error);
