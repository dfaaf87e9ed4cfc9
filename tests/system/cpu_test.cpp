/*
 * Checks processor identification against invented CPUID answers, then the feature names, the
 * clock estimate and the detection on the machine running the test. cpu_identify asks a probe for
 * CPUID leaves and for the instruction sets that really run, so fake_probe_t can play any
 * processor by filling a map. The last tests use cpu_init instead, which changes flags shared by
 * the whole program, and each of them ends by calling math_kernels_init.
 */
#include "system/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "log_capture.h"
#include "zlcore/math/math_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zarel {
namespace {

// Positions of the feature bits in EDX of leaf 1, where the fake probe places them.
constexpr uint32_t fpu_bit = 1u << 0, cmov_bit = 1u << 15, mmx_bit = 1u << 23, sse_bit = 1u << 25,
                   sse2_bit = 1u << 26;

// Packs four characters into a register value in memory order. Exactly four bytes are read, so no
// terminator is needed.
uint32_t text_word(const char* four)
{
    uint32_t v;
    std::memcpy(&v, four, 4);
    return v;
}

// A made-up processor: its CPUID leaves and the instruction sets its
// operating system lets run.
struct fake_probe_t : cpu_probe_t {
    bool cpuid_present = true;
    std::map<uint32_t, cpuid_regs_t> leaves;
    uint32_t runnable = CPU_MMX | CPU_SSE | CPU_SSE2;

    // The vendor text must have twelve characters. CPUID returns them in EBX, EDX, ECX, so with
    // registers listed as EAX, EBX, ECX, EDX the last four come before the middle four: "Genu",
    // "ntel", "ineI".
    fake_probe_t(const char* vendor, uint32_t highest, uint32_t signature, uint32_t edx)
    {
        leaves[0] = {highest, text_word(vendor), text_word(vendor + 8), text_word(vendor + 4)};
        leaves[1] = {signature, 0, 0, edx};
    }
    bool has_cpuid() override { return cpuid_present; }
    cpuid_regs_t cpuid(uint32_t leaf) override
    {
        auto it = leaves.find(leaf);
        // A leaf that was not filled in reads as zeros, so by default the probe announces no
        // extended leaves.
        return it == leaves.end() ? cpuid_regs_t{} : it->second;
    }
    bool supports(uint32_t feature) override { return (runnable & feature) != 0; }
};

// Family goes to bits 8 to 11 and model to bits 4 to 7, so family 6, model 7 gives 0x670. Both
// must stay below 16 or they run into neighbouring fields.
uint32_t signature(uint32_t family, uint32_t model) { return family << 8 | model << 4; }

TEST(cpu, identification_from_the_processor_answers)
{
    struct identify_case {
        const char* what;
        const char* vendor;
        uint32_t family, model, edx;
        uint32_t runnable;
        uint32_t extended_edx;  // leaf 0x80000001, when not 0
        uint32_t expected_flags;
        const char* expected_name;
    };
    const uint32_t all = fpu_bit | cmov_bit | mmx_bit | sse_bit | sse2_bit;
    // MMX, SSE and SSE2 need both the processor's bit and the probe's consent: the Pentium III
    // lacks SSE2 although the probe would run it, and the next row loses SSE and SSE2 although
    // their bits are set. CMOV is taken from its bit alone. The extended bits 31, 30 and 22 stand
    // for 3DNow!, its extension and the MMX extension, and count only once MMX is confirmed.
    const identify_case cases[] = {
        {"Pentium III", "GenuineIntel", 6, 7, fpu_bit | mmx_bit | sse_bit, CPU_MMX | CPU_SSE | CPU_SSE2, 0,
         CPU_CPUID | CPU_FPU | CPU_MMX | CPU_SSE, "Pentium III (Katmai)"},
        {"SSE not enabled by the system", "GenuineIntel", 6, 8, all, CPU_MMX, 0,
         CPU_CPUID | CPU_FPU | CPU_MMX | CPU_CMOV, "Pentium III (Coppermine)"},
        {"any Pentium IV model", "GenuineIntel", 15, 2, all, CPU_MMX | CPU_SSE | CPU_SSE2, 0,
         CPU_CPUID | CPU_FPU | CPU_MMX | CPU_CMOV | CPU_SSE | CPU_SSE2, "Pentium IV (Willamette)"},
        {"K6-2 with 3DNow!", "AuthenticAMD", 5, 8, fpu_bit | mmx_bit, CPU_MMX, 1u << 31,
         CPU_CPUID | CPU_FPU | CPU_MMX | CPU_3DNOW, "K6-2"},
        {"extended bits need confirmed MMX", "AuthenticAMD", 6, 2, fpu_bit | mmx_bit, 0, 1u << 31 | 1u << 30 | 1u << 22,
         CPU_CPUID | CPU_FPU, "Athlon/Duron"},
        {"Athlon extensions", "AuthenticAMD", 6, 4, fpu_bit | mmx_bit, CPU_MMX, 1u << 30 | 1u << 22,
         CPU_CPUID | CPU_FPU | CPU_MMX | CPU_3DNOW_EXT | CPU_MMX_EXT, "Athlon/Duron"},
        {"no FPU bit", "CyrixInstead", 5, 4, 0, 0, 0, CPU_CPUID, "CxGXm"},
        {"unlisted model", "CentaurHauls", 5, 7, fpu_bit, 0, 0, CPU_CPUID | CPU_FPU, "unknown"},
        {"Crusoe", "GenuineTMx86", 5, 4, fpu_bit, 0, 0, CPU_CPUID | CPU_FPU, "Transmeta Crusoe x86"},
    };
    for (const identify_case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_probe_t probe(c.vendor, 1, signature(c.family, c.model), c.edx);
        probe.runnable = c.runnable;
        if (c.extended_edx) {
            // Announces 0x80000001 as the highest extended leaf. No brand text is offered, so the
            // name still comes from the table.
            probe.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
            probe.leaves[0x80000001u] = {0, 0, 0, c.extended_edx};
        }
        cpu_identity_t id = cpu_identify(probe);
        EXPECT_EQ(id.flags, c.expected_flags);
        EXPECT_STREQ(id.vendor, c.vendor);
        EXPECT_STREQ(id.name, c.expected_name);
    }
}

TEST(cpu, brand_text_names_the_processor_even_when_the_table_would)
{
    // The table has a name for family 6, model 7, so the test fails if the brand text does not
    // take precedence.
    fake_probe_t probe("GenuineIntel", 2, signature(6, 7), fpu_bit);
    const char brand[49] = "Example Processor Model 1234 @ 2.40GHz         ";
    probe.leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        const char* p = brand + 16 * i;
        // Three leaves carry 16 bytes each. Unlike the vendor text, the brand runs through the
        // registers in plain order.
        probe.leaves[0x80000002u + i] = {text_word(p), text_word(p + 4), text_word(p + 8), text_word(p + 12)};
    }
    // The comparison includes the trailing blanks, so the name is expected untrimmed.
    EXPECT_STREQ(cpu_identify(probe).name, brand);
}

TEST(cpu, detection_failures_are_warnings_with_the_plain_flags)
{
    // Without CPUID nothing can be asked, so the vendor stays empty and no flag is set, although
    // the probe holds a vendor text.
    fake_probe_t none("GenuineIntel", 0, 0, 0);
    none.cpuid_present = false;
    cpu_identity_t id;
    std::string log = captured_log([&] { id = cpu_identify(none); });
    EXPECT_NE(log.find("*** WARNING *** : [cpu] Unable to identify CPU."), std::string::npos);
    EXPECT_EQ(id.flags, 0u);
    EXPECT_STREQ(id.vendor, "");
    EXPECT_STREQ(id.name, "unknown");

    // The highest leaf is 0, so leaf 1 must not be used even though the probe would answer it. The
    // vendor is known, but its FPU bit and model are ignored.
    fake_probe_t leafless("AuthenticAMD", 0, signature(6, 1), fpu_bit);
    log = captured_log([&] { id = cpu_identify(leafless); });
    EXPECT_NE(log.find("*** WARNING *** : [cpu] CPU features not detected."), std::string::npos);
    EXPECT_EQ(id.flags, CPU_CPUID);
    EXPECT_STREQ(id.vendor, "AuthenticAMD");
    EXPECT_STREQ(id.name, "unknown");
}

TEST(cpu, feature_names_in_report_order)
{
    char buffer[128];
    EXPECT_STREQ(cpu_feature_names(cpu_flags_without_features, buffer, sizeof buffer), " fpu");
    EXPECT_STREQ(cpu_feature_names(0, buffer, sizeof buffer), " none");
    // CPU_CPUID has no name in the report, so on its own it reads like no feature at all.
    EXPECT_STREQ(cpu_feature_names(CPU_CPUID, buffer, sizeof buffer), " none");
    EXPECT_STREQ(cpu_feature_names(0x3FF, buffer, sizeof buffer),
                 " fpu cmov mmx mmxext cxmmx 3dnow 3dnowext sse sse2");
}

TEST(cpu, clock_from_samples_leaves_out_the_low_ones)
{
    struct clock_case {
        const char* what;
        uint64_t samples[7];
        int32_t expected;
    };
    // In the first row the 1200000 is left out and the other six average 2399999, which divided by
    // 1000 and cut off gives 2399; with it the result would be 2228. A result below 1, as from
    // samples of 999, is reported as -1.
    const clock_case cases[] = {
        {"one slow sample", {2399999, 2399999, 2399998, 2399999, 2399999, 2400000, 1200000}, 2399},
        {"steady", {3000000, 3000000, 3000000, 3000000, 3000000, 3000000, 3000000}, 3000},
        {"a counter that never advances", {0, 0, 0, 0, 0, 0, 0}, -1},
        {"overflowed samples count as 1337", {1337, 1337, 1337, 1337, 1337, 1337, 1337}, 1},
        {"below one MHz", {999, 999, 999, 999, 999, 999, 999}, -1},
    };
    for (const clock_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cpu_clock_from_samples(c.samples, 7), c.expected);
    }
}

TEST(cpu, without_features_only_the_fpu_is_reported)
{
    cpu_init(false);
    EXPECT_EQ(cpu_flags(), cpu_flags_without_features);
    EXPECT_FALSE(cpu_features_in_use());
    std::string log = captured_log([] { cpu_report(); });
    EXPECT_NE(log.find("[cpu] Features utilized: fpu.\r\n"), std::string::npos) << log;
    // The clock is part of the report even when features are switched off.
    EXPECT_NE(log.find(" logical processor(s) at ~"), std::string::npos) << log;
    // The flags set above outlast this test, so the kernels are set up to match them.
    math_kernels_init();
}

#if defined(__x86_64__)
TEST(cpu, this_processor_is_detected_as_cpuid_says)
{
    unsigned a, b, c, d;
    __cpuid(0x80000000u, a, b, c, d);
    uint32_t extended_edx = 0;
    // The leaf is read only if the processor announces it; otherwise extended_edx stays 0 and the
    // 3DNow! flags are expected clear.
    if (a >= 0x80000001u)
        __cpuid(0x80000001u, a, b, c, extended_edx);

    // These three belong to the basic x86-64 instruction set, so they can be demanded of any
    // machine that runs this test.
    EXPECT_TRUE(cpu_supports(CPU_MMX));
    EXPECT_TRUE(cpu_supports(CPU_SSE));
    EXPECT_TRUE(cpu_supports(CPU_SSE2));
    EXPECT_FALSE(cpu_supports(CPU_3DNOW));  // no trial instruction: never confirmed
    EXPECT_FALSE(cpu_supports(CPU_CMOV));

    cpu_init(true);
    const uint32_t flags = cpu_flags();
    EXPECT_EQ(flags & (CPU_CPUID | CPU_FPU | CPU_MMX | CPU_SSE | CPU_SSE2),
              CPU_CPUID | CPU_FPU | CPU_MMX | CPU_SSE | CPU_SSE2);
    // Instruction sets the processor lacks (3DNow! on every current one) stay
    // clear, so their versions are never chosen.
    EXPECT_EQ((flags & CPU_3DNOW) != 0, (extended_edx >> 31) != 0);
    EXPECT_EQ((flags & CPU_3DNOW_EXT) != 0, ((extended_edx >> 30) & 1) != 0);
    EXPECT_STRNE(cpu_routines.vendor(), "");
    EXPECT_STRNE(cpu_routines.name(), "unknown");
    std::string log = captured_log([] { cpu_report(); });
    // SSE and SSE2 come last in the report order, so the line ends this way whatever other
    // features the processor has.
    EXPECT_NE(log.find(" sse sse2.\r\n"), std::string::npos) << log;
    EXPECT_GT(cpu_clock_mhz(), 0);
    math_kernels_init();
}
#endif

}  // namespace
}  // namespace zarel
