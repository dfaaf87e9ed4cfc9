// Processor identification: the feature flags that choose the maths kernels
// and the block copy, the processor's name and vendor, and its clock.
// Everything here runs on the main thread before any other thread starts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

enum cpu_feature_t : uint32_t {
    CPU_CPUID = 0x001,
    CPU_FPU = 0x002,
    CPU_MMX = 0x004,
    CPU_CMOV = 0x008,
    CPU_3DNOW = 0x010,
    CPU_3DNOW_EXT = 0x020,
    CPU_SSE = 0x040,
    CPU_SSE2 = 0x080,
    CPU_CYRIX_MMX = 0x100,  // never set by the detection
    CPU_MMX_EXT = 0x200,
};

// "-nocpu" stands the detection down to these flags.
constexpr uint32_t cpu_flags_without_features = CPU_FPU;

struct cpuid_regs_t {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// What the detection asks of the processor; the real one executes CPUID and
// trial instructions, tests hand in a made-up processor.
struct cpu_probe_t {
    virtual ~cpu_probe_t() = default;
    virtual bool has_cpuid() = 0;
    virtual cpuid_regs_t cpuid(uint32_t leaf) = 0;
    virtual bool supports(uint32_t feature) = 0;
};

struct cpu_identity_t {
    uint32_t flags = 0;
    char vendor[13] = {};
    char name[49] = "unknown";
};

// Steps of the detection that need no registry: flags, vendor and name.
cpu_identity_t cpu_identify(cpu_probe_t& probe);
// The table name for a vendor, family and model; "unknown" when not listed.
const char* cpu_name_from_table(const char* vendor, uint32_t family, uint32_t model);

struct cpu_routines_t {
    uint32_t (*detect)();
    const char* (*name)();
    const char* (*vendor)();
};
extern cpu_routines_t cpu_routines;

// Fills the routine table, sets the flags (detection, or 2 without the
// processor's features) and chooses the maths kernels and block copy for them.
void cpu_init(bool use_cpu_features);
bool cpu_features_in_use();
uint32_t cpu_flags();
// The real processor: flags, vendor and name; the clock from the registry.
uint32_t cpu_detect();
// Executes one instruction of MMX, SSE or SSE2; false when it faults or the
// feature is none of those three.
bool cpu_supports(uint32_t feature);
// MHz, -1 while unknown.
int32_t cpu_clock_mhz();
// Measures the clock against the timer and hands it to the timer; stays -1
// when the time-stamp counter gives nothing usable.
void cpu_measure_clock();
// MHz from samples in thousands of counter ticks per second: the average of
// the samples above 0.8 of the largest; -1 when there is none.
int32_t cpu_clock_from_samples(const uint64_t* samples, size_t count);
void cpu_report();
// " fpu cmov ..." for the flags, " none" when no name applies.
const char* cpu_feature_names(uint32_t flags, char* buffer, size_t size);

}  // namespace zarel
