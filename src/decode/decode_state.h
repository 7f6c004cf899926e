// State of frame decoding: header and layout, Layer I/II arrays, Layer III.
#pragma once

namespace velophon {

struct DecodeState {
};

}  // namespace velophon
