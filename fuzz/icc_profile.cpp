// Reads arbitrary bytes as an ICC profile: the description reader, a visitor
// that asks for every tag and decodes it as text, and the text decoder on the
// bytes themselves. Every tag handed out must lie inside the bytes.
#include "platform/icm/IccProfile.h"

#include <cstdint>
#include <string>

using namespace icm;

namespace {

struct EveryTag : IccVisitor
{
    const std::uint8_t* begin;
    std::size_t size;
    int OnHeader(const IccHeader&) override { return 0; }
    int OnTag(std::uint32_t, const void* data, unsigned tagSize) override
    {
        if (!data)
            return 0;
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (p < begin || p + tagSize > begin + size)
            __builtin_trap();
        std::string text;
        DecodeIccText(data, tagSize, text);
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        IccMemoryReader source(data, size);
        IccDescriptionReader reader({IccSig("prtr"), IccSig("spac"), IccSig("mntr")});
        ReadIccProfile(source, reader);
    }
    {
        IccMemoryReader source(data, size);
        EveryTag visitor;
        visitor.begin = data;
        visitor.size = size;
        ReadIccProfile(source, visitor);
    }
    std::string text;
    if (size <= 0xFFFFFFFFu)
        DecodeIccText(data, unsigned(size), text);
    return 0;
}
