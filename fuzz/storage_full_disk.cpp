// Random changes to a compound file on a disk that fills, drawn from the
// input: writes, changes of size and commits of its streams, streams and
// storages made, destroyed and renamed, moves and copies between storages,
// reverts and opens again, the moment the disk fills and its room, the syncs
// that fail and the end (a close on the full disk, or room given back and a
// commit). The first byte picks a disk that refuses a write whole or one that
// writes what fits. Every read must answer a model of the elements, and the
// file, opened again, a state the storage committed or tried to.
#include "../tests/platform/storage/FillingDisk.h"

#include <cstdio>

namespace {

class InputChoices final : public stgtest::Choices
{
public:
    InputChoices(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    std::uint32_t Below(std::uint32_t n) override
    {
        // As many bytes as the range needs; zeros once the input is used up.
        std::uint32_t value = 0;
        for (std::uint64_t span = 1; span < n; span <<= 8) {
            value = (value << 8) | (m_At < m_Size ? m_Data[m_At] : 0);
            ++m_At;
        }
        return value % n;
    }
    bool Exhausted() const override { return m_At >= m_Size; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    InputChoices choose(data + 1, size - 1);
    stgtest::FillingDiskCounts counts;
    stgtest::RunFillingDiskCase(choose, data[0] & 1, 40, counts, "input");
    if (counts.mismatches) {
        std::fprintf(stderr, "%s", counts.first.c_str());
        __builtin_trap();
    }
    return 0;
}
