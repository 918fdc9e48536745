#pragma once
// The other-details pane of the details mode: the detail values of the job
// file (the tree's "All") or of the selected folder as a list of field names
// and values, edited in place; empty for the tree's "Folders".
#include "EventSource.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/ui/DetailCells.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CGridClipboard;
class CGridCtrl;
class CTheDocument;
class DetailValues;

class COtherDetailsView : public QWidget, public EventSink
{
public:
    enum class Mode
    {
        None,
        File,
        Folder,
    };

    explicit COtherDetailsView(CTheDocument* document, QWidget* parent = nullptr);
    ~COtherDetailsView() override;

    void ShowFileDetails();
    void ShowFolderDetails(const std::string& folder);
    void Clear();
    void Refresh();

    Mode GetMode() const { return m_Mode; }
    const std::string& GetShownFolder() const { return m_Folder; }
    CGridCtrl& GetGrid() { return *m_Grid; }
    // Cut, copy and paste of the grid's cells while it has the focus.
    ui::CCmdTarget& GetCommands();

    void SetGraphicEditor(GraphicEditor editor) { m_GraphicEditor = std::move(editor); }
    void SetGraphicPathLookup(GraphicPathLookup lookup) { m_GraphicPath = std::move(lookup); }

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class CNotify;

    void Fill(const DetailFieldTable& fields, const DetailValues& values);
    void StoreRow(std::int32_t row);
    void EditGraphic(std::int32_t row);
    void OnGridNotify(std::int32_t code, std::int32_t row, std::int32_t column);

    CTheDocument* m_Document;
    QFont m_Font;
    std::unique_ptr<CNotify> m_Notify;
    std::unique_ptr<CGridCtrl> m_Grid;
    std::unique_ptr<CGridClipboard> m_Clipboard;
    Mode m_Mode = Mode::None;
    std::string m_Folder;
    DetailFieldTable m_Fields;
    GraphicEditor m_GraphicEditor;
    GraphicPathLookup m_GraphicPath;
};
