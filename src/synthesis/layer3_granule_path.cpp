#include "synthesis/layer3_granule_path.h"

namespace velophon {

// Until the Layer III stages exist, a Layer III frame is handled without output.
int32_t decodeLayer3Frame(bool) { return 1; }

}  // namespace velophon
