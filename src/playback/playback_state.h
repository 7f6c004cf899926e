// State of the playback engine.
#pragma once

namespace velophon {

struct PlaybackState {
};

}  // namespace velophon
