// SPDX-License-Identifier: MIT
/* A plain C host of the system layer's stream objects, built against the
 * installed tree: reads the audio of a file through a stream opened by path
 * and through one over the file's bytes in memory, and prints the byte count
 * and the duration; exits 1 when they differ or an open fails. */
#include <stdio.h>
#include <stdlib.h>

#include "lombrix_stream.h"

static long readAll(lombrix_stream* stream)
{
    unsigned char buffer[4096];
    long total = 0;
    long got;
    while ((got = lombrix_stream_read(stream, buffer, sizeof buffer)) > 0) total += got;
    return got < 0 ? got : total;
}

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    static unsigned char bytes[1 << 22];
    const size_t size = fread(bytes, 1, sizeof bytes, in);
    fclose(in);

    int error = 0;
    lombrix_stream* fromPath = lombrix_stream_open_file(argv[1], &error);
    if (!fromPath) return fprintf(stderr, "open: error %d\n", error), 1;
    lombrix_stream* fromMemory = lombrix_stream_open_memory(bytes, size, &error);
    if (!fromMemory) return fprintf(stderr, "open in memory: error %d\n", error), 1;
    lombrix_stream_info info;
    if (lombrix_stream_get_info(fromPath, &info) != 0) return 1;
    const long read = readAll(fromPath);
    const long readInMemory = readAll(fromMemory);
    lombrix_stream_close(fromPath);
    lombrix_stream_close(fromMemory);
    if (read <= 0 || read != readInMemory)
        return fprintf(stderr, "read %ld and %ld\n", read, readInMemory), 1;
    printf("%ld bytes, %lld ms\n", read, (long long)info.duration_ms);
    return 0;
}
