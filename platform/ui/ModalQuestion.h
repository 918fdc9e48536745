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

// The kinds of question; each later kind (file dialogs, folder choice) is one
// more payload type here.
using ModalQuestion = std::variant<MessageBoxQuestion>;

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
// What a question gets when no one is asked: for a message box its default button.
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

private:
    friend ModalAnswer AskModal(const ModalQuestion& question);
    std::optional<ModalAnswer> Ask(const ModalQuestion& question);

    ModalHandler m_Answer;
    std::vector<int> m_Buttons;
    std::size_t m_NextButton = 0;
    std::vector<ModalQuestion> m_Questions;
};

} // namespace ui
