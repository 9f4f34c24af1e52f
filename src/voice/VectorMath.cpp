#include "VectorMath.h"

#include <atomic>
#include <cmath>

namespace Voice {

namespace {
std::atomic<bool> avx2Allowed{true};
}

bool HasAvx2()
{
#ifdef QUORVIX_VOICE_X86
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && avx2Allowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void SetAvx2Allowed(bool allowed)
{
    avx2Allowed.store(allowed, std::memory_order_relaxed);
}

#ifdef QUORVIX_VOICE_X86
namespace {

QUORVIX_AVX2 inline __m256d Polynomial(__m256d z, double c0, double c1, double c2, double c3, double c4)
{
    __m256d r = _mm256_set1_pd(c0);
    r = _mm256_add_pd(_mm256_mul_pd(r, z), _mm256_set1_pd(c1));
    r = _mm256_add_pd(_mm256_mul_pd(r, z), _mm256_set1_pd(c2));
    r = _mm256_add_pd(_mm256_mul_pd(r, z), _mm256_set1_pd(c3));
    return _mm256_add_pd(_mm256_mul_pd(r, z), _mm256_set1_pd(c4));
}

QUORVIX_AVX2 inline __m256d Polynomial(__m256d z, double c0, double c1, double c2, double c3, double c4, double c5)
{
    return _mm256_add_pd(_mm256_mul_pd(Polynomial(z, c0, c1, c2, c3, c4), z), _mm256_set1_pd(c5));
}

QUORVIX_AVX2 inline __m256d Select(__m256d mask, __m256d ifTrue, __m256d ifFalse)
{
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}

constexpr double kPiHigh = 3.141592653589793116;
constexpr double kPiLow = 1.2246467991473532e-16;
constexpr double kHalfPiHigh = 1.5707963267948965580;
constexpr double kHalfPiLow = 6.123233995736766e-17;
constexpr double kQuarterPi = 7.85398163397448309616e-1;

// atan on [0, 1], with the rational approximation and the reduction around 1 of
// the Cephes library (relative error about 1e-16).
// atan(numerator / denominator) for 0 <= numerator <= denominator; a ratio above
// 0.66 is taken as pi/4 + atan((n - d) / (n + d)), with one division either way.
QUORVIX_AVX2 inline __m256d AtanUnit(__m256d numerator, __m256d denominator)
{
    const __m256d reduce = _mm256_cmp_pd(numerator, _mm256_mul_pd(denominator, _mm256_set1_pd(0.66)), _CMP_GT_OQ);
    const __m256d x = _mm256_div_pd(Select(reduce, _mm256_sub_pd(numerator, denominator), numerator),
                                    Select(reduce, _mm256_add_pd(numerator, denominator), denominator));
    const __m256d z = _mm256_mul_pd(x, x);
    const __m256d p = Polynomial(z, -8.750608600031904122785e-1, -1.615753718733365076637e1, -7.500855792314704667340e1,
                                 -1.228866684490136173410e2, -6.485021904942025371773e1);
    const __m256d q = Polynomial(z, 1.0, 2.485846490142306297962e1, 1.650270098316988542046e2,
                                 4.328810604912902668951e2, 4.853903996359136964868e2, 1.945506571482613964425e2);
    const __m256d r = _mm256_add_pd(_mm256_mul_pd(x, _mm256_div_pd(_mm256_mul_pd(z, p), q)), x);
    const __m256d shifted =
        _mm256_add_pd(_mm256_add_pd(r, _mm256_set1_pd(0.5 * kHalfPiLow)), _mm256_set1_pd(kQuarterPi));
    return Select(reduce, shifted, r);
}

} // namespace

QUORVIX_AVX2 __m256d Atan2Avx2(__m256d y, __m256d x)
{
    const __m256d signMask = _mm256_set1_pd(-0.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d ax = _mm256_andnot_pd(signMask, x);
    const __m256d ay = _mm256_andnot_pd(signMask, y);
    const __m256d swap = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
    __m256d numerator = Select(swap, ax, ay);
    __m256d denominator = Select(swap, ay, ax);
    // inf/inf is an exact diagonal (1/1); 0/0 lies on the real axis (0/1).
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d equal = _mm256_cmp_pd(ax, ay, _CMP_EQ_OQ);
    const __m256d bothZero = _mm256_and_pd(equal, _mm256_cmp_pd(ay, zero, _CMP_EQ_OQ));
    numerator = Select(equal, Select(bothZero, zero, one), numerator);
    denominator = Select(equal, one, denominator);
    __m256d r = AtanUnit(numerator, denominator);
    r = Select(swap, _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(kHalfPiHigh), r), _mm256_set1_pd(kHalfPiLow)), r);
    // The sign bit of x decides, so that x = -0 gives pi as the C library does.
    const __m256d negativeX = _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_castpd_si256(x)));
    r = Select(negativeX, _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(kPiHigh), r), _mm256_set1_pd(kPiLow)), r);
    // NaN in either argument gives NaN.
    const __m256d unordered = _mm256_cmp_pd(x, y, _CMP_UNORD_Q);
    r = Select(unordered, _mm256_add_pd(x, y), r);
    return _mm256_or_pd(r, _mm256_and_pd(y, signMask));
}

QUORVIX_AVX2 void SinCosAvx2(__m256d angle, __m256d* sine, __m256d* cosine)
{
    // pi/2 in three parts of which the first two have 24 significant bits, so that
    // n times them is exact for every n this reduction accepts.
    constexpr double kPart1 = 2.0 * 7.85398125648498535156e-1;
    constexpr double kPart2 = 2.0 * 3.77489470793079817668e-8;
    constexpr double kPart3 = 2.0 * 2.69515142907905952645e-15;
    const __m256d n = _mm256_round_pd(_mm256_mul_pd(angle, _mm256_set1_pd(0.63661977236758134308)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_sub_pd(angle, _mm256_mul_pd(n, _mm256_set1_pd(kPart1)));
    r = _mm256_sub_pd(r, _mm256_mul_pd(n, _mm256_set1_pd(kPart2)));
    r = _mm256_sub_pd(r, _mm256_mul_pd(n, _mm256_set1_pd(kPart3)));
    const __m256d z = _mm256_mul_pd(r, r);

    const __m256d sinPoly =
        Polynomial(z, 1.58962301576546568060e-10, -2.50507477628578072866e-8, 2.75573136213857245213e-6,
                   -1.98412698295895385996e-4, 8.33333333332211858878e-3, -1.66666666666666307295e-1);
    const __m256d s = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), sinPoly));
    const __m256d cosPoly =
        Polynomial(z, -1.13585365213876817300e-11, 2.08757008419747316778e-9, -2.75573141792967388112e-7,
                   2.48015872888517045348e-5, -1.38888888888730564116e-3, 4.16666666666665929218e-2);
    const __m256d c = _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(_mm256_set1_pd(0.5), z)),
                                    _mm256_mul_pd(_mm256_mul_pd(z, z), cosPoly));

    // Quadrant n mod 4: sin = s, c, -s, -c and cos = c, -s, -c, s.
    const __m256i quadrant = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n));
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i two = _mm256_set1_epi64x(2);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(quadrant, one), one));
    const __m256i sineFlip = _mm256_slli_epi64(_mm256_and_si256(quadrant, two), 62);
    const __m256i cosineFlip = _mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(quadrant, one), two), 62);
    *sine = _mm256_xor_pd(Select(odd, c, s), _mm256_castsi256_pd(sineFlip));
    *cosine = _mm256_xor_pd(Select(odd, s, c), _mm256_castsi256_pd(cosineFlip));

    // Outside the reduction's range (and for inf or NaN) the C library decides.
    const __m256d inRange =
        _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), angle), _mm256_set1_pd(268435456.0), _CMP_LE_OQ);
    if (_mm256_movemask_pd(inRange) != 0xF) {
        alignas(32) double a[4], sv[4], cv[4];
        _mm256_store_pd(a, angle);
        _mm256_store_pd(sv, *sine);
        _mm256_store_pd(cv, *cosine);
        for (int lane = 0; lane < 4; ++lane)
            if (!(std::fabs(a[lane]) <= 268435456.0)) {
                sv[lane] = std::sin(a[lane]);
                cv[lane] = std::cos(a[lane]);
            }
        *sine = _mm256_load_pd(sv);
        *cosine = _mm256_load_pd(cv);
    }
}
#endif

#ifdef QUORVIX_VOICE_X86
namespace {

QUORVIX_AVX2 int VectorAtan2Avx2(const double* y, const double* x, double* result, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm256_storeu_pd(result + i, Atan2Avx2(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
    return i;
}

QUORVIX_AVX2 int VectorSinCosAvx2(const double* angle, double* sine, double* cosine, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d s, c;
        SinCosAvx2(_mm256_loadu_pd(angle + i), &s, &c);
        _mm256_storeu_pd(sine + i, s);
        _mm256_storeu_pd(cosine + i, c);
    }
    return i;
}

} // namespace
#endif

void VectorAtan2(const double* y, const double* x, double* result, int count)
{
    int i = 0;
#ifdef QUORVIX_VOICE_X86
    if (HasAvx2())
        i = VectorAtan2Avx2(y, x, result, count);
#endif
    for (; i < count; ++i)
        result[i] = std::atan2(y[i], x[i]);
}

void VectorSinCos(const double* angle, double* sine, double* cosine, int count)
{
    int i = 0;
#ifdef QUORVIX_VOICE_X86
    if (HasAvx2())
        i = VectorSinCosAvx2(angle, sine, cosine, count);
#endif
    for (; i < count; ++i) {
        sine[i] = std::sin(angle[i]);
        cosine[i] = std::cos(angle[i]);
    }
}

} // namespace Voice
