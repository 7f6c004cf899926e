// SPDX-License-Identifier: MIT
#include "system/descriptor_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "system/fed_stream.h"

namespace lombrix {

namespace {

bool cannotSeek(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode);
}

}  // namespace

bool DescriptorFeed::start(const char* path, FedStream& target)
{
    stop();
    struct stat info {};
    // stat first: a regular file is left to the file side without being opened here.
    if (!path || ::stat(path, &info) != 0 || !cannotSeek(info.st_mode)) return false;
    // Not blocking: a FIFO without a writer would wait in the open for ever.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    if (::fstat(fd, &info) != 0 || !cannotSeek(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event < 0) {
        ::close(fd);
        return false;
    }
    descriptor = fd;
    wake = event;
    stream = &target;
    openedPath = path;
    stopping.store(false);
    target.reset();
    thread = std::thread([this] { run(); });
    return true;
}

void DescriptorFeed::run()
{
    unsigned char buffer[64 * 1024];
    pollfd waits[2] = {{descriptor, POLLIN, 0}, {wake, POLLIN, 0}};
    while (!stopping.load()) {
        if (!stream->waitForRoom(queuedLimit)) break;
        // Wait for bytes (or the writer's end): a FIFO whose writer has not
        // come yet reads as ended, so it is only read once poll says so.
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[1].revents != 0) break;
        if (waits[0].revents == 0) continue;
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        if (!stream->feed(buffer, static_cast<size_t>(got))) break;
    }
    stream->end();
}

void DescriptorFeed::stop()
{
    if (!thread.joinable()) return;
    stopping.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    stream->end();  // a wait for room ends too
    thread.join();
    ::close(descriptor);
    ::close(wake);
    descriptor = -1;
    wake = -1;
    openedPath.clear();
}

}  // namespace lombrix
