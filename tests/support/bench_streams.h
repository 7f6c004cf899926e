// SPDX-License-Identifier: MIT
// The bench streams, whose whole outputs the tests pin by checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

// Why a test of the bench stream skips: it is absent from benchStreamDir();
// empty when it is there.
std::string benchStreamAbsence(const std::string& name);
// The stream's bytes, after checking that they are the stream whose outputs
// are pinned (its length and the FNV-1a of its bytes): another file of that
// name is a failure of the calling test, and gives no bytes.
std::vector<uint8_t> readPinnedBenchStream(const std::string& name);

}  // namespace velophon::test
