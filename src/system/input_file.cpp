// SPDX-License-Identifier: MIT
#include "system/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lombrix {

InputFile::~InputFile()
{
    close();
}

bool InputFile::open(const char* path)
{
    close();
    if (!path) return false;
    // Not blocking: a FIFO without a writer would wait in the open for ever
    // (and is refused below all the same).
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    descriptor = fd;
    byteSize = static_cast<uint64_t>(info.st_size);
    return true;
}

void InputFile::openMemory(const void* data, size_t bytes)
{
    close();
    // An empty view still counts as open: it reads as an empty file.
    static const unsigned char none = 0;
    memory = data ? static_cast<const unsigned char*>(data) : &none;
    byteSize = data ? bytes : 0;
}

void InputFile::close()
{
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    memory = nullptr;
    byteSize = 0;
}

size_t InputFile::readAt(uint64_t offset, void* buffer, size_t bytes) const
{
    if (!isOpen() || offset >= byteSize || bytes == 0) return 0;
    if (bytes > byteSize - offset) bytes = static_cast<size_t>(byteSize - offset);
    if (memory) {
        std::memcpy(buffer, memory + offset, bytes);
        return bytes;
    }
    size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        ssize_t got = ::pread(descriptor, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace lombrix
