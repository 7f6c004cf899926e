// SPDX-License-Identifier: MIT
// Old-style file writes and seeks on a POSIX descriptor.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/os_services.h"

namespace velophon::platform {

// Both calls fold POSIX results into 32-bit returns, with HFILE_ERROR for failure; _lwrite loops
// because write(2) may take only part of the buffer, and after an error it does not tell how many
// bytes already went out.
UINT _lwrite(HFILE file, const void* buffer, UINT bytes)
{
    const auto* data = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        ssize_t written = ::write(file, data + done, bytes - done);
        if (written < 0) {
            // A signal came before any byte was taken, so the same piece is tried again.
            if (errno == EINTR) continue;
            return static_cast<UINT>(HFILE_ERROR);
        }
        if (written == 0) return static_cast<UINT>(HFILE_ERROR);
        done += static_cast<size_t>(written);
    }
    return bytes;
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    int whence = origin == FILE_BEGIN     ? SEEK_SET
                 : origin == FILE_CURRENT ? SEEK_CUR
                 : origin == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) return HFILE_ERROR;
    off_t position = ::lseek(file, static_cast<off_t>(offset), whence);
    // LONG has 32 bits, so a position above INT32_MAX cannot be returned.
    if (position < 0 || position > INT32_MAX) return HFILE_ERROR;
    return static_cast<LONG>(position);
}

}  // namespace velophon::platform
