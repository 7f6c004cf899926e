// SPDX-License-Identifier: MIT
// The ordinal table, for hosts that bind the exports by number.
#include "velophon.h"

namespace {

// Each export has its own signature, so the parameter type is deduced per function; the host must
// cast back to the right one before calling.
const void* asAddress(auto function)
{
    return reinterpret_cast<const void*>(function);
}

}  // namespace

extern "C" const void* VelophonExportByOrdinal(int ordinal)
{
    // Position decides the ordinal: SelectChannels answers to VELOPHON_ORDINAL_FIRST, and an entry
    // inserted in the middle would renumber those after it.
    static const void* const exports[] = {
        asAddress(SelectChannels),   asAddress(PreparePlayback), asAddress(StopOutput),
        asAddress(StartPlayback),    asAddress(StreamRequest),   asAddress(GetPlayPosition),
        asAddress(OpenStream),       asAddress(StopStream),      asAddress(AttachStream),
        asAddress(ResetStream),      asAddress(RestartPlayback), asAddress(HaltOutput),
        asAddress(FindOutputDevice), asAddress(PausePlayback),   asAddress(GetVolume),
        asAddress(SetVolume),        asAddress(StartFillWindow), asAddress(ScheduleFill),
        asAddress(SetRateMode),      asAddress(SetDeferFill),    asAddress(GetBitRate),
        asAddress(Control),
    };
    // Checks the length alone; two swapped entries would still compile.
    static_assert(sizeof(exports) / sizeof(exports[0]) == VELOPHON_ORDINAL_LAST - VELOPHON_ORDINAL_FIRST + 1);
    if (ordinal < VELOPHON_ORDINAL_FIRST || ordinal > VELOPHON_ORDINAL_LAST) return nullptr;
    return exports[ordinal - VELOPHON_ORDINAL_FIRST];
}
