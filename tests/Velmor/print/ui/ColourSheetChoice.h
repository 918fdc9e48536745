#pragma once
// Chooses a print target's profile as a user does: in the colour-management
// sheet colour management on, the job's images in sRGB, the profile loaded
// from its file on the Printer page, then OK, which must take it without a
// word.
#include "Velmor/render/ui/ColorManagementDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include <string>

namespace testsupport {

inline void ChooseTargetProfileInColourSheet(CTheDocument& doc, const std::string& profile)
{
    CColorManagementDlg dlg(&doc);
    dlg.findChild<QCheckBox*>(QString::number(CColorManagementBasicsPpg::IDC_ENABLED))
        ->setChecked(true);
    dlg.findChild<QComboBox*>(QString::number(CColorManagementBitmapsPpg::IDC_SPACES))
        ->setCurrentIndex(1); // sRGB
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {profile}};
        return std::nullopt;
    });
    dlg.findChild<QComboBox*>(QString::number(CColorManagementPrinterPpg::IDC_PROFILES))
        ->setCurrentIndex(dlg.GetPrinter().GetList().LoadRow());
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(hook.MessageBoxes().empty());
}

} // namespace testsupport
