#include "Velmor/shell/ui/OptionsPageRegistry.h"
#include "Velmor/ui/RegisterModes.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QWidget* Label(QWidget* parent, const char* text)
{
    return new QLabel(text, parent);
}

// Pages keep the order of their first registration; registering a caption
// again replaces its factory in place, an empty factory removes the page,
// and a caption nobody registered makes nothing.
TEST(OptionsPageRegistry, PagesKeepTheirOrderAndAreReplacedOrRemovedByCaption)
{
    using Captions = std::vector<std::string>;
    // The program's pages, registered for this folder, are put back after.
    for (const std::string& caption : OptionsPageCaptions())
        RegisterOptionsPage(caption, {});
    RegisterOptionsPage("General", [](QWidget* parent) { return Label(parent, "general"); });
    RegisterOptionsPage("Printing", [](QWidget* parent) { return Label(parent, "printing"); });
    RegisterOptionsPage("Images", [](QWidget* parent) { return Label(parent, "images"); });
    EXPECT_EQ(OptionsPageCaptions(), (Captions{"General", "Printing", "Images"}));

    RegisterOptionsPage("General", [](QWidget* parent) { return Label(parent, "general 2"); });
    EXPECT_EQ(OptionsPageCaptions(), (Captions{"General", "Printing", "Images"}));
    QWidget parent;
    auto* page = qobject_cast<QLabel*>(MakeOptionsPage("General", &parent));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "general 2");
    EXPECT_EQ(page->parent(), &parent);

    RegisterOptionsPage("Printing", {});
    EXPECT_EQ(OptionsPageCaptions(), (Captions{"General", "Images"}));
    EXPECT_EQ(MakeOptionsPage("Printing", &parent), nullptr);
    EXPECT_EQ(MakeOptionsPage("Nothing", &parent), nullptr);

    for (const std::string& caption : OptionsPageCaptions())
        RegisterOptionsPage(caption, {});
    EXPECT_TRUE(OptionsPageCaptions().empty());
    RegisterModes();
}

} // namespace
