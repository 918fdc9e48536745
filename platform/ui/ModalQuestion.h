#pragma once
// Every modal question the program asks the user passes through AskModal, so
// that nothing needs a widget to ask and a test can answer. A question goes to
// the innermost ModalHook first (tests install them), then to the
// implementation the user interface installs at start-up; when neither answers,
// it is logged to stderr and gets its default answer at once: a question never
// blocks a program that has no one to ask.
#include "platform/types.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// A message box: text, caption and MB_* flags (platform/ui/MessageBox.h).
struct MessageBoxQuestion
{
    std::string text;
    std::string caption;
    UINT flags = 0;
};

// A file dialog. The filter is in the "Text (*.txt)|*.txt|...||" form; flags
// are OFN_* values. The answer is IDOK with the chosen path, or IDCANCEL.
struct FileDialogQuestion
{
    std::string title;
    std::string filter;
    std::string defaultExtension;
    std::string initialFolder;
    bool save = false;
    DWORD flags = 0;
    // A further button of the dialog ("&Setup"); a click runs onExtraButton
    // and leaves the dialog open.
    std::string extraButton;
    std::function<void()> onExtraButton;
    // A line beside that button that says what it is for.
    std::string extraText;
};

// The choice of a folder; IDOK with the chosen folder, or IDCANCEL.
struct FolderQuestion
{
    std::string title;
    std::string initialFolder;
};

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
// Several files may be chosen: the answer holds each one's full path.
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;

// The kinds of question.
using ModalQuestion = std::variant<MessageBoxQuestion, FileDialogQuestion, FolderQuestion>;

// Visits a question with one lambda per kind.
template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
// clang 14 does not deduce aggregate template arguments without a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The user's answer: the button (IDOK, IDYES, ...) and, for the kinds that
// return texts (file names), the texts.
struct ModalAnswer
{
    int button = 0;
    std::vector<std::string> texts;
};

// Answers a question, or gives nothing to pass it on.
using ModalHandler = std::function<std::optional<ModalAnswer>(const ModalQuestion&)>;

// Installs the user interface's way of asking (an empty handler removes it).
void SetModalImplementation(ModalHandler handler);
// Asks: hooks, then the implementation, then DefaultAnswer.
ModalAnswer AskModal(const ModalQuestion& question);
// What a question gets when no one is asked: for a message box its default
// button, for a file or folder choice IDCANCEL.
ModalAnswer DefaultAnswer(const ModalQuestion& question);

// While it lives, sees every question asked (on any thread) and answers it.
// Hooks nest: the newest is asked first and may pass a question on.
class ModalHook
{
public:
    // Answers with the handler; an empty handler passes every question on
    // (to record them only).
    explicit ModalHook(ModalHandler answer = {});
    // Answers message boxes with these buttons in turn; once they are used up,
    // with each box's default button.
    ModalHook(std::initializer_list<int> buttons);
    ~ModalHook();
    ModalHook(const ModalHook&) = delete;
    ModalHook& operator=(const ModalHook&) = delete;

    // The questions seen so far, oldest first.
    std::vector<ModalQuestion> Questions() const;
    // The message boxes among them.
    std::vector<MessageBoxQuestion> MessageBoxes() const;
    // The file dialogs among them.
    std::vector<FileDialogQuestion> FileDialogs() const;

private:
    friend ModalAnswer AskModal(const ModalQuestion& question);
    std::optional<ModalAnswer> Ask(const ModalQuestion& question);

    ModalHandler m_Answer;
    std::vector<int> m_Buttons;
    std::size_t m_NextButton = 0;
    std::vector<ModalQuestion> m_Questions;
};

} // namespace ui
