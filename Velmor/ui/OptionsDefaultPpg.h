#pragma once
// The "Default" page of the options sheet: the aspect-ratio guides and the
// detail fields that new jobs without a workspace take, edited or imported
// from a job file. Each action stores the new defaults at once: Cancel of
// the sheet does not undo them.
#include "Velmor/shell/ui/OptionsDlg.h"

class COptionsDefaultPpg : public COptionsPage
{
public:
    explicit COptionsDefaultPpg(QWidget* sheet);

    void OnEditAspectRatios();
    void OnImportAspectRatios();
    void OnEditDetailFields();
    void OnImportDetailFields();
};

QWidget* MakeOptionsDefaultPage(QWidget* sheet);
