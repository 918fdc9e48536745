#pragma once
// What the grid window's tests share: the fixed font, an owner that logs
// the notifications, and a fixture that makes a small grid on screen.
#include "Velmor/controls/GridCtrl.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The font every picture here is drawn with, the same on every machine.
inline QFont TestFont()
{
    static const int id =
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("DejaVu Sans")));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

class RecordingOwner : public QWidget, public IGridNotifySink
{
public:
    LRESULT OnGridNotify(const GridNotifyInfo& info) override
    {
        log.push_back(std::to_string(info.code) + " " + std::to_string(info.row) + "," +
                      std::to_string(info.column) + " " + std::to_string(info.otherRow) + "," +
                      std::to_string(info.otherColumn));
        if (info.code == GN_OWNERDRAW) {
            const auto& draw = static_cast<const GridDrawNotifyInfo&>(info);
            ownerDrawRect = draw.rect;
            ownerDrawPainter = draw.painter != nullptr;
        }
        return 0;
    }
    void OnGridCommand(std::int32_t id) override { commands.push_back(id); }
    std::vector<std::string> log;
    std::vector<std::int32_t> commands;
    Rect ownerDrawRect;
    bool ownerDrawPainter = false;
};

class GridCtrlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QApplication::setFont(TestFont());
    }

    // rows x columns of 20 x 50 pixels with one heading row and column, in a
    // client area of the size, without bars taking room from it.
    template <class Grid = CGridCtrl>
    std::unique_ptr<Grid> MakeGrid(int rows, int columns, QSize client, QWidget* parent = nullptr)
    {
        auto grid = std::make_unique<Grid>(parent);
        grid->setFrameShape(QFrame::NoFrame);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->SetColumnCount(columns);
        grid->SetRowCount(rows);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        for (int r = 0; r < rows; ++r)
            grid->SetRowHeight(r, 20);
        for (int c = 0; c < columns; ++c)
            grid->SetColumnWidth(c, 50);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                grid->SetItemText(r, c, (std::to_string(r) + "," + std::to_string(c)).c_str());
        grid->resize(client);
        grid->show();
        return grid;
    }
};
