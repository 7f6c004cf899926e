// SPDX-License-Identifier: MIT
// A temporary file opened read-write for the capture and dump tests; the
// descriptor is the file handle the library writes with.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace velophon::test {

class TempFile {
public:
    TempFile()
    {
        char name[] = "/tmp/velophon-playback-XXXXXX";
        fd_ = mkstemp(name);
        path_ = name;
    }
    ~TempFile()
    {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int32_t fd() const { return fd_; }

    std::vector<uint8_t> contents() const
    {
        // Sized by fstat so that the file position stays where the library left it.
        struct stat status {};
        fstat(fd_, &status);
        std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
        if (!bytes.empty()) (void)pread(fd_, bytes.data(), bytes.size(), 0);
        return bytes;
    }

    // The little-endian value of `bytes` bytes at `offset`.
    uint32_t field(size_t offset, int bytes) const
    {
        std::vector<uint8_t> all = contents();
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t{all.at(offset + i)} << (8 * i);
        return value;
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace velophon::test
