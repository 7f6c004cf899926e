// SPDX-License-Identifier: MIT
// The system layer's parsing over a file written from the input: probe, open,
// read to the end, duration and size, two seeks and the reads after them; then
// the same bytes fed as an attached stream, which loses only its tags (or, for
// a system stream, its packet headers and other streams).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_entries.h"
#include "lombrix.h"

namespace velophon::fuzz {

namespace {

constexpr int32_t readSizes[8] = {2048, 1, 3, 417, 4096, 1152, 2047, 65536};

const std::string& inputPath()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velophon-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) std::abort();
        return std::string(name.data()) + "/input.mpg";
    }();
    return path;
}

bool writeInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Reads until the stream answers 0; more bytes than the file holds is a fault
// (the caller checks), so the loop stops a little past that.
std::vector<uint8_t> readToEnd(int32_t readSize, size_t fileSize)
{
    std::vector<uint8_t> delivered;
    std::vector<uint8_t> chunk(static_cast<size_t>(readSize));
    while (delivered.size() <= fileSize) {
        const int32_t got = ::sysReadStream(chunk.data(), readSize);
        if (got < 0 || got > readSize) {
            delivered.resize(fileSize + 1);  // reported as too many bytes
            break;
        }
        if (got == 0) break;
        delivered.insert(delivered.end(), chunk.begin(), chunk.begin() + got);
    }
    return delivered;
}

bool isSlice(const std::vector<uint8_t>& part, const uint8_t* whole, size_t size)
{
    if (part.empty()) return true;
    return std::search(whole, whole + size, part.begin(), part.end()) != whole + size;
}

const char* checkOpenedStream(const uint8_t* file, size_t fileSize, bool plainFile, uint8_t s0, uint8_t s1)
{
    const int32_t readSize = readSizes[s1 & 7];
    const intptr_t durationMs = ::sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0);
    const intptr_t audioBytes = ::sysPassThrough(LOMBRIX_REQUEST_AUDIO_BYTES, 0);
    if (durationMs < -1) return "the duration is below -1";
    if (audioBytes < -1 || audioBytes > static_cast<intptr_t>(fileSize))
        return "the audio size exceeds the file";

    const std::vector<uint8_t> all = readToEnd(readSize, fileSize);
    if (all.size() > fileSize) return "the stream delivered more bytes than the file holds";
    // A plain file loses only its tags, which lie before and after the audio.
    if (plainFile && !isSlice(all, file, fileSize)) return "a plain file's audio is not a slice of the file";
    if (audioBytes >= 0 && static_cast<size_t>(audioBytes) != all.size())
        return "the audio size differs from the bytes delivered";
    if (::sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0) != static_cast<intptr_t>(all.size()))
        return "the byte position after the last read differs from the bytes delivered";

    const int64_t seekTargets[2] = {
        durationMs > 0 ? durationMs * ((s0 >> 1) & 127) / 127 : ((s0 >> 1) & 127) * 100,
        (s1 >> 3) == 31 ? -5000 : static_cast<int64_t>(s1 >> 3) * 1000,
    };
    for (int64_t target : seekTargets) {
        const intptr_t reached = ::sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, static_cast<intptr_t>(target));
        if (reached < -1) return "a seek answered a time below -1";
        const intptr_t position = ::sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0);
        if (position < 0 || static_cast<size_t>(position) > all.size())
            return "a seek left the position outside the stream";
        const std::vector<uint8_t> rest = readToEnd(readSize, fileSize);
        // What a seek delivers is the tail of what a read from the start delivered.
        if (static_cast<size_t>(position) + rest.size() != all.size() ||
            !std::equal(rest.begin(), rest.end(), all.begin() + position))
            return "the bytes read after a seek are not the stream's tail from the position reached";
    }
    return nullptr;
}

const char* checkFedStream(const uint8_t* data, size_t size, uint8_t s1)
{
    const int32_t readSize = readSizes[s1 & 7];
    lombrixFeedReset();
    if (size > 0 && lombrixFeed(data, size) != 1) return "a feed was refused";
    lombrixFeedEnd();
    if (::sysQueuedAmount() != size) return "the queued amount differs from the bytes fed";
    const std::vector<uint8_t> delivered = readToEnd(readSize, size);
    const uint32_t left = ::sysQueuedAmount();
    lombrixFeedReset();
    if (delivered.size() > size) return "a fed stream delivered more bytes than were fed";
    if (left != 0) return "a fed stream that was read to its end still has bytes queued";
    // A plain stream loses only its tags, which lie before and after the audio;
    // a system stream gives the payloads of its audio packets.
    const bool systemStream = size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBA;
    if (!systemStream && !isSlice(delivered, data, size))
        return "a fed stream's audio is not a slice of what was fed";
    return nullptr;
}

}  // namespace

// The calls go to liblombrix itself (::sys...), never to the table the library
// binds, which a test may have pointed at a fake.
const char* fuzzSystemLayer(const uint8_t* data, size_t size)
{
    if (size < systemSettingsBytes) return nullptr;
    const uint8_t s0 = data[0], s1 = data[1];
    const uint8_t* file = data + systemSettingsBytes;
    const size_t fileSize = size - systemSettingsBytes;
    if (!writeInput(file, fileSize)) return nullptr;  // no room for the file: nothing to test

    const char* path = inputPath().c_str();
    const int32_t kind = ::sysProbeStream(path, 0);
    if (kind != LOMBRIX_PROBE_AUDIO && kind != LOMBRIX_PROBE_SYSTEM_STREAM && kind != LOMBRIX_PROBE_NOT_AUDIO)
        return "a readable file was probed as neither audio, a system stream nor other";
    const uint32_t pattern = static_cast<uint32_t>(::sysQueryStream(LOMBRIX_QUERY_SYNC_PATTERN, 0));
    if (pattern > 0xFFFF || (pattern != 0 && (pattern & 0xFFE0) != 0xFFE0))
        return "the sync pattern of a system stream is not a frame's first two bytes";

    bool systemStream = kind == LOMBRIX_PROBE_SYSTEM_STREAM;
    if (s0 & 1) systemStream = !systemStream;
    const char* fault = nullptr;
    const int32_t handle = ::sysOpenStream(path, systemStream ? LOMBRIX_SELECT_SYSTEM_AUDIO : 0);
    if (handle == 0 || handle < -1) {
        fault = "an open answered neither a handle nor -1";
    } else {
        if (handle == -1) {
            // A failed open reads nothing; its queries answer -1.
            if (!readToEnd(readSizes[s1 & 7], 0).empty()) fault = "a failed open delivered bytes";
        } else {
            fault = checkOpenedStream(file, fileSize, !systemStream, s0, s1);
        }
    }
    ::sysCloseStream();
    if (fault == nullptr) fault = checkFedStream(file, fileSize, s1);
    return fault;
}

}  // namespace velophon::fuzz
