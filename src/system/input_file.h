// SPDX-License-Identifier: MIT
// A file opened for reading by offset: the system layer never keeps a file
// position of its own, so probing, demultiplexing and reading can share one
// descriptor without disturbing each other. Bytes a host holds in memory are
// read the same way, in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lombrix {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path for reading; false when it cannot be opened or is not a regular file.
    bool open(const char* path);
    // Reads `bytes` bytes at data, which the caller keeps until close.
    void openMemory(const void* data, size_t bytes);
    void close();
    bool isOpen() const { return descriptor >= 0 || memory != nullptr; }
    uint64_t size() const { return byteSize; }

    // Reads up to bytes at offset, never past the end; returns the bytes read.
    size_t readAt(uint64_t offset, void* buffer, size_t bytes) const;

private:
    int descriptor = -1;
    const unsigned char* memory = nullptr;
    uint64_t byteSize = 0;
};

}  // namespace lombrix
