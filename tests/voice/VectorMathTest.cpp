/*
 * Checks the vectorised atan2 and sin/cos in Voice against the C library, once with dispatch
 * limited to Avx512 and once to Avx2. Inputs come from a small xorshift generator and are rounded
 * to float first. Results are compared element by element, in units in the last place for atan2
 * and by absolute difference for sin/cos. Special values get their own checks: signed zeros,
 * infinities and NaN. Tests that lower the vector level set it back to Avx512 at their end, so
 * later tests start from the highest level.
 */
#include "voice/VectorMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Distance in units in the last place between two finite doubles of one sign.
std::int64_t UlpDistance(double a, double b)
{
    // Maps the bits to an integer that grows with the double's value: positive doubles keep their
    // bits, and negative ones become minus their magnitude bits. So neighbouring doubles differ by
    // exactly 1, for example 1.0 and the next double up.
    const auto ordered = [](double x) {
        const auto bits = std::bit_cast<std::int64_t>(x);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    // 0 means the two doubles are identical; +0.0 and -0.0 also give 0.
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Fixed seed, so each run draws the same inputs; the state is shared by every test here, so one
// test's draws depend on which tests ran before it.
std::uint64_t state = 88172645463325252ull;
double Uniform()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits times 2^-53 give a double in [0, 1) on an even grid.
    return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace

TEST(VectorMath, Atan2IsWithinFourUlpOfTheCLibrary)
{
    std::vector<double> y, x;
    for (int i = 0; i < 200000; ++i) {
        // Magnitudes span 10^-6 to 10^6.
        const double scale = std::pow(10.0, -6.0 + 12.0 * Uniform());
        // Float inputs, as the shifter's transform produces.
        y.push_back(static_cast<float>((Uniform() - 0.5) * scale));
        // x gets a further factor of 10^-2 to 10^2, so the ratio y/x ranges widely and angles near
        // 0 and near ±pi/2 are both drawn.
        x.push_back(static_cast<float>((Uniform() - 0.5) * scale * std::pow(10.0, 4.0 * (Uniform() - 0.5))));
    }
    for (const Voice::TVectorLevel level : {Voice::TVectorLevel::Avx512, Voice::TVectorLevel::Avx2}) {
        Voice::LimitVectorLevel(level);
        std::vector<double> result(y.size());
        Voice::VectorAtan2(y.data(), x.data(), result.data(), static_cast<int>(y.size()));
        std::int64_t worst = 0;
        for (std::size_t i = 0; i < y.size(); ++i)
            worst = std::max(worst, UlpDistance(result[i], std::atan2(y[i], x[i])));
        EXPECT_LE(worst, 4) << static_cast<int>(level);
    }
    Voice::LimitVectorLevel(Voice::TVectorLevel::Avx512);
}

TEST(VectorMath, Atan2SpecialValuesAreTheCLibrarys)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Enough values for whole vectors of every width.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -2.5, inf, -inf};
    std::vector<double> y, x;
    // All 64 ordered pairs of the 8 values, so each signed zero and infinity meets each other
    // value in both positions.
    for (double a : values)
        for (double b : values) {
            y.push_back(a);
            x.push_back(b);
        }
    std::vector<double> result(y.size());
    Voice::VectorAtan2(y.data(), x.data(), result.data(), static_cast<int>(y.size()));
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double expected = std::atan2(y[i], x[i]);
        // Sign is checked on its own because UlpDistance treats +0.0 and -0.0 as equal.
        EXPECT_EQ(std::signbit(result[i]), std::signbit(expected)) << y[i] << ", " << x[i];
        EXPECT_LE(UlpDistance(std::fabs(result[i]), std::fabs(expected)), 2) << y[i] << ", " << x[i];
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two groups of four: NaN in y, NaN in x, NaN in both, then 0 over 0, which must give 0 rather
    // than NaN.
    double ys[8] = {nan, 1.0, nan, 0.0, nan, 1.0, nan, 0.0}, xs[8] = {1.0, nan, nan, 0.0, 1.0, nan, nan, 0.0}, out[8];
    Voice::VectorAtan2(ys, xs, out, 8);
    for (int i = 0; i < 8; i += 4) {
        EXPECT_TRUE(std::isnan(out[i]) && std::isnan(out[i + 1]) && std::isnan(out[i + 2]));
        EXPECT_EQ(out[i + 3], 0.0);
    }
}

TEST(VectorMath, SinCosAreWithinTwoUlpOfOneOverTheShiftersRange)
{
    // Phase sums are floats that grow through a call: small ones and very large ones.
    std::vector<double> angle;
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(10.0, -3.0 + 12.0 * Uniform());
        angle.push_back(static_cast<float>((Uniform() < 0.5 ? -1.0 : 1.0) * magnitude));
    }
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               268435456.0,
                               268435472.0,
                               1e30};
    angle.insert(angle.end(), std::begin(specials), std::end(specials));
    // An absolute bound of about 4.4e-16, not a ULP bound.
    const double tolerance = 2.0 * std::numeric_limits<double>::epsilon();
    for (const Voice::TVectorLevel level : {Voice::TVectorLevel::Avx512, Voice::TVectorLevel::Avx2}) {
        Voice::LimitVectorLevel(level);
        std::vector<double> sine(angle.size()), cosine(angle.size());
        Voice::VectorSinCos(angle.data(), sine.data(), cosine.data(), static_cast<int>(angle.size()));
        for (std::size_t i = 0; i < angle.size(); ++i) {
            if (!std::isfinite(angle[i])) {
                EXPECT_TRUE(std::isnan(sine[i]) && std::isnan(cosine[i]));
                continue;
            }
            // ASSERT stops at the first bad element, so a broken level reports once instead of
            // 200000 times.
            ASSERT_NEAR(sine[i], std::sin(angle[i]), tolerance) << angle[i] << " level " << static_cast<int>(level);
            ASSERT_NEAR(cosine[i], std::cos(angle[i]), tolerance) << angle[i] << " level " << static_cast<int>(level);
        }
    }
    Voice::LimitVectorLevel(Voice::TVectorLevel::Avx512);
}
