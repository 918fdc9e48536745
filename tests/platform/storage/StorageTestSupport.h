/*
 * Builds reproducible stream contents, writes them through the storage interfaces and reads them
 * back, so that a test can compare what it meant to store with what a file holds. A Tree passes
 * through WriteTree into a root storage, and ReadTree turns a root back into a Tree that compares
 * with ==. Neither commits, so on a transacted root the caller must call Commit before the changes
 * reach the file. Failures are recorded as gtest expectations.
 */
#pragma once
// Helpers of the compound-file tests: deterministic contents, whole-stream
// reads and writes, and a description of a tree that can be written and checked.
#include "platform/storage/MemoryFileIo.h"
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace stgtest {

// Bytes that differ per stream and per position, so misplaced sectors show.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(size);
    // The added 1 makes seed 0 start from 1; from 0 the shifts below would give zeros for ever.
    // Seed 0 goes 1, 0x2001, 0x2001, 0x42021, so its first byte is 0x21.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x);
    }
    return v;
}

inline HRESULT WriteAll(IStream* s, const std::vector<std::uint8_t>& data)
{
    std::size_t at = 0;
    while (at < data.size()) {
        // The minimum is taken in size_t before narrowing to ULONG, so each request is at most 1
        // MiB: 2.5 MiB goes out as 1, 1 and 0.5.
        const ULONG n = ULONG(std::min<std::size_t>(data.size() - at, 1u << 20));
        ULONG put = 0;
        if (HRESULT hr = s->Write(data.data() + at, n, &put); FAILED(hr))
            return hr;
        // Moves on by what was accepted, not by what was asked, so a short write resumes at the
        // right byte.
        at += put;
    }
    return S_OK;
}

inline std::vector<std::uint8_t> ReadAll(IStream* s)
{
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    std::vector<std::uint8_t> data(st.cbSize);
    // The caller may have left the position anywhere, for example at the end after writing.
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    std::size_t at = 0;
    while (at < data.size()) {
        ULONG got = 0;
        const ULONG n = ULONG(std::min<std::size_t>(data.size() - at, 1u << 20));
        EXPECT_EQ(s->Read(data.data() + at, n, &got), S_OK);
        // Without this, a stream that ends before its stated size would loop for ever; the check
        // after the loop then reports the shortfall.
        if (got == 0)
            break;
        at += got;
    }
    EXPECT_EQ(at, data.size());
    return data;
}

// A tree: paths with "/" between storages; a stream's value is its bytes.
using Tree = std::map<std::string, std::vector<std::uint8_t>>;

inline constexpr DWORD kChildMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

inline ComPtr<IStorage> OpenOrCreateStorage(IStorage* parent, const std::string& name)
{
    ComPtr<IStorage> s;
    // Opening comes first so that "Big/B" joins the storage made for "Big/A"; creating with
    // STGM_CREATE would replace it and lose "A".
    if (parent->OpenStorage(name, nullptr, kChildMode, nullptr, 0, s.put()) == S_OK)
        return s;
    EXPECT_EQ(parent->CreateStorage(name, kChildMode | STGM_CREATE, 0, 0, s.put()), S_OK) << name;
    return s;
}

inline void WriteTree(IStorage* root, const Tree& tree)
{
    for (const auto& [path, data] : tree) {
        ComPtr<IStorage> at(root);
        std::size_t from = 0;
        // For "Big/A" the slash is at 3: storage "Big" is entered, from becomes 4, and the rest,
        // "A", names the stream.
        for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos;
             from = slash + 1)
            at = OpenOrCreateStorage(at.get(), path.substr(from, slash - from));
        ComPtr<IStream> s;
        // STGM_CREATE replaces a stream of the same name, so shorter contents leave no old tail.
        ASSERT_EQ(at->CreateStream(path.substr(from), kChildMode | STGM_CREATE, 0, 0, s.put()),
                  S_OK)
            << path;
        ASSERT_EQ(WriteAll(s.get(), data), S_OK) << path;
    }
}

// Every stream below `root`, by path.
inline Tree ReadTree(IStorage* root, const std::string& prefix = {})
{
    Tree tree;
    ComPtr<IEnumSTATSTG> e;
    EXPECT_EQ(root->EnumElements(0, nullptr, 0, e.put()), S_OK);
    if (!e)
        return tree;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
        if (st.type == STGTY_STREAM) {
            ComPtr<IStream> s;
            EXPECT_EQ(
                root->OpenStream(st.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()),
                S_OK)
                << st.name;
            if (s)
                tree[prefix + st.name] = ReadAll(s.get());
        } else {
            ComPtr<IStorage> sub;
            EXPECT_EQ(root->OpenStorage(st.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                        0, sub.put()),
                      S_OK);
            // The prefix grows with each level, so "A" inside "Big" gets the key "Big/A". A
            // storage without streams adds no entry.
            if (sub)
                for (auto& [k, v] : ReadTree(sub.get(), prefix + st.name + "/"))
                    tree[k] = std::move(v);
        }
    }
    return tree;
}

inline ComPtr<IStorage> Create(const std::string& path, DWORD mode = STGM_TRANSACTED | STGM_CREATE |
                                                                     STGM_SHARE_EXCLUSIVE |
                                                                     STGM_READWRITE)
{
    ComPtr<IStorage> s;
    EXPECT_EQ(StgCreateDocfile(path, mode, 0, s.put()), S_OK) << path;
    return s;
}

inline ComPtr<IStorage> Open(const std::string& path,
                             DWORD mode = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE)
{
    ComPtr<IStorage> s;
    EXPECT_EQ(StgOpenStorage(path, nullptr, mode, nullptr, 0, s.put()), S_OK) << path;
    return s;
}

// A file's bytes as they are on disk, read past any storage object.
inline std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte, whitespace included. A file that can't be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
inline std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace stgtest
