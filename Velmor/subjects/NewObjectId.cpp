/*
 * Turns 128 bits into text by repeated division by 36, one digit per round; new identifiers take
 * all their bits from the system generator, with no GUID version bits set.
 */
#include "Velmor/subjects/NewObjectId.h"

#include <QRandomGenerator>

#include <cstdint>

std::string GuidToObjectIdString(const GUID& guid)
{
    const auto& d4 = guid.Data4;
    std::uint32_t words[8] = {
        std::uint32_t(d4[1] * 256 + d4[0]),
        std::uint32_t(d4[3] * 256 + d4[2]),
        std::uint32_t(d4[5] * 256 + d4[4]),
        std::uint32_t(d4[7] * 256 + d4[6]),
        guid.Data3,
        guid.Data2,
        guid.Data1 & 0xFFFFu,
        guid.Data1 >> 16,
    };
    std::string text;
    text.reserve(25);
    for (int digit = 0; digit < 25; ++digit) {
        const std::uint32_t d = words[0] % 36;
        text += char(d < 10 ? '0' + d : 'A' + (d - 10));
        std::uint32_t carry = 0;
        for (int i = 7; i >= 0; --i) {
            const std::uint32_t f = words[i];
            // 1820 is 65520 / 36, the worth of one carried unit in the next lower word. With
            // words[1] = 1 and the rest 0, the text starts "0KE1". The sum is at most 1820 + 35 *
            // 1820 = 65520, so the mask cuts nothing.
            words[i] = (f / 36 + carry * 1820) & 0xFFFFu;
            carry = f % 36;
        }
    }
    return text;
}

std::string NewObjectIdString()
{
    std::uint32_t bits[4];
    QRandomGenerator::system()->fillRange(bits);
    GUID guid;
    guid.Data1 = bits[0];
    guid.Data2 = std::uint16_t(bits[1]);
    guid.Data3 = std::uint16_t(bits[1] >> 16);
    for (int i = 0; i < 4; ++i) {
        guid.Data4[i] = std::uint8_t(bits[2] >> (8 * i));
        guid.Data4[4 + i] = std::uint8_t(bits[3] >> (8 * i));
    }
    return GuidToObjectIdString(guid);
}
