// SPDX-License-Identifier: MIT
/* decode_to_wav: converts an MPEG audio file into a WAVE file with the
 * velophon library, without playing it.
 *
 *   decode_to_wav INPUT OUTPUT.wav
 *
 * The conversion sequence: open the stream, prepare it (which reads the
 * first frame and sets the output format), write the WAVE header, decode
 * buffer by buffer into the file until the library reports the end, then
 * patch the header's sizes. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "velophon.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: decode_to_wav INPUT OUTPUT.wav\n");
        return 2;
    }
    int32_t stream = OpenStream(argv[1]);
    if (stream <= 0) {
        fprintf(stderr, "decode_to_wav: cannot open %s as an MPEG audio stream\n", argv[1]);
        return 1;
    }
    /* Preparing needs no sound card for a conversion: its result only says
     * whether playback could start. */
    PreparePlayback(0);

    int out = open(argv[2], O_CREAT | O_TRUNC | O_RDWR, 0644);
    if (out < 0) {
        perror(argv[2]);
        StopStream();
        return 1;
    }
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, 8);
    Control(VELOPHON_CMD_WRITE_WAV_HEADER, out);
    long long bytes = 0;
    while (!Control(VELOPHON_CMD_END_REACHED, 0)) bytes += Control(VELOPHON_CMD_DECODE_TO_FILE, out);
    Control(VELOPHON_CMD_FINISH_WAV_FILE, out);
    close(out);
    StopStream();
    printf("%s: %lld bytes of PCM\n", argv[2], bytes);
    return 0;
}
