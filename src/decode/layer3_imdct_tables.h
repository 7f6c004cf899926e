// SPDX-License-Identifier: MIT
// Cosine and window tables of the Layer III inverse MDCT, computed once in
// double precision and stored as floats.
#pragma once

namespace velophon {

struct ImdctTables {
    // [i][m] = cos(pi/72 * (2i + 19) * (2m + 1)). Row 17 - i is exactly the
    // negation of row i and row 53 - i exactly row i.
    float longCosine[36][18];
    // [i][m] = cos(pi/24 * (2i + 7) * (2m + 1)). Row 5 - i is exactly the
    // negation of row i and row 17 - i exactly row i.
    float shortCosine[12][6];
    // Windows by block type: 0 long, 1 start, 2 short (first 12 values), 3 stop.
    float window[4][36];
};

// The tables, built on the first call.
const ImdctTables& imdctTables();

}  // namespace velophon
