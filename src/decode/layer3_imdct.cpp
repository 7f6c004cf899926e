// SPDX-License-Identifier: MIT
#include "decode/layer3_imdct.h"

#include "decode/layer3_imdct_tables.h"

namespace velophon {

void imdct(const float in[18], float out[36], uint32_t blockType)
{
    const ImdctTables& tables = imdctTables();

    if (blockType != 2) {
        // Block types above 3 cannot be read from two bits; the mask keeps the
        // window index inside the table whatever the caller passes.
        const float* window = tables.window[blockType & 3];
        for (int i = 0; i < 36; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 18; ++m) {
                sum += static_cast<double>(in[m]) * static_cast<double>(tables.longCosine[i][m]);
            }
            out[i] = static_cast<float>(static_cast<double>(window[i]) * sum);
        }
        return;
    }

    for (int i = 0; i < 36; ++i) out[i] = 0.0f;
    const float* window = tables.window[2];
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 12; ++i) {
            double sum = 0.0;
            for (int m = 0; m < 6; ++m) {
                sum += static_cast<double>(in[j + 3 * m]) * static_cast<double>(tables.shortCosine[i][m]);
            }
            float& target = out[6 + 6 * j + i];
            target = static_cast<float>(static_cast<double>(target) + static_cast<double>(window[i]) * sum);
        }
    }
}

}  // namespace velophon
