// SPDX-License-Identifier: MIT
// The fuzz targets' entry code, compiled into the replay suite so that every
// corpus and regression input runs through exactly what the fuzzers run.
#include "../../fuzz/decode_path_entry.cpp"
#include "../../fuzz/handle_api_entry.cpp"
#include "../../fuzz/system_layer_entry.cpp"
