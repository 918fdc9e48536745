#pragma once
// The pages of the options dialog, made by factories that the subsystems
// register at start-up, as the mode frames are (ModeRegistry.h), so that the
// dialog names no subsystem's page. The dialog asks for the captions in
// order and makes each page as it is shown.
#include <functional>
#include <string>
#include <vector>

class QWidget;

// Makes one page of the options dialog as a child of parent; the dialog owns it.
using OptionsPageFactory = std::function<QWidget*(QWidget* parent)>;

// Registers (or replaces) the page with caption. Pages keep the order of
// their first registration; an empty factory removes the page.
void RegisterOptionsPage(const std::string& caption, OptionsPageFactory factory);
// The captions of the registered pages, in order.
std::vector<std::string> OptionsPageCaptions();
// The page with caption made by its factory; null when none is registered.
QWidget* MakeOptionsPage(const std::string& caption, QWidget* parent);
