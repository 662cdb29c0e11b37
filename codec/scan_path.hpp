// Which instructions the stretch scanner (codec/stretch.hpp) runs on: chosen once, when the
// census or the encoder first asks, from what the processor offers.
//
// The baseline x86-64 target has SSE2 but neither TZCNT (BMI1) nor AVX2, so the portable path
// finds each stretch end with BSF and a test for zero, and compares 16 pixels at a time. Most
// x86-64 processors since 2013 have AVX2, BMI1, BMI2 and POPCNT: the census and the encoder are
// then also compiled for those, and the processor picks the copy it can run. Both copies give
// the same result; the tests run each of them.
#pragma once

namespace lumacoil {

enum class ScanPath {
    Portable,  // any processor the program runs on
    Avx2,      // x86-64 with AVX2, BMI1, BMI2 and POPCNT
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMACOIL_HAS_AVX2_SCAN 1
// The target of the functions compiled for ScanPath::Avx2.
#define LUMACOIL_AVX2_SCAN_TARGET gnu::target("avx2,bmi,bmi2,popcnt")
#else
#define LUMACOIL_HAS_AVX2_SCAN 0
#endif

// Whether this processor can run `path`.
[[nodiscard]] inline bool canRun(ScanPath path) {
    if (path == ScanPath::Portable) return true;
#if LUMACOIL_HAS_AVX2_SCAN
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

// The fastest path this processor can run, found on the first call.
[[nodiscard]] inline ScanPath fastestScanPath() {
    static const ScanPath fastest = canRun(ScanPath::Avx2) ? ScanPath::Avx2 : ScanPath::Portable;
    return fastest;
}

}  // namespace lumacoil
