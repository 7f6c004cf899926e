// SPDX-License-Identifier: MIT
// The whole decode path as a host drives it without a device: attach a fed
// stream, choose the settings, prepare, then fill slot 0 with command 4 until
// the end is reached.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "boundary/library_state.h"
#include "fuzz_entries.h"
#include "playback/output_ring.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "velophon.h"

namespace velophon::fuzz {

namespace {

constexpr int32_t selectionCodes[8] = {0, 1, 2, 3, 4, -1, 2, 3};
constexpr int32_t rateModes[4] = {0, 1, -1, 2};
constexpr int32_t shortReadSizes[16] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 64, 100, 417, 1000, 1024, 2000, 2047};
// Gains a host may hand over, extreme ones included: the synthesis saturates.
const float gainChoices[12] = {0.0f, 0.25f, 0.5f,    1.0f,    1.0f,  2.0f,
                               4.0f, 16.0f, 1000.0f, 1.0e30f, -1.0f, INFINITY};

void chooseOutput()
{
    // The device only answers format queries: nothing is played.
    setenv("VELOPHON_OUTPUT", "null:fast", 0);
}

}  // namespace

const char* fuzzDecodePath(const uint8_t* data, size_t size)
{
    if (size < decodeSettingsBytes) return nullptr;
    const uint8_t s0 = data[0], s1 = data[1], s2 = data[2], s3 = data[3];
    chooseOutput();

    restoreLoadState();
    test::FakeSystemLayer& fake = test::fakeSystemLayer();
    fake = test::FakeSystemLayer{};
    fake.stream.assign(data + decodeSettingsBytes, data + size);
    fake.chunkLimit = (s0 & 0x20) ? shortReadSizes[s2 & 15] : 0;
    fake.bind();

    AttachStream(0);
    SelectChannels(selectionCodes[s0 & 7]);
    SetRateMode(rateModes[(s0 >> 3) & 3]);
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, s1 & 15);
    Control(VELOPHON_CMD_ECHO_DELAY, (s1 >> 4) % 10);
    if (s0 & 0x80) {
        float gains[32];
        for (int band = 0; band < 32; ++band) gains[band] = gainChoices[(s3 + band * (s3 | 1)) % 12];
        Control(VELOPHON_CMD_SET_EQUALISER, reinterpret_cast<intptr_t>(gains));
    }
    PreparePlayback(0);

    const char* fault = nullptr;
    const int changeAt = (s0 & 0x40) ? (s2 >> 4) : -1;
    // A complete fill holds at least one frame, and every frame at least one
    // byte of the stream: more fills than bytes mean the input stopped moving.
    const int64_t maxFills = 64 + static_cast<int64_t>(size);
    for (int64_t fill = 0; fill < maxFills; ++fill) {
        if (fill == changeAt) {
            SelectChannels(selectionCodes[(s0 + 3) & 7]);
            SetRateMode(rateModes[((s0 >> 3) + 1) & 3]);
        }
        Control(VELOPHON_CMD_FILL_FIRST_SLOT, 0);
        const int32_t placed = state.synthesis.cursor.valuesWritten;
        if (placed < 0 || placed > slotValues) {
            fault = "a fill placed more values than slot 0 holds";
            break;
        }
        if (Control(VELOPHON_CMD_END_REACHED, 0) != 0) break;
        if (fill + 1 == maxFills) fault = "the stream did not end within the fill limit";
    }
    StopStream();
    test::FakeSystemLayer::unbind();
    return fault;
}

}  // namespace velophon::fuzz
