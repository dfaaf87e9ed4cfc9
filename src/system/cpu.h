// Processor features and the choice of the maths kernels.
#pragma once

namespace zarel {

// Without use of the processor's features the plain versions are chosen.
void cpu_init(bool use_cpu_features);
bool cpu_features_in_use();

}  // namespace zarel
