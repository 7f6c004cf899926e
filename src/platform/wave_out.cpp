// The wave-output service (interim: no device until the backends land).
#include "platform/wave_out.h"

#include "platform/test_hooks.h"

namespace velophon::platform {

void reselectOutputBackend() {}
UINT waveOutGetNumDevs() { return 0; }
MMRESULT waveOutGetDevCapsA(uintptr_t, WAVEOUTCAPSA*, UINT) { return MMSYSERR_BADDEVICEID; }
MMRESULT waveOutOpen(HWAVEOUT*, UINT, const WAVEFORMATEX*, uintptr_t, uintptr_t, DWORD) { return MMSYSERR_NODRIVER; }
MMRESULT waveOutPrepareHeader(HWAVEOUT, WAVEHDR*, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutUnprepareHeader(HWAVEOUT, WAVEHDR*, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutWrite(HWAVEOUT, WAVEHDR*, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutReset(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutPause(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutRestart(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutClose(HWAVEOUT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutGetPosition(HWAVEOUT, MMTIME*, UINT) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutGetVolume(HWAVEOUT, DWORD*) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveOutSetVolume(HWAVEOUT, DWORD) { return MMSYSERR_INVALHANDLE; }

}  // namespace velophon::platform
