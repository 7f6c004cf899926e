/* Lombrix: the system layer beside Velophon. It opens files and MPEG-1
 * system streams, finds the audio elementary stream and delivers its bytes in
 * chunks; it also carries streams that a host feeds itself and runs scheduled
 * buffer fills on a worker thread of its own. */
#ifndef LOMBRIX_H
#define LOMBRIX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define LOMBRIX_API __attribute__((visibility("default")))
#else
#define LOMBRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of sysProbeStream. */
enum {
    LOMBRIX_PROBE_AUDIO = 0,          /* plain audio file with MPEG audio frames */
    LOMBRIX_PROBE_SYSTEM_STREAM = 2,  /* multiplexed MPEG system stream */
    LOMBRIX_PROBE_NOT_AUDIO = 3,      /* readable, but no MPEG audio found */
    LOMBRIX_PROBE_UNREADABLE = -1     /* cannot be opened */
};

/* Selector of sysOpenStream for the audio stream of a system stream. */
#define LOMBRIX_SELECT_SYSTEM_AUDIO 0x88888889u

/* A scheduled fill: called once with the header it was scheduled for. */
typedef int32_t (*LombrixFillCallback)(void* header);

LOMBRIX_API int32_t sysProbeStream(const char* path, int32_t reserved);
LOMBRIX_API int32_t sysQueryStream(int32_t what, int32_t reserved);
LOMBRIX_API int32_t sysOpenStream(const char* path, uint32_t selector);
LOMBRIX_API int32_t sysReadStream(void* buffer, int32_t bytes);
LOMBRIX_API void sysCloseStream(void);
LOMBRIX_API intptr_t sysPassThrough(intptr_t request, intptr_t argument);
LOMBRIX_API void sysNotify(int32_t code);
LOMBRIX_API uint32_t sysQueuedAmount(void);
LOMBRIX_API int32_t sysShouldDefer(void);
LOMBRIX_API int32_t sysScheduleFill(LombrixFillCallback callback, void* header);

/* Feeding an attached stream: bytes are delivered by sysReadStream in the
 * order fed; after lombrixFeedEnd the stream ends once the bytes are read. */
LOMBRIX_API int32_t lombrixFeed(const void* data, size_t bytes);
LOMBRIX_API void lombrixFeedEnd(void);

#ifdef __cplusplus
}
#endif

#endif /* LOMBRIX_H */
