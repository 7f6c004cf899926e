// SPDX-License-Identifier: MIT
/* decode_to_float: decodes an MPEG audio file into memory as 32-bit floats
 * with a velophon decoder handle, then writes them out raw.
 *
 *   decode_to_float INPUT OUTPUT.f32
 *
 * The samples are the precise synthesis's, full scale 1.0, channels
 * interleaved, exactly the encoded samples when the encoder's tag gives its
 * delay and padding. `sox -t f32 -r RATE -c CHANNELS OUTPUT.f32 out.wav`
 * (with the rate and channels printed) makes a WAVE file of them. */
#include <stdio.h>
#include <stdlib.h>

#include "velophon_decoder.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: decode_to_float INPUT OUTPUT.f32\n");
        return 2;
    }
    int error = 0;
    velophon_decoder* decoder = velophon_open_file(argv[1], &error);
    if (decoder == NULL) {
        fprintf(stderr, "decode_to_float: %s: %s\n", argv[1], velophon_strerror(error));
        return 1;
    }
    velophon_set_precise(decoder, 1);
    velophon_format format;
    velophon_get_format(decoder, &format);

    /* The length, where the stream tells it, sizes the buffer at once. */
    size_t capacity = format.length > 0 ? (size_t)format.length : 65536;
    size_t frames = 0;
    float* pcm = malloc(capacity * (size_t)format.channels * sizeof *pcm);
    long got = 0;
    while (pcm != NULL) {
        if (frames == capacity) {
            capacity *= 2;
            float* grown = realloc(pcm, capacity * (size_t)format.channels * sizeof *pcm);
            if (grown == NULL) break;
            pcm = grown;
        }
        got = velophon_read_f32(decoder, pcm + frames * (size_t)format.channels, capacity - frames);
        if (got <= 0) break;
        frames += (size_t)got;
    }
    velophon_close(decoder);
    if (pcm == NULL || got > 0) {
        fprintf(stderr, "decode_to_float: out of memory\n");
        free(pcm);
        return 1;
    }
    if (got < 0) {
        fprintf(stderr, "decode_to_float: %s: %s\n", argv[1], velophon_strerror((int)got));
        free(pcm);
        return 1;
    }

    FILE* out = fopen(argv[2], "wb");
    size_t written = out ? fwrite(pcm, sizeof *pcm * (size_t)format.channels, frames, out) : 0;
    free(pcm);
    if (out == NULL || written != frames || fclose(out) != 0) {
        fprintf(stderr, "decode_to_float: cannot write %s\n", argv[2]);
        return 1;
    }
    printf("%zu sample frames, %d Hz, %d channel%s\n", frames, format.sample_rate, format.channels,
           format.channels == 1 ? "" : "s");
    return 0;
}
