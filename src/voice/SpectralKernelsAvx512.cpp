// The spectral kernels for AVX-512 F and DQ with FMA (this file is built with them).
#include "SpectralKernels.h"

#include <immintrin.h>

namespace Voice {
namespace {

// The lane layer the included SpectralKernels.inc is compiled with: eight doubles per D vector,
// with masks, float halves and 16-float vectors. It must be complete before that include.
struct L
{
    // kWidth doubles fill one 512-bit D. kFloatWidth floats fill one FV, which is two FH halves of
    // kWidth floats each.
    static constexpr int kWidth = 8;
    static constexpr int kFloatWidth = 16;
    using D = __m512d;
    using M = __mmask8;
    using FH = __m256;  // kWidth floats
    using IH = __m256i; // kWidth 32-bit integers
    using FV = __m512;
    using IV = __m512i;

    static D Set(double v) { return _mm512_set1_pd(v); }
    static D LoadD(const double* p) { return _mm512_loadu_pd(p); }
    static void StoreD(double* p, D v) { _mm512_storeu_pd(p, v); }
    // LoadF reads kWidth floats (32 bytes) and widens each one exactly to double. StoreF narrows
    // in the current rounding mode, which is nearest-even by default.
    static D LoadF(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static void StoreF(float* p, D v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
    // Lanes hold k, k+1, …, k+7; for example, Iota(16) gives 16 … 23. k converts to double exactly
    // while its magnitude is below 2^53.
    static D Iota(long k)
    {
        return _mm512_add_pd(_mm512_set1_pd(static_cast<double>(k)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static D Add(D a, D b) { return _mm512_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D Div(D a, D b) { return _mm512_div_pd(a, b); }
    static D Fma(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
    // c - a b
    static D NegFma(D a, D b, D c) { return _mm512_fnmadd_pd(a, b, c); }
    static D Max(D a, D b) { return _mm512_max_pd(a, b); }
    static D Min(D a, D b) { return _mm512_min_pd(a, b); }
    static D Sqrt(D a) { return _mm512_sqrt_pd(a); }
    // -0.0 has only the sign bit set, so Abs clears that bit and Negate flips it, NaNs and zeros
    // included: Abs(-0.0) is +0.0.
    static D Abs(D a) { return _mm512_andnot_pd(_mm512_set1_pd(-0.0), a); }
    static D Negate(D a) { return _mm512_xor_pd(a, _mm512_set1_pd(-0.0)); }
    static D CopySignOf(D magnitude, D sign)
    {
        // ORs the sign bit of sign into magnitude, so magnitude must already have its sign clear;
        // for example, CopySignOf(2.0, -3.0) gives -2.0.
        return _mm512_or_pd(magnitude, _mm512_and_pd(sign, _mm512_set1_pd(-0.0)));
    }
    // Scale 0 rounds to whole numbers; nearest breaks ties to even (2.5 gives 2.0). NO_EXC keeps
    // the inexact flag from being raised.
    static D RoundNearest(D a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static D RoundTrunc(D a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static D RoundFloor(D a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    // Ordered quiet compares: a lane holding a NaN gives a clear bit in Gt through Neq, and only
    // Unord sets it.
    static M Gt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M Ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static M Lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static M Le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    static M Eq(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static M Neq(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_OQ); }
    static M Unord(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_UNORD_Q); }
    // Reads the bits as a signed 64-bit integer, so the lane is negative exactly when the sign bit
    // is set. That includes -0.0 and negative NaNs, which Lt(a, 0) reports as false.
    static M SignSet(D a) { return _mm512_cmplt_epi64_mask(_mm512_castpd_si512(a), _mm512_setzero_si512()); }
    static M MaskAnd(M a, M b) { return static_cast<M>(a & b); }
    static M MaskOr(M a, M b) { return static_cast<M>(a | b); }
    static M MaskXor(M a, M b) { return static_cast<M>(a ^ b); }
    // The blend takes its second operand where the mask bit is set, hence the swapped argument
    // order.
    static D Select(M m, D ifTrue, D ifFalse) { return _mm512_mask_blend_pd(m, ifFalse, ifTrue); }
    static bool Any(M m) { return m != 0; }
    // 0xFF means all eight lanes.
    static bool All(M m) { return m == 0xFF; }
    // 2·sqrt(re² + im²) for eight bins, computed entirely in float; for example, re = 3 and im = 4
    // store 10.
    static void StoreFloatMagnitude(float* out, const float* re, const float* im)
    {
        const __m256 r = _mm256_loadu_ps(re);
        const __m256 i = _mm256_loadu_ps(im);
        _mm256_storeu_ps(out, _mm256_mul_ps(_mm256_set1_ps(2.0f),
                                            _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(r, r), _mm256_mul_ps(i, i)))));
    }
    static FH GatherFH(const float* base, const int* indices)
    {
        // Scale 4 is sizeof(float), so indices count floats, not bytes; every one of the eight
        // must fall inside base's array.
        return _mm256_i32gather_ps(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices)), 4);
    }
    static FH LoadFH(const float* p) { return _mm256_loadu_ps(p); }
    static IH LoadIH(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    // v[index[lane]] in each lane
    static FH PermuteFH(FH v, IH index) { return _mm256_permutevar8x32_ps(v, index); }
    // p[index[lane]] from the 2 kWidth floats at p
    static FH PermuteWideFH(const float* p, IH index)
    {
        // All 16 floats at p must be readable. Each index uses its low four bits (0 … 15), and
        // only the low eight result lanes are kept, so the undefined upper half of the widened
        // index does not matter.
        return _mm512_castps512_ps256(_mm512_permutexvar_ps(_mm512_castsi256_si512(index), _mm512_loadu_ps(p)));
    }
    // v where keep is -1, +0 where it is 0
    static FH KeepFH(FH v, IH keep) { return _mm256_and_ps(v, _mm256_castsi256_ps(keep)); }
    static FH AddFH(FH a, FH b) { return _mm256_add_ps(a, b); }
    static FH MulFH(FH a, FH b) { return _mm256_mul_ps(a, b); }
    static FH SetFH(float v) { return _mm256_set1_ps(v); }
    static D ToD(FH v) { return _mm512_cvtps_pd(v); }
    static FH ToFH(D v) { return _mm512_cvtpd_ps(v); }
    // ToIH rounds in the current mode (nearest-even by default) and TruncToIH toward zero; a lane
    // out of int range gives INT_MIN in both.
    static IH ToIH(D v) { return _mm512_cvtpd_epi32(v); }
    static IH TruncToIH(D v) { return _mm512_cvttpd_epi32(v); }
    static D FromIH(IH v) { return _mm512_cvtepi32_pd(v); }
    // t + (t AND 1) for t >= 0, t - (t AND 1) below: odd values one further from zero.
    static IH EvenAwayFromZeroIH(IH t)
    {
        // sign is -1 for negative t and 0 otherwise; (x ^ sign) - sign negates x when sign is -1.
        // For example, 3 gives 4, -3 gives -4 and 2 stays 2.
        const IH sign = _mm256_srai_epi32(t, 31);
        return _mm256_add_epi32(t,
                                _mm256_sub_epi32(_mm256_xor_si256(_mm256_and_si256(t, _mm256_set1_epi32(1)), sign), sign));
    }
    static FH SubFH(FH a, FH b) { return _mm256_sub_ps(a, b); }
    static void StoreFH(float* p, FH v) { _mm256_storeu_ps(p, v); }
    // low fills lanes 0–7 and high fills lanes 8–15; CombineI does the same for integers.
    static FV Combine(FH low, FH high) { return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1); }
    static IV CombineI(IH low, IH high) { return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1); }
    // ifOdd where bit 0 of q is set, otherwise ifEven.
    static FV SelectOddFV(IV q, FV ifOdd, FV ifEven)
    {
        return _mm512_mask_blend_ps(_mm512_test_epi32_mask(q, _mm512_set1_epi32(1)), ifEven, ifOdd);
    }
    // v negated where bit 1 of q is set.
    static FV NegateWhereBit1FV(FV v, IV q)
    {
        // (q AND 2) << 30 moves bit 1 into bit 31, the float sign bit, and the XOR flips it: q of
        // 2 or 3 negates, 0 or 1 keeps.
        return _mm512_xor_ps(v, _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_and_si512(q, _mm512_set1_epi32(2)), 30)));
    }
    static IV AddIV(IV a, int b) { return _mm512_add_epi32(a, _mm512_set1_epi32(b)); }
    // input[k] * window[k] rounded to float, for 8 samples.
    static __m256 WindowEight(const float* input, const double* window)
    {
        // The product is formed in double and rounded to float once.
        return _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(input)), _mm512_loadu_pd(window)));
    }
    static FV SetFV(float v) { return _mm512_set1_ps(v); }
    static FV LoadFV(const float* p) { return _mm512_loadu_ps(p); }
    static void StoreFV(float* p, FV v) { _mm512_storeu_ps(p, v); }
    static FV AddFV(FV a, FV b) { return _mm512_add_ps(a, b); }
    static FV SubFV(FV a, FV b) { return _mm512_sub_ps(a, b); }
    static FV MulFV(FV a, FV b) { return _mm512_mul_ps(a, b); }
    static FV FmaFV(FV a, FV b, FV c) { return _mm512_fmadd_ps(a, b, c); }
    // a·b − c with a single rounding.
    static FV FmSubFV(FV a, FV b, FV c) { return _mm512_fmsub_ps(a, b, c); }
};

#include "SpectralKernels.inc"

} // namespace

// Only for processors with AVX-512 F, DQ and FMA; Kernels in VectorMath.cpp picks it only when
// SupportedVectorLevel reports Avx512.
const TSpectralKernels& Avx512Kernels()
{
    return kKernels;
}

} // namespace Voice
