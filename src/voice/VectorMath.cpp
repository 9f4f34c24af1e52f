/*
 * Chooses the kernel table for array trigonometry and hands the C library whatever the kernel
 * leaves. The processor is probed once, and the level used is the lower of the probe and a limit
 * tests may set. Each kernel returns how many leading elements it filled, and the loop computes
 * the rest with std::atan2, std::sin and std::cos.
 */
#include "VectorMath.h"

#include "SpectralKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Voice {

namespace {
// Avx512, the highest level, means no cap by default. Relaxed ordering is enough because the limit
// guards no other data.
std::atomic<TVectorLevel> levelLimit{TVectorLevel::Avx512};

const TSpectralKernels* Kernels()
{
#ifdef QUORVIX_VOICE_X86
    // Scalar, non-x86 builds and any unknown level return null, which sends every element to the C
    // library.
    switch (VectorLevel()) {
    case TVectorLevel::Avx512:
        return &Avx512Kernels();
    case TVectorLevel::Avx2:
        return &Avx2Kernels();
    case TVectorLevel::Scalar:
        break;
    }
#endif
    return nullptr;
}
} // namespace

TVectorLevel SupportedVectorLevel()
{
#ifdef QUORVIX_VOICE_X86
    // A function-local static, so the probe runs once, with thread-safe initialisation.
    static const TVectorLevel supported = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma"))
            return TVectorLevel::Avx512;
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? TVectorLevel::Avx2 : TVectorLevel::Scalar;
    }();
    return supported;
#else
    return TVectorLevel::Scalar;
#endif
}

TVectorLevel VectorLevel()
{
    // std::min relies on the enum order Scalar < Avx2 < Avx512.
    return std::min(SupportedVectorLevel(), levelLimit.load(std::memory_order_relaxed));
}

void LimitVectorLevel(TVectorLevel limit)
{
    levelLimit.store(limit, std::memory_order_relaxed);
}

void VectorAtan2(const double* y, const double* x, double* result, int count)
{
    const TSpectralKernels* kernels = Kernels();
    // Without a kernel table, i starts at 0 and the C library does every element.
    for (int i = kernels ? kernels->atan2(y, x, result, count) : 0; i < count; ++i)
        result[i] = std::atan2(y[i], x[i]);
}

void VectorSinCos(const double* angle, double* sine, double* cosine, int count)
{
    const TSpectralKernels* kernels = Kernels();
    for (int i = kernels ? kernels->sinCos(angle, sine, cosine, count) : 0; i < count; ++i) {
        sine[i] = std::sin(angle[i]);
        cosine[i] = std::cos(angle[i]);
    }
}

} // namespace Voice
