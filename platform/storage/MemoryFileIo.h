#pragma once
// A file layer that keeps the whole file in memory: compound files built or
// checked without touching the disk.
#include "platform/storage/Storage.h"

#include <cstdint>
#include <vector>

class MemoryFileIo final : public FileIo
{
public:
    explicit MemoryFileIo(std::vector<std::uint8_t> contents = {}) : bytes(std::move(contents)) {}

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override;
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override;
    HRESULT Sync() override { return S_OK; }
    HRESULT Truncate(std::uint64_t size) override;
    HRESULT Size(std::uint64_t* size) override;

    std::vector<std::uint8_t> bytes;
};
