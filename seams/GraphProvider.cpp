#include "seams/GraphProvider.h"

#include <atomic>

namespace {

// Atomic because the provider is installed at start-up before, and removed at exit after, the
// threads that may ask for it.
std::atomic<IGraphProvider*> glbGraphProvider{nullptr};

}  // namespace

void SetGraphProvider(IGraphProvider* provider) { glbGraphProvider.store(provider); }

IGraphProvider* GetGraphProvider() { return glbGraphProvider.load(); }
