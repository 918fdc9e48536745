#include "engine/MetafilePlayer.h"

#include "engine/ByteIO.h"
#include "engine/EngineObject.h"

#include <QPainter>

namespace mzrImage {

MetafileInfo ReadMetafileInfo(std::span<const std::uint8_t> bytes)
{
    MetafileInfo info;
    if (bytes.size() >= 4 && GetU32(bytes.data()) == 0x9AC6CDD7u)
        info.format = 1;
    else if (bytes.size() >= 44 && GetU32(bytes.data()) == 1 &&
             GetU32(bytes.data() + 40) == 0x464D4520u)
        info.format = 2;
    return info;
}

void PlayMetafile(std::span<const std::uint8_t>, QPainter&, const QRectF&) {}

} // namespace mzrImage
