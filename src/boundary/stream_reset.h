// SPDX-License-Identifier: MIT
// The resets that begin or restart a stream.
#pragma once

namespace velophon {

// The common stream reset of open, attach, reset and restart.
void resetStreamState();

}  // namespace velophon
