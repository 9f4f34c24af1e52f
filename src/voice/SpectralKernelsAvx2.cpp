// The spectral kernels for AVX2 with FMA (this file is built with -mavx2 -mfma).
#include "SpectralKernels.h"

#include <immintrin.h>

namespace Voice {
namespace {

// Lane helpers for the template included below. D holds 4 doubles; FH and IH hold 4 floats or
// ints, one per double lane; FV and IV hold 8 floats or ints for float-only work.
struct L
{
    static constexpr int kWidth = 4;
    static constexpr int kFloatWidth = 8;
    using D = __m256d;
    using M = __m256d;
    using FH = __m128;  // kWidth floats
    using IH = __m128i; // kWidth 32-bit integers
    using FV = __m256;
    using IV = __m256i;

    static D Set(double v) { return _mm256_set1_pd(v); }
    static D LoadD(const double* p) { return _mm256_loadu_pd(p); }
    static void StoreD(double* p, D v) { _mm256_storeu_pd(p, v); }
    // LoadF widens 4 floats to double exactly; StoreF rounds 4 doubles to float in the current
    // rounding mode.
    static D LoadF(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void StoreF(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    // Iota(k) gives k, k+1, k+2, k+3, the indices of a vector of bins that starts at k.
    static D Iota(long k) { return _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), _mm256_setr_pd(0, 1, 2, 3)); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D Div(D a, D b) { return _mm256_div_pd(a, b); }
    // A single rounding for a*b+c, so results differ from Mul then Add; each use has to match the
    // scalar form it stands for.
    static D Fma(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
    // c - a b
    static D NegFma(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }
    static D Max(D a, D b) { return _mm256_max_pd(a, b); }
    static D Min(D a, D b) { return _mm256_min_pd(a, b); }
    static D Sqrt(D a) { return _mm256_sqrt_pd(a); }
    // Abs clears and Negate flips only the sign bit, so -0 becomes +0 and NaNs keep their payload.
    static D Abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static D Negate(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static D CopySignOf(D magnitude, D sign)
    {
        // ORs in the sign bit of sign, so magnitude must have its own sign bit clear.
        return _mm256_or_pd(magnitude, _mm256_and_pd(sign, _mm256_set1_pd(-0.0)));
    }
    // Round-to-nearest uses ties to even (2.5 gives 2), and no inexact exception is raised.
    static D RoundNearest(D a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static D RoundTrunc(D a) { return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static D RoundFloor(D a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    // Ordered comparisons give false whenever either operand is NaN; Neq is ordered too, so NaN !=
    // x is false here, and Unord catches NaN instead.
    static M Gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M Ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static M Lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static M Le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static M Eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static M Neq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_OQ); }
    static M Unord(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_UNORD_Q); }
    static M SignSet(D a)
    {
        // 64-bit signed compare 0 > bits: true wherever the sign bit is set, -0.0 and negative
        // NaNs included.
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_castpd_si256(a)));
    }
    static M MaskAnd(M a, M b) { return _mm256_and_pd(a, b); }
    static M MaskOr(M a, M b) { return _mm256_or_pd(a, b); }
    static M MaskXor(M a, M b) { return _mm256_xor_pd(a, b); }
    // blendv decides by the sign bit of each mask lane, which the all-ones masks above set.
    static D Select(M m, D ifTrue, D ifFalse) { return _mm256_blendv_pd(ifFalse, ifTrue, m); }
    static bool Any(M m) { return _mm256_movemask_pd(m) != 0; }
    static bool All(M m) { return _mm256_movemask_pd(m) == 0xF; }
    static void StoreFloatMagnitude(float* out, const float* re, const float* im)
    {
        const __m128 r = _mm_loadu_ps(re);
        const __m128 i = _mm_loadu_ps(im);
        // 2 * sqrt(re*re + im*im) in float for 4 bins, each step rounded to float.
        _mm_storeu_ps(out, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i)))));
    }
    static FH GatherFH(const float* base, const int* indices)
    {
        // Scale 4 means indices count floats, not bytes.
        return _mm_i32gather_ps(base, _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices)), 4);
    }
    static FH LoadFH(const float* p) { return _mm_loadu_ps(p); }
    static IH LoadIH(const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // v[index[lane]] in each lane
    static FH PermuteFH(FH v, IH index) { return _mm_permutevar_ps(v, index); }
    // p[index[lane]] from the 2 kWidth floats at p
    static FH PermuteWideFH(const float* p, IH index)
    {
        // Only the low 4 indices are set; the cast leaves the upper 4 undefined, but they pick
        // only output lanes 4 .. 7, which are thrown away.
        return _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), _mm256_castsi128_si256(index)));
    }
    // v where keep is -1, +0 where it is 0
    static FH KeepFH(FH v, IH keep) { return _mm_and_ps(v, _mm_castsi128_ps(keep)); }
    static FH AddFH(FH a, FH b) { return _mm_add_ps(a, b); }
    static FH MulFH(FH a, FH b) { return _mm_mul_ps(a, b); }
    static FH SetFH(float v) { return _mm_set1_ps(v); }
    static D ToD(FH v) { return _mm256_cvtps_pd(v); }
    static FH ToFH(D v) { return _mm256_cvtpd_ps(v); }
    static IH ToIH(D v) { return _mm256_cvtpd_epi32(v); }
    // ToIH rounds in the current mode (nearest by default: -2.5 gives -2); TruncToIH drops the
    // fraction (2.7 gives 2).
    static IH TruncToIH(D v) { return _mm256_cvttpd_epi32(v); }
    static D FromIH(IH v) { return _mm256_cvtepi32_pd(v); }
    // t + (t AND 1) for t >= 0, t - (t AND 1) below: odd values one further from zero.
    static IH EvenAwayFromZeroIH(IH t)
    {
        const IH sign = _mm_srai_epi32(t, 31);
        // sign is 0 or -1, and (bit XOR sign) - sign gives +bit or -bit. For t = 3 that is 3 + 1 =
        // 4; for t = -3, (1 XOR -1) - (-1) = -1, giving -4; even values add 0.
        return _mm_add_epi32(t, _mm_sub_epi32(_mm_xor_si128(_mm_and_si128(t, _mm_set1_epi32(1)), sign), sign));
    }
    static FH SubFH(FH a, FH b) { return _mm_sub_ps(a, b); }
    static void StoreFH(float* p, FH v) { _mm_storeu_ps(p, v); }
    // low takes lanes 0 .. 3 and high lanes 4 .. 7.
    static FV Combine(FH low, FH high) { return _mm256_set_m128(high, low); }
    static IV CombineI(IH low, IH high) { return _mm256_set_m128i(high, low); }
    // ifOdd where bit 0 of q is set, otherwise ifEven.
    static FV SelectOddFV(IV q, FV ifOdd, FV ifEven)
    {
        const IV one = _mm256_set1_epi32(1);
        return _mm256_blendv_ps(ifEven, ifOdd, _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(q, one), one)));
    }
    // v negated where bit 1 of q is set.
    static FV NegateWhereBit1FV(FV v, IV q)
    {
        // Shifting bit 1 (value 2) left by 30 puts it in bit 31, the float sign bit, so q = 2 or 3
        // negates and q = 0 or 1 does not.
        return _mm256_xor_ps(v, _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(q, _mm256_set1_epi32(2)), 30)));
    }
    static IV AddIV(IV a, int b) { return _mm256_add_epi32(a, _mm256_set1_epi32(b)); }
    // input[k] * window[k] rounded to float, for 8 samples.
    static __m256 WindowEight(const float* input, const double* window)
    {
        // Each product is formed in double and rounded once to float, the same as the scalar float
        // times double.
        const __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(input)), _mm256_loadu_pd(window)));
        const __m128 high =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(input + 4)), _mm256_loadu_pd(window + 4)));
        return _mm256_set_m128(high, low);
    }
    static FV SetFV(float v) { return _mm256_set1_ps(v); }
    static FV LoadFV(const float* p) { return _mm256_loadu_ps(p); }
    static void StoreFV(float* p, FV v) { _mm256_storeu_ps(p, v); }
    static FV AddFV(FV a, FV b) { return _mm256_add_ps(a, b); }
    static FV SubFV(FV a, FV b) { return _mm256_sub_ps(a, b); }
    static FV MulFV(FV a, FV b) { return _mm256_mul_ps(a, b); }
    static FV FmaFV(FV a, FV b, FV c) { return _mm256_fmadd_ps(a, b, c); }
    // a*b - c with a single rounding.
    static FV FmSubFV(FV a, FV b, FV c) { return _mm256_fmsub_ps(a, b, c); }
};

#include "SpectralKernels.inc"

} // namespace

const TSpectralKernels& Avx2Kernels()
{
    // kKernels is defined by the template included above, built on L.
    return kKernels;
}

} // namespace Voice
