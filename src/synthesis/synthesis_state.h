// State of the synthesis and frame pipeline.
#pragma once

namespace velophon {

struct SynthesisState {
};

}  // namespace velophon
