// SPDX-License-Identifier: MIT
// Cosine and window tables of the Layer III inverse MDCT, computed once in
// double precision and stored as floats.
#pragma once

namespace velophon {

struct ImdctTables {
    // [i][m] = cos(pi/72 * (2i + 19) * (2m + 1)), read from a 144-entry table of
    // cos(k * pi/72) at index (2i + 19)(2m + 1) modulo 144.
    float longCosine[36][18];
    // [i][m] = cos(pi/24 * (2i + 7) * (2m + 1)).
    float shortCosine[12][6];
    // Windows by block type: 0 long, 1 start, 2 short (first 12 values), 3 stop.
    float window[4][36];
};

// The tables, built on the first call.
const ImdctTables& imdctTables();

}  // namespace velophon
