// SPDX-License-Identifier: MIT
// --list-devices: the output devices the player can be given with --output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "messages.h"

#ifdef VELOPHON_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#endif

namespace velophon::player {

namespace {

#ifdef VELOPHON_HAVE_ALSA
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library is loaded for the listing only: the player does not map it
// otherwise (the library loads it when the alsa device is wanted).
template <typename Function>
Function* alsaCall(void* library, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// The PCMs ALSA's configuration names for playback, with the first line of
// their description.
void listAlsaPcms()
{
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    auto setHandler = alsaCall<decltype(snd_lib_error_set_handler)>(library, "snd_lib_error_set_handler");
    auto nameHint = alsaCall<decltype(snd_device_name_hint)>(library, "snd_device_name_hint");
    auto getHint = alsaCall<decltype(snd_device_name_get_hint)>(library, "snd_device_name_get_hint");
    auto freeHint = alsaCall<decltype(snd_device_name_free_hint)>(library, "snd_device_name_free_hint");
    if (setHandler == nullptr || nameHint == nullptr || getHint == nullptr || freeHint == nullptr) return;
    setHandler(quietAlsa);
    void** hints = nullptr;
    if (nameHint(-1, "pcm", &hints) != 0 || hints == nullptr) return;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = getHint(*hint, "NAME");
        char* description = getHint(*hint, "DESC");
        char* direction = getHint(*hint, "IOID");
        const bool playback = direction == nullptr || std::string(direction) == "Output";
        if (name != nullptr && playback) {
            std::string text = description != nullptr ? description : "";
            text = text.substr(0, text.find('\n'));
            std::printf("alsa:%-30s %s\n", name, text.c_str());
        }
        std::free(name);
        std::free(description);
        std::free(direction);
    }
    freeHint(hints);
}
#endif

}  // namespace

int runListDevices()
{
    std::printf("%-35s %s\n", "alsa", "ALSA's default PCM");
#ifdef VELOPHON_HAVE_ALSA
    listAlsaPcms();
#else
    std::printf("(this player was built without ALSA)\n");
#endif
    std::printf("%-35s %s\n", "null", "plays nothing, at the real rate");
    std::printf("%-35s %s\n", "null:fast", "plays nothing, as fast as buffers come");
    std::printf("%-35s %s\n", "wav:PATH", "writes what is played into the WAVE file PATH");
    return std::fflush(stdout) == 0 ? exitSuccess : exitFailure;
}

}  // namespace velophon::player
