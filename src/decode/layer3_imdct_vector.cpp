#include "decode/layer3_imdct_vector.h"

#include "decode/layer3_imdct_tables.h"

namespace velophon {

namespace {

// The cosine tables transposed, line-major, so that one input line meets a
// contiguous row of 36 (or 12) coefficients.
struct TransposedCosines {
    double longRows[18][36];
    double shortRows[6][12];
    double window[4][36];
};

TransposedCosines buildTransposed()
{
    const ImdctTables& t = imdctTables();
    TransposedCosines c{};
    for (int m = 0; m < 18; ++m) {
        for (int i = 0; i < 36; ++i) c.longRows[m][i] = t.longCosine[i][m];
    }
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < 12; ++i) c.shortRows[m][i] = t.shortCosine[i][m];
    }
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 36; ++i) c.window[b][i] = t.window[b][i];
    }
    return c;
}

const TransposedCosines& transposed()
{
    static const TransposedCosines c = buildTransposed();
    return c;
}

bool allZero(const float in[18])
{
    for (int m = 0; m < 18; ++m) {
        if (in[m] != 0.0f) return false;
    }
    return true;
}

}  // namespace

void imdctVector(const float in[18], float out[36], uint32_t blockType)
{
    if (allZero(in)) {
        for (int i = 0; i < 36; ++i) out[i] = 0.0f;
        return;
    }
    const TransposedCosines& c = transposed();

    if (blockType != 2) {
        double sum[36] = {};
        for (int m = 0; m < 18; ++m) {
            const double value = in[m];
            for (int i = 0; i < 36; ++i) sum[i] += value * c.longRows[m][i];
        }
        const double* window = c.window[blockType & 3];
        for (int i = 0; i < 36; ++i) out[i] = static_cast<float>(window[i] * sum[i]);
        return;
    }

    for (int i = 0; i < 36; ++i) out[i] = 0.0f;
    for (int j = 0; j < 3; ++j) {
        double sum[12] = {};
        for (int m = 0; m < 6; ++m) {
            const double value = in[j + 3 * m];
            for (int i = 0; i < 12; ++i) sum[i] += value * c.shortRows[m][i];
        }
        float* target = out + 6 + 6 * j;
        for (int i = 0; i < 12; ++i) target[i] = static_cast<float>(target[i] + c.window[2][i] * sum[i]);
    }
}

}  // namespace velophon
