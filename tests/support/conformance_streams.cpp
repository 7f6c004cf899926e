// SPDX-License-Identifier: MIT
#include "support/conformance_streams.h"

#include <cctype>

#include "support/test_files.h"

namespace velophon::test {

// Holds the list of conformance streams as a table built on the first call, and derives from a row
// its paths, its skip reason and its test name. The table is handed out by const reference and
// lives until the program ends, while the filtering overload returns copies the caller owns. Only
// conformanceStreamAbsence looks at the disk; the rest works from the row and the configured
// directory.
const std::vector<ConformanceStream>& conformanceStreams()
{
    // Values follow the member order of ConformanceStream, so two integer columns swapped by
    // mistake would still compile. The last column counts the values of all channels together:
    // l1-fl1 has 65536 on 2 channels, 32768 for each, which is the whole count of the mono l1-fl4.
    static const std::vector<ConformanceStream> streams = {
        {"reference", "l1-fl1", 1, 1, 32000, 2, 65536},
        {"reference", "l1-fl2", 1, 1, 44100, 2, 65536},
        {"reference", "l1-fl3", 1, 1, 48000, 2, 65536},
        {"reference", "l1-fl4", 1, 1, 32000, 1, 32768},
        {"reference", "l1-fl5", 1, 1, 48000, 2, 65536},
        {"reference", "l1-fl6", 1, 1, 44100, 2, 65536},
        {"reference", "l1-fl7", 1, 1, 44100, 2, 65536},
        {"reference", "l1-fl8", 1, 1, 44100, 2, 65536},
        {"reference", "l2-fl10", 1, 2, 32000, 2, 131072},
        {"reference", "l2-fl11", 1, 2, 44100, 2, 131072},
        {"reference", "l2-fl12", 1, 2, 48000, 2, 131072},
        {"reference", "l2-fl13", 1, 2, 32000, 1, 65536},
        {"reference", "l2-fl14", 1, 2, 48000, 2, 65536},
        {"reference", "l2-fl15", 1, 2, 48000, 2, 65536},
        {"reference", "l2-fl16", 1, 2, 48000, 2, 163840},
        {"reference", "l3-compl", 1, 3, 48000, 1, 248832},
        {"reference", "l3-he_32khz", 1, 3, 32000, 1, 171648},
        {"reference", "l3-he_44khz", 1, 3, 44100, 1, 471168},
        {"reference", "l3-he_48khz", 1, 3, 48000, 1, 171648},
        {"reference", "l3-he_mode", 1, 3, 44100, 1, 262656},
        {"reference", "l3-hecommon", 1, 3, 44100, 2, 66816},
        {"reference", "l3-si", 1, 3, 44100, 1, 134784},
        {"reference", "l3-si_block", 1, 3, 44100, 1, 72576},
        {"reference", "l3-si_huff", 1, 3, 44100, 1, 85248},
        {"reference", "l3-sin1k0db", 1, 3, 44100, 2, 725760},
        {"extended", "M2L3_bitrate_16_all", 2, 3, 16000, 1, 274176},
        {"extended", "M2L3_bitrate_22_all", 2, 3, 22050, 1, 274176},
        {"extended", "M2L3_bitrate_24_all", 2, 3, 24000, 1, 274176},
        {"extended", "M2L3_compl24", 2, 3, 24000, 1, 122112},
        {"extended", "M2L3_noise", 2, 3, 22050, 2, 444672},
        {"extended", "l3-he_free", 1, 3, 44100, 2, 154368},
    };
    return streams;
}

// Both layer bounds are inclusive and table order is kept. ("reference", 1, 1) gives the eight l1
// rows; ("extended", 1, 2) gives an empty vector, as that set lists only layer 3.
std::vector<ConformanceStream> conformanceStreams(const std::string& directory, int32_t layerLow,
                                                  int32_t layerHigh)
{
    std::vector<ConformanceStream> chosen;
    for (const ConformanceStream& stream : conformanceStreams()) {
        if (stream.directory == directory && stream.layer >= layerLow && stream.layer <= layerHigh) {
            chosen.push_back(stream);
        }
    }
    return chosen;
}

std::string conformanceBase(const ConformanceStream& stream)
{
    return conformanceDir() + "/" + stream.directory + "/" + stream.name;
}

std::string conformanceStreamAbsence(const ConformanceStream& stream)
{
    const std::string base = conformanceBase(stream);
    // The .bit file is tested first, so when both are absent the message names that one.
    for (const char* suffix : {".bit", ".pcm"}) {
        if (!fileExists(base + suffix)) {
            return "conformance stream absent: " + base + suffix +
                   " (VELOPHON_CONFORMANCE_DIR names the set)";
        }
    }
    return {};
}

std::string conformanceTestName(const ConformanceStream& stream)
{
    std::string name = stream.name;
    for (char& c : name) {
        // The cast is needed because isalnum is undefined for a negative char. GoogleTest does not
        // accept '-' in a parameter name, so "l3-si_huff" becomes "l3_si_huff"; names that differ
        // only in punctuation would collide.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace velophon::test
