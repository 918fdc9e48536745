#pragma once
// The upper pane of the names mode: one image of the chosen group, fitted
// and cropped as the job crops it, with the group's folder path beneath, and
// the commands that step through the group's images.
#include "Velmor/document/TheDocument.h"
#include "platform/ui/CommandTarget.h"

#include <QFont>
#include <QWidget>

#include <string>
#include <vector>

class CGroupNamesImageView : public QWidget, public ui::CCmdTarget, public CTheDocumentUser
{
public:
    explicit CGroupNamesImageView(CTheDocument* document, QWidget* parent = nullptr);
    ~CGroupNamesImageView() override;

    // Shows the group's image at index (-1: the first; clamped).
    void SelectGroup(const std::string& group, std::int32_t index);
    void Clear() { SelectGroup({}, -1); }

    const std::string& GetGroup() const { return m_Group; }
    std::int32_t GetIndex() const { return m_Index; }
    const std::vector<std::string>& GetImages() const { return m_Images; }
    // The photo's area and the caption's strip in a client rectangle.
    Rect PhotoArea(const Rect& client) const;
    Rect CaptionRect(const Rect& client) const;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string ShownImage() const;

    std::string m_Group;
    std::vector<std::string> m_Images;
    std::int32_t m_Index = -1;
    QFont m_Font;
    std::int32_t m_Margin = 0;
    std::int32_t m_Caption = 0;
};
