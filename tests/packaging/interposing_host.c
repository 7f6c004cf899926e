// SPDX-License-Identifier: MIT
/* A host that defines a function of the system layer's name for itself.
 * Linked with the example host, it must not change what the library decodes:
 * the library calls liblombrix's own sysReadStream, never this one. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int32_t sysReadStream(void* buffer, int32_t bytes)
{
    (void)buffer;
    (void)bytes;
    fputs("interposing_host: the host's sysReadStream was called by the library\n", stderr);
    abort();
}
