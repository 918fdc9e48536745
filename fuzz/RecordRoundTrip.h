#pragma once
// What the record fuzz targets share: reading arbitrary bytes as a record, and
// checking that a record that was read writes and reads back to the same bytes.
#include "Archive.h"
#include "MyException.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace fuzzing {

using Bytes = std::vector<std::uint8_t>;

// The first byte chooses among `choices` things to do with the rest of the
// input; -1 for an empty input. A rest of no bytes still points at a byte.
inline int TakeChoice(const std::uint8_t*& data, std::size_t& size, int choices)
{
    if (size < 1)
        return -1;
    const int which = data[0] % choices;
    ++data;
    --size;
    static const std::uint8_t none = 0;
    if (size == 0)
        data = &none;
    return which;
}

inline Bytes Written(const std::function<void(mzr::Archive&)>& write)
{
    mzr::TArchiveMemory ar;
    write(ar);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

// Runs read over the bytes; false when it ended in the archive exception, or
// in the program's own when the record may raise it (a duplicate name).
template <bool AllowProgramErrors = false>
bool Read(const std::uint8_t* data, std::size_t size,
          const std::function<void(mzr::Archive&)>& read)
{
    try {
        mzr::TArchiveMemory ar(data, std::uint32_t(size));
        read(ar);
        return true;
    } catch (const mzr::TArchiveException&) {
        return false;
    } catch (const CMyException&) {
        if (!AllowProgramErrors)
            throw;
        return false;
    }
}

// The written form of value must read back and be written again unchanged.
template <class T>
void RoundTrip(const T& value, const std::function<void(mzr::Archive&, T&)>& read,
               const std::function<void(mzr::Archive&, const T&)>& write)
{
    const Bytes first = Written([&](mzr::Archive& ar) { write(ar, value); });
    T again;
    mzr::TArchiveMemory in(first.data(), std::uint32_t(first.size()));
    read(in, again);
    if (in.GetPosition() != first.size() ||
        Written([&](mzr::Archive& ar) { write(ar, again); }) != first)
        std::abort();
}

} // namespace fuzzing
