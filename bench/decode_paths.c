// SPDX-License-Identifier: MIT
/* decode_paths: decodes a whole stream in 16-bit PCM through the exports
 * (decoding into a file, eight frames a block) or through a decoder handle
 * (reads of 4608 sample frames), writing every block to /dev/null, for
 * whole-process timings of one path against the other. Gapless is off in
 * both (the exports' default), so both give the same samples; the sum
 * printed shows it.
 *
 *   decode_paths exports|handle FILE */
#define _GNU_SOURCE /* F_SETPIPE_SZ */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "velophon.h"
#include "velophon_decoder.h"

static unsigned long long sum;

static void add(const int16_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) sum = sum * 31 + (uint16_t)values[i];
}

static int throughExports(const char* path, int sink)
{
    if (OpenStream(path) <= 0) return 1;
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, 8);
    PreparePlayback(0);
    /* The blocks go to a pipe of our own so that they can be summed. */
    int pipes[2];
    if (pipe(pipes) != 0) return 1;
    fcntl(pipes[0], F_SETPIPE_SZ, 1 << 20);
    static int16_t block[1 << 19];
    while (!Control(VELOPHON_CMD_END_REACHED, 0)) {
        Control(VELOPHON_CMD_DECODE_TO_FILE, pipes[1]);
        const ssize_t got = read(pipes[0], block, sizeof block);
        if (got <= 0) continue;
        add(block, (size_t)got / 2);
        if (write(sink, block, (size_t)got) != got) return 1;
    }
    StopStream();
    return 0;
}

static int throughHandle(const char* path, int sink)
{
    velophon_decoder* decoder = velophon_open_file(path, NULL);
    if (decoder == NULL) return 1;
    velophon_set_gapless(decoder, 0);
    velophon_format format;
    velophon_get_format(decoder, &format);
    static int16_t block[2 * 4608];
    long frames;
    while ((frames = velophon_read_s16(decoder, block, 4608)) > 0) {
        const size_t values = (size_t)frames * (size_t)format.channels;
        add(block, values);
        if (write(sink, block, values * 2) != (ssize_t)(values * 2)) return 1;
    }
    velophon_close(decoder);
    return frames < 0;
}

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "exports") != 0 && strcmp(argv[1], "handle") != 0)) {
        fprintf(stderr, "usage: decode_paths exports|handle FILE\n");
        return 2;
    }
    const int sink = open("/dev/null", O_WRONLY);
    const int failed =
        strcmp(argv[1], "exports") == 0 ? throughExports(argv[2], sink) : throughHandle(argv[2], sink);
    if (failed) {
        fprintf(stderr, "decode_paths: cannot decode %s\n", argv[2]);
        return 1;
    }
    printf("%016llx\n", sum);
    return 0;
}
