// Placeholder entry points; the system layer proper replaces this file.
#include "lombrix.h"

extern "C" {
int32_t sysProbeStream(const char*, int32_t) { return LOMBRIX_PROBE_UNREADABLE; }
int32_t sysQueryStream(int32_t, int32_t) { return 0; }
int32_t sysOpenStream(const char*, uint32_t) { return -1; }
int32_t sysReadStream(void*, int32_t) { return 0; }
void sysCloseStream(void) {}
intptr_t sysPassThrough(intptr_t, intptr_t) { return 0; }
void sysNotify(int32_t) {}
uint32_t sysQueuedAmount(void) { return 0; }
int32_t sysShouldDefer(void) { return 0; }
int32_t sysScheduleFill(LombrixFillCallback, void*) { return 0; }
int32_t lombrixFeed(const void*, size_t) { return 0; }
void lombrixFeedEnd(void) {}
}
