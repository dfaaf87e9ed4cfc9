#include "system/cpu.h"

#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {
bool features_in_use = false;
}  // namespace

// The plain kernels go in first so that every entry works whatever the
// processor turns out to offer.
void cpu_init(bool use_cpu_features)
{
    features_in_use = use_cpu_features;
    math_kernels_init();
}

bool cpu_features_in_use() { return features_in_use; }

}  // namespace zarel
