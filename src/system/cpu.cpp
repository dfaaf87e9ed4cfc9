/*
 * Identifies the processor, selects the maths and memory copy routines for its features, and finds
 * its clock rate. cpu_init comes first: it stores the flags in the shared cpu state, which the
 * accessors and cpu_report read, and passes them to the selectors. Identification goes through a
 * probe, so cpu_identify itself depends only on the answers it is given. The clock comes from the
 * registry where it holds a usable value; otherwise cpu_report measures it.
 */
#include "system/cpu.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/registry.h"
#include "system/log.h"
#include "system/timer.h"
#include "zlcore/math/math_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define ZL_CPU_X86 1
#endif

namespace zarel {

namespace {

struct cpu_state_t {
    bool features_in_use = false;
    uint32_t flags = 0;
    cpu_identity_t identity;
    // In MHz; -1 while unknown, which makes cpu_report measure it.
    int32_t clock_mhz = -1;
};

// Initialised at compile time, so it can be read before any static constructor has run.
constinit cpu_state_t cpu;

struct cpu_name_entry_t {
    const char* vendor;
    uint32_t family;
    int32_t model;  // -1: any model
    const char* name;
};

// The first matching row wins, so a row for any model would hide later rows of the same vendor and
// family.
constexpr cpu_name_entry_t cpu_names[] = {
    {"GenuineIntel", 3, -1, "386"},
    {"GenuineIntel", 4, -1, "486"},
    {"GenuineIntel", 5, -1, "Pentium"},
    {"GenuineIntel", 6, 1, "Pentium Pro"},
    {"GenuineIntel", 6, 3, "Pentium II (Klamath)"},
    {"GenuineIntel", 6, 5, "Pentium II (Deschutes)"},
    {"GenuineIntel", 6, 6, "Celeron A (Mendocino)"},
    {"GenuineIntel", 6, 7, "Pentium III (Katmai)"},
    {"GenuineIntel", 6, 8, "Pentium III (Coppermine)"},
    {"GenuineIntel", 6, 10, "Pentium III Xeon (Cascades)"},
    {"GenuineIntel", 15, -1, "Pentium IV (Willamette)"},
    {"AuthenticAMD", 3, -1, "386"},
    {"AuthenticAMD", 4, -1, "486"},
    {"AuthenticAMD", 5, 6, "K6"},
    {"AuthenticAMD", 5, 7, "K6"},
    {"AuthenticAMD", 5, 8, "K6-2"},
    {"AuthenticAMD", 5, 9, "K6-3"},
    {"AuthenticAMD", 5, 13, "K6-2+/K6-3+"},
    {"AuthenticAMD", 6, -1, "Athlon/Duron"},
    {"CyrixInstead", 5, 2, "Cx6x86"},
    {"CyrixInstead", 5, 4, "CxGXm"},
    {"CyrixInstead", 6, 0, "Cx6x86MX, MII"},
    {"CyrixInstead", 6, 5, "VIA Cyrix III (Joshua)"},
    {"CentaurHauls", 5, 4, "IDT C6 (WinChip)"},
    {"CentaurHauls", 5, 8, "IDT C6-2 (WinChip2)"},
    {"CentaurHauls", 5, 9, "IDT C6-3 (WinChip3)"},
    {"CentaurHauls", 6, 6, "VIA Cyrix III (Samuel)"},
    {"GenuineTMx86", 5, -1, "Transmeta Crusoe x86"},
};

void copy_text(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

// Copies the four bytes in memory order, which on x86 is the order in which CPUID packs its text.
void put_register(char* out, uint32_t value) { std::memcpy(out, &value, 4); }

#if ZL_CPU_X86
// Shared by all trials, and the SIGILL handler is shared by the whole process, so two trials must
// not run at the same time.
sigjmp_buf trial_jump;

// Returning normally would execute the faulting instruction again, so the handler jumps out.
void on_trial_fault(int) { siglongjmp(trial_jump, 1); }

// The trial instruction runs with SIGILL caught: a processor or kernel that
// does not enable the set raises it, and the handler jumps back here.
bool run_trial(void (*trial)())
{
    struct sigaction handler {}, saved {};
    handler.sa_handler = on_trial_fault;
    sigemptyset(&handler.sa_mask);
    // Without the handler a failing trial would end the process, so the set is reported as absent.
    if (sigaction(SIGILL, &handler, &saved) != 0)
        return false;
    bool executed = false;
    // The 1 saves the signal mask. SIGILL is blocked inside its handler, and the jump has to
    // unblock it or the next failing trial would kill the process.
    if (sigsetjmp(trial_jump, 1) == 0) {
        trial();
        executed = true;
    }
    sigaction(SIGILL, &saved, nullptr);
    return executed;
}

// MMX shares its registers with the x87 unit; emms frees them for later floating-point code.
void trial_mmx() { __asm__ volatile("pxor %%mm0, %%mm0\n\temms" ::: "mm0"); }
void trial_sse() { __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0"); }
void trial_sse2() { __asm__ volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0"); }

struct real_probe_t : cpu_probe_t {
    // x86-64 always has CPUID; on 32-bit builds <cpuid.h> toggles the ID bit
    // and answers 0 when it cannot.
#if defined(__x86_64__)
    bool has_cpuid() override { return true; }
#else
    bool has_cpuid() override { return __get_cpuid_max(0, nullptr) != 0; }
#endif
    cpuid_regs_t cpuid(uint32_t leaf) override
    {
        cpuid_regs_t r;
        __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }
    bool supports(uint32_t feature) override { return cpu_supports(feature); }
};
#else
struct real_probe_t : cpu_probe_t {
    bool has_cpuid() override { return false; }
    cpuid_regs_t cpuid(uint32_t) override { return {}; }
    bool supports(uint32_t) override { return false; }
};
#endif

// A 32-bit value of the registry that is not -1.
void read_clock_from_registry()
{
    uint32_t mhz = 0;
    // Zero and values above 0x7FFFFFFF are refused as well, and the clock then keeps its previous
    // value.
    if (read_registry_dword(mhz) && mhz != 0xFFFFFFFFu && int32_t(mhz) > 0)
        cpu.clock_mhz = int32_t(mhz);
}

const char* name_getter() { return cpu.identity.name; }
const char* vendor_getter() { return cpu.identity.vendor; }

struct clock_stamp_t {
    uint64_t us;
    uint64_t ticks;
};

// The constant 0 on other processors makes every clock sample 0, which cpu_clock_from_samples
// answers with -1.
uint64_t read_ticks()
{
#if ZL_CPU_X86
    return __rdtsc();
#else
    return 0;
#endif
}

clock_stamp_t take_stamp() { return {get_time_us(), read_ticks()}; }

}  // namespace

constinit cpu_routines_t cpu_routines = {cpu_detect, name_getter, vendor_getter};

const char* cpu_name_from_table(const char* vendor, uint32_t family, uint32_t model)
{
    for (const cpu_name_entry_t& e : cpu_names)
        if (std::strcmp(e.vendor, vendor) == 0 && e.family == family && (e.model < 0 || uint32_t(e.model) == model))
            return e.name;
    return "unknown";
}

cpu_identity_t cpu_identify(cpu_probe_t& probe)
{
    cpu_identity_t id;
    if (!probe.has_cpuid()) {
        log_warning("[cpu] Unable to identify CPU.");
        return id;
    }
    cpuid_regs_t leaf0 = probe.cpuid(0);
    // The vendor text lies in the order ebx, edx, ecx: "Genu", "ineI", "ntel".
    put_register(id.vendor, leaf0.ebx);
    put_register(id.vendor + 4, leaf0.edx);
    put_register(id.vendor + 8, leaf0.ecx);
    id.vendor[12] = '\0';
    id.flags = CPU_CPUID;
    // Leaf 0 returns the highest standard leaf in eax; at 0 there is no leaf 1 to ask for
    // features.
    if (leaf0.eax == 0) {
        log_warning("[cpu] CPU features not detected.");
        return id;
    }

    cpuid_regs_t leaf1 = probe.cpuid(1);
    const uint32_t edx = leaf1.edx;
    if (edx & (1u << 0))
        id.flags = CPU_CPUID | CPU_FPU;
    // The CPUID bit tells what the processor has, while the trial shows that the instructions
    // really run here. MMX, SSE and SSE2 need both; FPU and CMOV rest on the bit alone.
    if ((edx & (1u << 23)) && probe.supports(CPU_MMX))
        id.flags |= CPU_MMX;
    if (edx & (1u << 15))
        id.flags |= CPU_CMOV;
    if ((edx & (1u << 25)) && probe.supports(CPU_SSE))
        id.flags |= CPU_SSE;
    if ((edx & (1u << 26)) && probe.supports(CPU_SSE2))
        id.flags |= CPU_SSE2;

    // For eax 0x683 the family is 6 and the model 8, which for GenuineIntel gives "Pentium III
    // (Coppermine)".
    const uint32_t family = (leaf1.eax >> 8) & 0xF;
    const uint32_t model = (leaf1.eax >> 4) & 0xF;
    copy_text(id.name, sizeof id.name, cpu_name_from_table(id.vendor, family, model));

    const uint32_t highest_extended = probe.cpuid(0x80000000u).eax;
    if (highest_extended >= 0x80000001u && (id.flags & CPU_MMX)) {
        const uint32_t ext = probe.cpuid(0x80000001u).edx;
        if (ext & (1u << 31))
            id.flags |= CPU_3DNOW;
        if (ext & (1u << 30))
            id.flags |= CPU_3DNOW_EXT;
        if (ext & (1u << 22))
            id.flags |= CPU_MMX_EXT;
    }
    // The processor's own brand text replaces the table's name. Three leaves of 16 bytes fill 48
    // characters, and the terminator follows at index 48.
    if (highest_extended >= 0x80000002u) {
        for (uint32_t i = 0; i < 3; ++i) {
            cpuid_regs_t r = probe.cpuid(0x80000002u + i);
            put_register(id.name + 16 * i, r.eax);
            put_register(id.name + 16 * i + 4, r.ebx);
            put_register(id.name + 16 * i + 8, r.ecx);
            put_register(id.name + 16 * i + 12, r.edx);
        }
        id.name[48] = '\0';
    }
    return id;
}

bool cpu_supports(uint32_t feature)
{
#if ZL_CPU_X86
    switch (feature) {
    case CPU_MMX:
        return run_trial(trial_mmx);
    case CPU_SSE:
        return run_trial(trial_sse);
    case CPU_SSE2:
        return run_trial(trial_sse2);
    default:
        return false;
    }
#else
    (void)feature;
    return false;
#endif
}

// Besides filling the shared identity, this changes the floating-point control register, which
// belongs to the calling thread.
uint32_t cpu_detect()
{
    real_probe_t probe;
    cpu.identity = cpu_identify(probe);
#if ZL_CPU_X86
    // Denormals are flushed to zero: they are never wanted in the engine's
    // maths and cost hundreds of cycles each.
    if (cpu.identity.flags & CPU_SSE)
        _mm_setcsr(_mm_getcsr() | 0x8000u);
#endif
    read_clock_from_registry();
    return cpu.identity.flags;
}

void cpu_init(bool use_cpu_features)
{
    cpu_routines = {cpu_detect, name_getter, vendor_getter};
    cpu.features_in_use = use_cpu_features;
    // With the features switched off nothing is detected, so the identity and the registry clock
    // are not read either.
    cpu.flags = use_cpu_features ? cpu_routines.detect() : cpu_flags_without_features;
    math_kernels_init();
    math_kernels_select(cpu.flags);
    memcpy_select(cpu.flags);
    if (cpu.clock_mhz > 0)
        timer_set_processor_clock(cpu.clock_mhz);
}

bool cpu_features_in_use() { return cpu.features_in_use; }
uint32_t cpu_flags() { return cpu.flags; }
int32_t cpu_clock_mhz() { return cpu.clock_mhz; }

// Averages the samples above 80 % of the largest, so that intervals that came out low do not pull
// the result down. For 3000000, 3000000 and 1500000 the threshold is 2400000, the average 3000000
// and the answer 3000 MHz.
int32_t cpu_clock_from_samples(const uint64_t* samples, size_t count)
{
    uint64_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = samples[i] > largest ? samples[i] : largest;
    const uint64_t threshold = uint64_t(0.8 * double(largest));
    uint64_t sum = 0;
    uint64_t above = 0;
    for (size_t i = 0; i < count; ++i)
        if (samples[i] > threshold) {
            sum += samples[i];
            ++above;
        }
    // A counter that never advances leaves no sample above the threshold:
    // the clock stays unknown rather than dividing by zero.
    if (above == 0)
        return -1;
    const uint64_t mhz = sum / above / 1000;
    return mhz > 0 && mhz <= 0x7FFFFFFFu ? int32_t(mhz) : -1;
}

// Keeps the calling thread busy for about 140 ms: seven samples of at least 20 ms each.
void cpu_measure_clock()
{
    timer_init();
    // Starting on a fresh microsecond keeps the first sample from carrying
    // part of one already under way.
    const clock_stamp_t first = take_stamp();
    clock_stamp_t start = first;
    while (start.us == first.us)
        start = take_stamp();

    constexpr int sample_count = 7;
    constexpr uint64_t sample_us = 20000;
    uint64_t samples[sample_count];
    for (uint64_t& sample : samples) {
        clock_stamp_t end = take_stamp();
        while (end.us - start.us < sample_us)
            end = take_stamp();
        // Thousands of ticks per second: 60000000 ticks in 20000 us give 3000000, a 3 GHz clock.
        // The wait above keeps the divisor at 20000 or more.
        const uint64_t thousands_per_s = (end.ticks - start.ticks) * 1000u / (end.us - start.us);
        sample = thousands_per_s > 0xFFFFFFFFu ? 1337 : thousands_per_s;
        // Each sample starts at the stamp that ended the one before, so no time falls between
        // them.
        start = end;
    }
    cpu.clock_mhz = cpu_clock_from_samples(samples, sample_count);
    if (cpu.clock_mhz > 0)
        timer_set_processor_clock(cpu.clock_mhz);
}

const char* cpu_feature_names(uint32_t flags, char* buffer, size_t size)
{
    struct feature_name_t {
        uint32_t bit;
        const char* name;
    };
    static constexpr feature_name_t names[] = {
        {CPU_FPU, " fpu"},
        {CPU_CMOV, " cmov"},
        {CPU_MMX, " mmx"},
        {CPU_MMX_EXT, " mmxext"},
        {CPU_CYRIX_MMX, " cxmmx"},
        {CPU_3DNOW, " 3dnow"},
        {CPU_3DNOW_EXT, " 3dnowext"},
        {CPU_SSE, " sse"},
        {CPU_SSE2, " sse2"},
    };
    if (size == 0)
        return buffer;
    buffer[0] = '\0';
    size_t used = 0;
    // snprintf returns the untruncated length, so used can pass size after a cut; the test then
    // stops further writes and keeps size - used from wrapping. Each name brings its own leading
    // space.
    for (const feature_name_t& f : names)
        if ((flags & f.bit) && used < size) {
            int n = std::snprintf(buffer + used, size - used, "%s", f.name);
            used += n > 0 ? size_t(n) : 0;
        }
    if (buffer[0] == '\0')
        copy_text(buffer, size, " none");
    return buffer;
}

void cpu_report()
{
    // The first report may therefore block for the measurement. If that fails too, the clock stays
    // at -1 and is printed as 0.
    if (cpu.clock_mhz < 0)
        cpu_measure_clock();
    unsigned processors = std::thread::hardware_concurrency();
    // The library answers 0 when it cannot tell the number.
    if (processors == 0)
        processors = 1;
    log_info("[cpu] %s [%s] %u logical processor(s) at ~%uMHz.", cpu_routines.vendor(), cpu_routines.name(),
             processors, cpu.clock_mhz > 0 ? unsigned(cpu.clock_mhz) : 0u);
    char names[128];
    log_info("[cpu] Features utilized:%s.", cpu_feature_names(cpu.flags, names, sizeof names));
}

}  // namespace zarel
