// SPDX-License-Identifier: MIT
// ALSA's library, loaded when the alsa device is first wanted rather than
// with libvelophon: a process that decodes into a file or plays on the null
// or wav: device never maps it.
#pragma once

#include <alsa/asoundlib.h>

namespace velophon::platform {

#define VELOPHON_ALSA_CALLS(X)                \
    X(snd_lib_error_set_handler)              \
    X(snd_strerror)                           \
    X(snd_pcm_open)                           \
    X(snd_pcm_close)                          \
    X(snd_pcm_delay)                          \
    X(snd_pcm_drain)                          \
    X(snd_pcm_drop)                           \
    X(snd_pcm_pause)                          \
    X(snd_pcm_prepare)                        \
    X(snd_pcm_recover)                        \
    X(snd_pcm_start)                          \
    X(snd_pcm_state)                          \
    X(snd_pcm_writei)                         \
    X(snd_pcm_hw_params)                      \
    X(snd_pcm_hw_params_any)                  \
    X(snd_pcm_hw_params_can_pause)            \
    X(snd_pcm_hw_params_free)                 \
    X(snd_pcm_hw_params_get_buffer_size)      \
    X(snd_pcm_hw_params_get_period_size)      \
    X(snd_pcm_hw_params_malloc)               \
    X(snd_pcm_hw_params_set_access)           \
    X(snd_pcm_hw_params_set_buffer_time_near) \
    X(snd_pcm_hw_params_set_channels)         \
    X(snd_pcm_hw_params_set_format)           \
    X(snd_pcm_hw_params_set_period_time_near) \
    X(snd_pcm_hw_params_set_rate)             \
    X(snd_pcm_hw_params_test_format)          \
    X(snd_pcm_hw_params_test_rate)            \
    X(snd_pcm_sw_params)                      \
    X(snd_pcm_sw_params_current)              \
    X(snd_pcm_sw_params_free)                 \
    X(snd_pcm_sw_params_malloc)               \
    X(snd_pcm_sw_params_set_start_threshold)

struct AlsaLibrary {
#define VELOPHON_ALSA_POINTER(name) decltype(&::name) name = nullptr;
    VELOPHON_ALSA_CALLS(VELOPHON_ALSA_POINTER)
#undef VELOPHON_ALSA_POINTER
};

// The library's calls, loaded at the first call (once, for the process);
// nullptr when libasound cannot be loaded or lacks one of them.
const AlsaLibrary* alsaLibrary();

}  // namespace velophon::platform
