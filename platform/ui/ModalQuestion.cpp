/*
 * Finds an answer for a modal question: hooks are tried from newest to oldest, then the installed
 * implementation, and last a default answer that is logged to stderr. Hooks and implementation
 * share one registry under a mutex; a hook enters it when constructed and leaves it when
 * destroyed. Each hook also records the questions that reach it, for later inspection.
 */
#include "platform/ui/ModalQuestion.h"

#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ui {

namespace {

struct Registry
{
    std::recursive_mutex mutex;
    std::vector<ModalHook*> hooks; // innermost last
    ModalHandler implementation;
};

// Built on first use, so hooks and the implementation can be set during static initialisation.
Registry& State()
{
    static Registry state;
    return state;
}

} // namespace

void SetModalImplementation(ModalHandler handler)
{
    std::lock_guard lock(State().mutex);
    State().implementation = std::move(handler);
}

// The message box branch is an exact match and wins over the generic one, which answers the other
// kinds of question with IDCANCEL.
ModalAnswer DefaultAnswer(const ModalQuestion& question)
{
    return std::visit(Overloaded{[](const MessageBoxQuestion& q) {
                                     return ModalAnswer{MessageBoxDefaultButton(q.flags), {}};
                                 },
                                 [](const auto&) {
                                     return ModalAnswer{IDCANCEL, {}};
                                 }},
                      question);
}

namespace {

// There is no generic branch here, so a new kind of question does not compile until it gets its
// own line.
void LogUnasked(const ModalQuestion& question, const ModalAnswer& answer)
{
    std::visit(Overloaded{[&](const MessageBoxQuestion& q) {
                              std::fprintf(stderr,
                                           "message box with no one to ask: [%s] %s -> %d\n",
                                           q.caption.c_str(), q.text.c_str(), answer.button);
                          },
                          [&](const FileDialogQuestion& q) {
                              std::fprintf(stderr, "file dialog with no one to ask: [%s] -> %d\n",
                                           q.title.c_str(), answer.button);
                          },
                          [&](const FolderQuestion& q) {
                              std::fprintf(stderr, "folder choice with no one to ask: [%s] -> %d\n",
                                           q.title.c_str(), answer.button);
                          }},
               question);
}

} // namespace

ModalAnswer AskModal(const ModalQuestion& question)
{
    // The hooks and the implementation run without the lock held, so that a
    // handler may ask again or wait for another thread that asks.
    std::vector<ModalHook*> hooks;
    ModalHandler implementation;
    {
        std::lock_guard lock(State().mutex);
        // The list is a snapshot: a hook added while this question is being asked is first tried
        // for the next one.
        hooks = State().hooks;
        implementation = State().implementation;
    }
    // A hook that gives no answer passes the question on to the next older one.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (auto answer = (*it)->Ask(question))
            return *answer;
    if (implementation)
        if (auto answer = implementation(question))
            return *answer;
    const ModalAnswer answer = DefaultAnswer(question);
    LogUnasked(question, answer);
    return answer;
}

ModalHook::ModalHook(ModalHandler answer) : m_Answer(std::move(answer))
{
    std::lock_guard lock(State().mutex);
    State().hooks.push_back(this);
}

// The delegated constructor registers the hook. The empty handler leaves m_Answer empty, which
// makes Ask use the buttons instead.
ModalHook::ModalHook(std::initializer_list<int> buttons) : ModalHook(ModalHandler{})
{
    m_Buttons = buttons;
}

ModalHook::~ModalHook()
{
    std::lock_guard lock(State().mutex);
    // Removal is by address, so hooks need not be destroyed in reverse order.
    std::erase(State().hooks, this);
}

// Records the question first, whether or not it gets an answer here. With buttons IDYES and IDNO
// and m_NextButton at 0, two message boxes get 6 and 7 and later ones their default button; a file
// dialog gets IDCANCEL and uses up no button.
std::optional<ModalAnswer> ModalHook::Ask(const ModalQuestion& question)
{
    ModalHandler answer;
    {
        std::lock_guard lock(State().mutex);
        m_Questions.push_back(question);
        if (!m_Answer && std::holds_alternative<MessageBoxQuestion>(question) &&
            m_NextButton < m_Buttons.size())
            return ModalAnswer{m_Buttons[m_NextButton++], {}};
        if (!m_Answer && !m_Buttons.empty())
            return DefaultAnswer(question);
        // Copied so that the handler runs after the lock is released. With neither handler nor
        // buttons the hook only records, and the question moves on.
        answer = m_Answer;
    }
    return answer ? answer(question) : std::nullopt;
}

std::vector<ModalQuestion> ModalHook::Questions() const
{
    std::lock_guard lock(State().mutex);
    return m_Questions;
}

std::vector<MessageBoxQuestion> ModalHook::MessageBoxes() const
{
    std::vector<MessageBoxQuestion> boxes;
    // Questions() returns a copy, so the filtering needs no lock and keeps the order of asking.
    for (const auto& q : Questions())
        if (const auto* box = std::get_if<MessageBoxQuestion>(&q))
            boxes.push_back(*box);
    return boxes;
}

std::vector<FileDialogQuestion> ModalHook::FileDialogs() const
{
    std::vector<FileDialogQuestion> dialogs;
    for (const auto& q : Questions())
        if (const auto* dialog = std::get_if<FileDialogQuestion>(&q))
            dialogs.push_back(*dialog);
    return dialogs;
}

} // namespace ui
