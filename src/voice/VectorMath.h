#pragma once

// Which vector kernels the pitch shifter uses, and its fast trigonometry on
// arrays. The fast atan2, sine and cosine agree with the C library within a few
// units in the last place of a double, far below the float their results are
// stored in; lanes with an angle they do not cover (non-finite, or beyond 2^28)
// take the C library's value.
namespace Voice {

enum class TVectorLevel { Scalar, Avx2, Avx512 };

// What this processor runs.
TVectorLevel SupportedVectorLevel();
// What shifters use: the supported level, capped by LimitVectorLevel.
TVectorLevel VectorLevel();
// Lets tests run the narrower kernels (or the scalar code) on a processor with
// wider ones. Affects shifters that see a frame size for the first time after it.
void LimitVectorLevel(TVectorLevel limit);

// At VectorLevel(); count may be anything.
void VectorAtan2(const double* y, const double* x, double* result, int count);
void VectorSinCos(const double* angle, double* sine, double* cosine, int count);

} // namespace Voice
