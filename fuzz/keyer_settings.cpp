// Reads arbitrary text as keying settings. Whatever is accepted must write
// back to a text that reads as the same state and writes the same again, and
// the key it describes must give opacities and colours in range.
#include "keyer/ChromaKeyer.h"
#include "keyer/KeySettings.h"
#include "platform/com/Unknown.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    keyer::KeySettings settings;
    try {
        settings =
            keyer::ParseKeySettings(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ComError&) {
        return 0;
    }
    const std::string text = keyer::FormatKeySettings(settings);
    const keyer::KeySettings again = keyer::ParseKeySettings(text);
    if (!(again == settings) || keyer::FormatKeySettings(again) != text) {
        std::fprintf(stderr, "settings do not read back:\n%s\n", text.c_str());
        std::abort();
    }
    const keyer::KeyModel model(settings);
    for (int i = 0; i < 27; ++i) {
        const keyer::Color c{float(i % 3) / 2, float(i / 3 % 3) / 2, float(i / 9) / 2};
        const keyer::Keyed k = model.Evaluate(c);
        if (!(k.alpha >= 0 && k.alpha <= 1))
            std::abort();
        for (float v : k.color)
            if (!(v >= 0 && v <= 1))
                std::abort();
    }
    return 0;
}
