// SPDX-License-Identifier: MIT
// The decoder instance a handle decodes on. Until every stage works on the
// instance it is given, the stages keep using the exports' single instance:
// a handle then borrows it, one handle at a time, and the exports must not
// be used while it is open.
#pragma once

#include "decode/decoder_instance.h"

struct velophon_decoder;

namespace velophon {

// True once the stages decode on the instance they are given.
constexpr bool stagesAreReentrant = false;

// Takes the exports' instance for the handle when the stages need it
// (false: another handle holds it) and binds the handle's byte source to it.
bool claimInstance(velophon_decoder& decoder, ByteSource source);
// Gives it back with the exports' byte source bound again.
void releaseInstance(velophon_decoder& decoder);
DecoderInstance& instanceOf(velophon_decoder& decoder);

}  // namespace velophon
