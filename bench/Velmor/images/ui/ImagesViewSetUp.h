#pragma once
// The images view as the benchmarks of this folder show it: 1280 x 800 with
// 6 x 4 cells, every image, active; and whether its screen is whole.
#include "Velmor/groups/ui/GroupImagesView.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace bench {

// The view of doc's images; read, when given, reads the thumbnails.
inline std::unique_ptr<CGroupImagesView> MakeImagesView(CTheDocument& doc,
                                                        ThumbnailLoader::Reader read = {})
{
    auto view = std::make_unique<CGroupImagesView>(&doc);
    if (read)
        view->SetThumbnailReader(std::move(read));
    ArrangeSettings& arrange = view->GetArrange();
    arrange = {};
    arrange.NoAcross = 6;
    arrange.NoDown = 4;
    view->resize(1280, 800);
    view->show();
    view->SetActive(true);
    view->SetMode(CGroupImagesView::ModeAll);
    QApplication::processEvents();
    return view;
}

// Whether every cell in sight has its thumbnail.
inline bool ScreenComplete(CGroupImagesView& view)
{
    COwnerCellCtl& list = view.GetList();
    const int end = std::min(list.GetCellCount(), list.GetFirstVisible() + list.GetCellsPerPage());
    for (int i = list.GetFirstVisible(); i < end; ++i)
        if (!view.HasThumbnail(view.GetCellImageId(i)))
            return false;
    return true;
}

} // namespace bench
