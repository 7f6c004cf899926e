// SPDX-License-Identifier: MIT
#include "handle/shared_instance.h"

#include <atomic>

#include "boundary/library_state.h"
#include "handle/decoder_handle.h"
#include "input/stream_source.h"

namespace velophon {

namespace {

// Lends the one global decoder state to a single handle at a time where the stages are not
// reentrant; otherwise each handle uses its own instance. A claim precedes the work done through
// instanceOf, and a release frees the state for the next handle.
std::atomic<velophon_decoder*> borrower{nullptr};

}  // namespace

bool claimInstance(velophon_decoder& decoder, ByteSource source)
{
    if (stagesAreReentrant) {
        bindByteSource(decoder.instance, source);
        return true;
    }
    velophon_decoder* none = nullptr;
    if (!borrower.compare_exchange_strong(none, &decoder)) return false;
    bindByteSource(state, source);
    return true;
}

void releaseInstance(velophon_decoder& decoder)
{
    if (stagesAreReentrant) return;
    velophon_decoder* owner = &decoder;
    // Succeeds only for the current borrower, so another handle's release cannot rebind a state in
    // use.
    if (!borrower.compare_exchange_strong(owner, nullptr)) return;
    bindByteSource(state, ByteSource{&state.input.source, readThroughSystemLayer});
}

DecoderInstance& instanceOf(velophon_decoder& decoder)
{
    if (stagesAreReentrant) return decoder.instance;
    return state;
}

}  // namespace velophon
