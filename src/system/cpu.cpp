#include "system/cpu.h"

namespace zarel {

namespace {
bool features_in_use = false;
}  // namespace

void cpu_init(bool use_cpu_features) { features_in_use = use_cpu_features; }
bool cpu_features_in_use() { return features_in_use; }

}  // namespace zarel
