// SPDX-License-Identifier: MIT
// What `play` is given, made into the list of streams it plays: files as
// they are, directories as their audio files in name order, and .m3u/.m3u8
// playlists as their entries (relative to the list's folder, comments
// skipped). An entry that cannot be played stays in the list: its failure
// is reported when its turn comes.
#pragma once

#include <string>
#include <vector>

namespace velophon::player {

// True for the names play takes from a directory: .mp1, .mp2, .mp3, .mpa, .mpg, .mpeg (any case).
bool isAudioFileName(const std::string& name);
bool isPlaylistName(const std::string& name);

std::vector<std::string> expandPlayList(const std::vector<std::string>& inputs);

}  // namespace velophon::player
