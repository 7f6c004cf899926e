// SPDX-License-Identifier: MIT
// A device's queue of written buffers and its callback.
#include "platform/wave_out_device.h"

namespace velophon::platform {

void markDone(WAVEHDR* header)
{
    header->lpNext = nullptr;
    // One store sets WHDR_DONE and clears WHDR_INQUEUE, so no reader sees a header both done and
    // queued.
    storeHeaderFlags(*header, (loadHeaderFlags(*header) | WHDR_DONE) & ~WHDR_INQUEUE);
}

void notify(WaveOutDevice& device, UINT message, uintptr_t param1)
{
    if (device.callback != nullptr) device.callback(&device, message, device.instance, param1, 0);
}

WAVEHDR* popHead(WaveOutDevice& device)
{
    // The queue must not be empty, as head is dereferenced unchecked. The link is read before
    // markDone clears it.
    WAVEHDR* header = device.head;
    device.head = header->lpNext;
    if (device.head == nullptr) device.tail = nullptr;
    device.headOffset = 0;
    --device.queued;
    markDone(header);
    return header;
}

}  // namespace velophon::platform
