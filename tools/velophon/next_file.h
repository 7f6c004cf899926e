// SPDX-License-Identifier: MIT
// Whether the next file of a play list can follow the playing stream in the
// same input and output (same MPEG version, sampling rate and channels; a
// plain audio file), and how long it plays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stream_session.h"

namespace velophon::player {

// The file's output length in milliseconds (trimmed when gapless and its
// encoder tag gives the length) when it can follow a stream of `playing`;
// nothing when it cannot, or cannot be read.
std::optional<int64_t> followingFileMs(const std::string& path, const StreamParameters& playing,
                                       bool gapless);

}  // namespace velophon::player
