/*
 * Asks for a file and a folder with different hooks in place and checks who answers. A hook that
 * only holds buttons records these questions but leaves them unanswered, which ends in a cancel,
 * while a hook with a function can pick the kinds of question it answers and supply the chosen
 * paths.
 */
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

namespace {

TEST(ModalQuestion, FileAndFolderChoicesAreAnsweredByHooksAndCancelWithoutThem)
{
    const ui::FileDialogQuestion open{"Open file", "Jobs (*.hvj)|*.hvj||", "hvj", "/tmp/",
                                      false,       ui::OFN_FILEMUSTEXIST};
    {
        // A hook of buttons answers message boxes only; a file dialog is cancelled.
        ui::ModalHook hook{IDYES};
        EXPECT_EQ(ui::AskModal(open).button, IDCANCEL);
        EXPECT_EQ(ui::AskModal(ui::FolderQuestion{"Folder", "/"}).button, IDCANCEL);
        ASSERT_EQ(hook.FileDialogs().size(), 1u);
        EXPECT_EQ(hook.FileDialogs()[0].title, "Open file");
        EXPECT_EQ(hook.Questions().size(), 2u);
    }
    // Answers file dialogs only. Returning nullopt leaves any other kind of question unanswered by
    // this hook.
    ui::ModalHook hook([](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (const auto* file = std::get_if<ui::FileDialogQuestion>(&q))
            return ui::ModalAnswer{IDOK, {file->initialFolder + "a.hvj"}};
        return std::nullopt;
    });
    const ui::ModalAnswer answer = ui::AskModal(open);
    EXPECT_EQ(answer.button, IDOK);
    // The initial folder already ends in a slash, so adding the file name gives a whole path.
    EXPECT_EQ(answer.texts, std::vector<std::string>{"/tmp/a.hvj"});
}

} // namespace
