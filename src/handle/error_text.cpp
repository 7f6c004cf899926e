// SPDX-License-Identifier: MIT
// The texts of the handle API's error values.
#include "velophon_decoder.h"

// Turns an error value of the handle API into a fixed English text by one switch, with no state
// and no allocation. The texts are string literals: they last as long as the program, and the
// caller must not free or change them. A value without a case gives "unknown error", so the result
// is never null; a new error value needs a case here to get its own text.
extern "C" const char* velophon_strerror(int error)
{
    switch (error) {
        case VELOPHON_OK:
            return "no error";
        case VELOPHON_ERR_OPEN:
            return "the file cannot be opened or read";
        case VELOPHON_ERR_NOT_MPEG:
            return "not an MPEG audio stream";
        case VELOPHON_ERR_NEED_MORE:
            return "more input is needed: feed more bytes or end the feed";
        case VELOPHON_ERR_BAD_ARGUMENT:
            return "bad argument";
        case VELOPHON_ERR_NO_MEMORY:
            return "out of memory";
        case VELOPHON_ERR_NOT_FEED:
            return "the decoder was not opened for feeding";
        case VELOPHON_ERR_FEED_ENDED:
            return "the feed has already ended";
        case VELOPHON_ERR_CANNOT_SEEK:
            return "the stream cannot seek";
        case VELOPHON_ERR_RATE_CHANGED:
            return "the stream changed its sampling rate: decoding stopped there";
        case VELOPHON_ERR_TOO_LATE:
            return "the setting applies only before the first read";
        case VELOPHON_ERR_FEED_GAP:
            return "too many bytes without an audio frame in the fed stream";
        default:
            return "unknown error";
    }
}
