/*
 * Turns graphic names and paths into short cell texts and runs the graphic editor without losing
 * the keyboard focus.
 */
#include "Velmor/subjects/ui/DetailCells.h"

#include <QApplication>
#include <QWidget>

std::string GraphicCellText(const std::string& path)
{
    if (path.empty())
        return "...";
    // The colon counts as a separator too, so C:a.png and D:\pics\a.png both give ...\a.png.
    const auto separator = path.find_last_of("/:\\");
    if (separator == std::string::npos)
        return path;
    return "...\\" + path.substr(separator + 1);
}

std::string GraphicNameCellText(const std::string& name, const GraphicPathLookup& lookup)
{
    if (name.empty())
        return {};
    return GraphicCellText(lookup ? lookup(name) : std::string());
}

std::optional<std::string> RunGraphicEditor(const GraphicEditor& editor, const std::string& name)
{
    if (!editor)
        return std::nullopt;
    // Taken before the editor runs, since a window it opens moves the focus.
    QWidget* focus = QApplication::focusWidget();
    std::optional<std::string> chosen = editor(name);
    if (focus)
        focus->setFocus();
    return chosen;
}
