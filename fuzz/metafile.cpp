// Reads arbitrary bytes as a WMF or EMF file through the vector graphic and
// plays what loads into a small picture; the graphic's stream form of what
// loaded must load back with the same bytes.
#include "engine/EngineClasses.h"
#include "engine/Metafile.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace mzrImage;

// Qt keeps fontconfig's answer for every font family a file names until the
// program ends; what fontconfig holds then is its cache, not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ClassRegistry::Instance().Register(VectorGraphicClass());
    // Texts are drawn with fonts, which need the application.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    try {
        if (graphic->LoadBytes({data, size}) != S_OK)
            return 0;
    } catch (const ComError&) {
        return 0;
    }
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        graphic->Draw(&painter, Rect{4, 4, 60, 44});
    }
    ComPtr<IStream> stream = CreateMemoryStream();
    graphic->SaveToStream(stream.get(), 0);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    auto back = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    back->LoadFromStream(stream.get(), 0);
    std::vector<std::uint8_t> a, b;
    graphic->GetBytes(&a);
    back->GetBytes(&b);
    if (a != b || a != std::vector<std::uint8_t>(data, data + size))
        __builtin_trap();
    return 0;
}
