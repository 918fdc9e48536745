/*
 * Keeps an ordered list of captions with their page factories, which RegisterOptionsPage()
 * maintains and the options dialog reads to learn the captions and build the pages.
 */
#include "Velmor/shell/ui/OptionsPageRegistry.h"

#include <algorithm>
#include <utility>

namespace {

struct OptionsPage
{
    std::string caption;
    OptionsPageFactory factory;
};

std::vector<OptionsPage>& Pages()
{
    // Built on first use, so a registration made during another file's static initialisation
    // already finds the list.
    static std::vector<OptionsPage> pages;
    return pages;
}

std::vector<OptionsPage>::iterator Find(const std::string& caption)
{
    return std::find_if(Pages().begin(), Pages().end(),
                        [&caption](const OptionsPage& page) { return page.caption == caption; });
}

} // namespace

void RegisterOptionsPage(const std::string& caption, OptionsPageFactory factory)
{
    const auto found = Find(caption);
    if (!factory) {
        if (found != Pages().end())
            Pages().erase(found);
    } else if (found != Pages().end()) {
        // Replaced in place, so the page keeps its position in the order.
        found->factory = std::move(factory);
    } else {
        Pages().push_back({caption, std::move(factory)});
    }
}

std::vector<std::string> OptionsPageCaptions()
{
    std::vector<std::string> captions;
    for (const OptionsPage& page : Pages())
        captions.push_back(page.caption);
    return captions;
}

QWidget* MakeOptionsPage(const std::string& caption, QWidget* parent)
{
    const auto found = Find(caption);
    return found != Pages().end() ? found->factory(parent) : nullptr;
}
