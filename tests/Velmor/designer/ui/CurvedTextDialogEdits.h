#pragma once
// Edits made with the text dialog's controls on the curved text of
// CurvedTextFixture.h, as a user makes them.
#include "Velmor/designer/ui/DesignEditTextDlg.h"
#include "engine/ui/TextImageCtl.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace designtest {

// "2026" set in DejaVu Serif from the face list, and 140 typed as the kerning.
inline void SerifYearAndWiderKerning(CDesignEditTextDlg& dialog)
{
    dialog.GetControl().SetSelection(9, 13);
    QComboBox& faces = dialog.GetFaceList();
    const int serif = faces.findText("DejaVu Serif");
    ASSERT_GE(serif, 0);
    faces.setCurrentIndex(serif);
    emit faces.activated(serif);
    dialog.GetKerningEdit().setText("140");
}

} // namespace designtest
