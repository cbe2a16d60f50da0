// The processor's instructions that the faster paths of the decoder and of
// the CRC-32 choose by (x86 only), read once, at start-up. With the GNU C
// library they come from what the library's own start-up has read already
// (and its tunables may have turned off): libgcc's reader of the same,
// behind __builtin_cpu_supports, asks cpuid again a dozen times, and in a
// virtual machine each cpuid leaves to the hypervisor (3.5 us here, about a
// twentieth of a one-file archive's start-up in all).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// The library's header is C (it spells bool _Bool, which clang's C++ does
// not take), so a clang build asks libgcc instead.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define SFX_CPU_FROM_LIBC 1
#endif

struct CpuFeatures {
    bool carrylessMultiply = false;  // PCLMULQDQ
    bool sse41 = false;
    bool bmi2 = false;
    bool avx512Folding = false;  // AVX-512 F and VL with VPCLMULQDQ, the system keeping their state
};

inline CpuFeatures ReadCpuFeatures() {
    CpuFeatures features;
#ifdef SFX_CPU_FROM_LIBC
    features.carrylessMultiply = CPU_FEATURE_ACTIVE(PCLMULQDQ);
    features.sse41 = CPU_FEATURE_ACTIVE(SSE4_1);
    features.bmi2 = CPU_FEATURE_ACTIVE(BMI2);
    features.avx512Folding =
        CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(VPCLMULQDQ);
#else
    __builtin_cpu_init();
    features.carrylessMultiply = __builtin_cpu_supports("pclmul");
    features.sse41 = __builtin_cpu_supports("sse4.1");
    features.bmi2 = __builtin_cpu_supports("bmi2");
    features.avx512Folding = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                             __builtin_cpu_supports("vpclmulqdq");
#endif
    return features;
}
#endif
