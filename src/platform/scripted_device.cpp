// The scripted wave-output device (interim: records nothing yet).
#include "platform/scripted_device.h"

namespace velophon::platform {

// These definitions keep no state: the calls that would change something do nothing, and the
// queries answer with empty lists, zero or false whatever was passed before. waitForScriptedWrites
// returns false at once, without using its time-out.
void installScriptedDevices(const std::vector<ScriptedDeviceSpec>&) {}
void removeScriptedDevices() {}
void failScriptedCall(ScriptedCall, MMRESULT, unsigned, unsigned) {}
void advanceScriptedClock(DWORD) {}
void playAllScripted() {}
std::vector<ScriptedOpenRecord> scriptedOpens() { return {}; }
std::vector<ScriptedWriteRecord> scriptedWrites() { return {}; }
unsigned scriptedCallCount(ScriptedCall) { return 0; }
bool waitForScriptedWrites(size_t, DWORD) { return false; }
size_t scriptedQueuedBuffers() { return 0; }
DWORD scriptedPlayedSamples() { return 0; }
size_t scriptedOpenDevices() { return 0; }

}  // namespace velophon::platform
