// SPDX-License-Identifier: MIT
// Following a playback the way a host does, for tests.
#pragma once

namespace velophon::test {

// The stream has ended, no fill is under way and the device holds no buffer.
// (Command 24 alone can answer "drained" while the last buffer is still being
// written, when the device's position merely stood still between two calls.)
bool playedOut();

}  // namespace velophon::test
