/*
 * Checks the scattering transform against an independent double-precision reference: plain O(N^2)
 * DFTs, filters built from their time-domain taps, and ReferenceRun, which band-passes with each
 * of six wavelets, takes the modulus, low-passes, takes the modulus again and resamples the 288 x
 * 6 coefficients to 50 x 5. Filters() builds the reference filters once and shares them among
 * tests. Further tests pin how Run treats longer, shorter or empty input and output vectors and
 * that runs carry no state. The resampling tests call ResizeBilinear directly, with positions
 * worked out exactly in integers; outputs are read column by column, so feature c * 50 + r is row
 * r of column c.
 */
#include "ScatteringTransform/ScatteringTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Tolva::Computation;

namespace {

// N is the signal length and J the number of wavelets.
constexpr int N = 288;
constexpr int J = 6;
constexpr double Pi = 3.14159265358979323846;

using CVector = std::vector<std::complex<double>>;

// Plain O(N^2) transforms in double, independent of the FFT the library uses.
CVector Dft(const CVector& x, int sign)
{
    CVector out(N);
    for (int k = 0; k < N; ++k) {
        std::complex<double> sum = 0.0;
        for (int t = 0; t < N; ++t) {
            // k * t is reduced modulo N first, so every angle stays within one turn.
            sum += x[t] * std::polar(1.0, sign * 2.0 * Pi * ((static_cast<long>(k) * t) % N) / N);
        }
        // Only the inverse divides by N, so Inverse(Forward(x)) gives x back.
        out[k] = sign > 0 ? sum / static_cast<double>(N) : sum;
    }
    return out;
}

CVector Forward(const CVector& x) { return Dft(x, -1); }
CVector Inverse(const CVector& x) { return Dft(x, +1); }

// The filters as the construction defines them: time-domain taps placed around
// sample 143 of 288, then transformed.
CVector ReferencePhi()
{
    CVector h(N);
    double sum = 0.0;
    // A Gaussian with sigma 3.5 over the 27 taps 130 to 156, centred on 143.
    for (int t = 130; t <= 156; ++t) {
        const double d = t - 143;
        h[t] = std::exp(-d * d / (2 * 3.5 * 3.5));
        sum += h[t].real();
    }
    for (auto& tap : h) {
        // Normalised to a sum of 1, so the transformed phi[0] is 1, the value TellingValues
        // expects.
        tap /= sum;
    }
    return Forward(h);
}

CVector ReferencePsi(int j)
{
    const int taps[J] = {17, 22, 27, 32, 39, 42};
    const double sigmas[J] = {1.68246611, 2.12137033, 2.61091732, 3.15110711, 3.74193969, 4.38341507};
    const double amplitudes[J] = {0.653152648, 0.577788880, 0.518017618, 0.469453464, 0.429214595, 0.395329235};
    const int length = taps[j];
    const double s = sigmas[j];
    // Centre frequency grows with j: 1.25 for j = 0 up to 5.0 for j = 5.
    const double w0 = 1.25 + 0.75 * j;
    // Converts the centre frequency to radians per sample for this wavelet's sigma.
    const double w = w0 / (std::sqrt(2.0) * s);
    // Centres the taps on 143: for 17 taps, t0 is 135 and the taps cover 135 to 151.
    const int t0 = 143 - (length - 1) / 2;
    CVector h(N);
    for (int m = 0; m < length; ++m) {
        // Symmetric about the centre; an even length such as 22 gives d from -10.5 to 10.5.
        const double d = m - (length - 1) / 2.0;
        const std::complex<double> carrier(std::cos(w * d), std::sin(w * d));
        // Carrier minus the Morlet correction term, under a Gaussian envelope and scaled by the
        // wavelet's amplitude.
        h[t0 + m] = amplitudes[j] * (carrier - std::exp(-w0 * w0 / 2)) * std::exp(-d * d / (2 * s * s));
    }
    return Forward(h);
}

struct Reference {
    CVector phi = ReferencePhi();
    std::vector<CVector> psi = [] {
        std::vector<CVector> all;
        for (int j = 0; j < J; ++j) {
            all.push_back(ReferencePsi(j));
        }
        return all;
    }();
};

const Reference& Filters()
{
    // Built on first use and shared by all tests; a function-local static is initialised only
    // once.
    static const Reference reference;
    return reference;
}

// Sample positions as defined: scales and products in float, truncated.
struct Position {
    int index;
    double fraction;
};

Position RowPosition(int r)
{
    // Position computed in float and truncated, as the library does: r = 1 gives 5.76, so index 5
    // and fraction about 0.76.
    const float y = static_cast<float>(r) * (288.0f / 50.0f);
    return {static_cast<int>(y), static_cast<double>(y) - static_cast<int>(y)};
}

Position ColumnPosition(int c)
{
    // c = 1 gives 1.2, so index 1 and fraction about 0.2.
    const float x = static_cast<float>(c) * (6.0f / 5.0f);
    return {static_cast<int>(x), static_cast<double>(x) - static_cast<int>(x)};
}

// The whole transform in double: band-pass, modulus, low-pass, modulus, then the
// resampling with the cross weights exchanged.
std::vector<double> ReferenceRun(const std::vector<float>& in)
{
    CVector x(N);
    for (int t = 0; t < N; ++t) {
        x[t] = in[t];
    }
    const CVector spectrum = Forward(x);
    std::vector<std::vector<double>> coefficients(J, std::vector<double>(N));
    for (int k = 0; k < J; ++k) {
        CVector band(N);
        for (int i = 0; i < N; ++i) {
            // A pointwise product of spectra is a circular convolution with the wavelet.
            band[i] = spectrum[i] * Filters().psi[k][i];
        }
        CVector modulus = Inverse(band);
        for (auto& value : modulus) {
            // First modulus, still kept as complex so the next DFT can take it.
            value = std::abs(value);
        }
        CVector lowPass = Forward(modulus);
        for (int i = 0; i < N; ++i) {
            // Low-pass with phi in the frequency domain.
            lowPass[i] *= Filters().phi[i];
        }
        const CVector smoothed = Inverse(lowPass);
        for (int i = 0; i < N; ++i) {
            // Second modulus gives the real coefficient of wavelet k at each sample.
            coefficients[k][i] = std::abs(smoothed[i]);
        }
    }
    std::vector<double> out(250);
    for (int c = 0; c < 5; ++c) {
        const Position x0 = ColumnPosition(c);
        for (int r = 0; r < 50; ++r) {
            const Position y0 = RowPosition(r);
            const double fx = x0.fraction;
            const double fy = y0.fraction;
            // Coefficients are stored by wavelet, so S(row, column) reads
            // coefficients[column][row].
            auto S = [&](int row, int column) { return coefficients[column][row]; };
            // Cross weights exchanged: the sample one row down gets fx (1 - fy) and the one one
            // column over gets fy (1 - fx). The largest indices read are row 283 (r = 49) and
            // column 5 (c = 4), both inside 288 x 6.
            out[c * 50 + r] = S(y0.index, x0.index) * (1 - fx) * (1 - fy) +
                              S(y0.index + 1, x0.index) * fx * (1 - fy) +
                              S(y0.index, x0.index + 1) * fy * (1 - fx) +
                              S(y0.index + 1, x0.index + 1) * fx * fy;
        }
    }
    return out;
}

TEST(ScatteringFilters, EveryEntryAgreesWithTheConstructionInDouble)
{
    const ScatteringFilters& filters = GetScatteringFilters();
    ASSERT_EQ(filters.filterBankPsi.size(), static_cast<size_t>(J));
    ASSERT_EQ(filters.filterPhi.size(), static_cast<size_t>(N));
    double worst = 0.0;
    for (int k = 0; k < N; ++k) {
        // Keeps the largest absolute difference of any entry of phi or any wavelet from the
        // reference.
        worst = std::max(worst, std::abs(std::complex<double>(filters.filterPhi[k]) - Filters().phi[k]));
    }
    for (int j = 0; j < J; ++j) {
        ASSERT_EQ(filters.filterBankPsi[j].size(), static_cast<size_t>(N));
        for (int k = 0; k < N; ++k) {
            worst = std::max(worst,
                             std::abs(std::complex<double>(filters.filterBankPsi[j][k]) - Filters().psi[j][k]));
        }
    }
    // The library stores filters as complex float, so agreement is asked only to 2e-6.
    EXPECT_LE(worst, 2e-6);
}

TEST(ScatteringFilters, TellingValues)
{
    const ScatteringFilters& filters = GetScatteringFilters();
    struct Value {
        const char* what;
        std::complex<float> got;
        std::complex<double> expected;
    };
    const Value values[] = {
        {"phi[0]", filters.filterPhi[0], {1.0, 0.0}},
        {"phi[1]", filters.filterPhi[1], {-0.996857, -0.021751}},
        {"phi[144]", filters.filterPhi[144], {0.000058, 0.0}},
        {"psi0[0]", filters.filterBankPsi[0][0], {0.602697, 0.0}},
        {"psi5[0]", filters.filterBankPsi[5][0], {0.008367, 0.0}},
    };
    for (const Value& value : values) {
        // Each part of each pinned value must match within 2e-6.
        EXPECT_NEAR(value.got.real(), value.expected.real(), 2e-6) << value.what;
        EXPECT_NEAR(value.got.imag(), value.expected.imag(), 2e-6) << value.what;
    }
}

TEST(ScatteringFilters, WaveletsPeakBetween32And37AndNarrowFromFirstToLast)
{
    const ScatteringFilters& filters = GetScatteringFilters();
    std::vector<int> widths;
    for (int j = 0; j < J; ++j) {
        const auto& psi = filters.filterBankPsi[j];
        const auto peak = std::max_element(psi.begin(), psi.end(),
                                           [](auto a, auto b) { return std::abs(a) < std::abs(b); });
        const int at = static_cast<int>(peak - psi.begin());
        EXPECT_GE(at, 32) << "wavelet " << j;
        EXPECT_LE(at, 37) << "wavelet " << j;
        // Width is the number of bins whose magnitude is at least half the peak.
        widths.push_back(static_cast<int>(std::count_if(
            psi.begin(), psi.end(), [&](auto v) { return std::abs(v) >= std::abs(*peak) / 2; })));
    }
    EXPECT_EQ(filters.filterBankPsi[0].size(), static_cast<size_t>(N));
    for (int j = 1; j < J; ++j) {
        // Each wavelet must be strictly narrower in frequency than the one before it.
        EXPECT_LT(widths[j], widths[j - 1]) << "wavelet " << j << " is not narrower than wavelet " << j - 1;
    }
}

std::vector<float> Signal(const std::function<float(int)>& sample, int length = N)
{
    std::vector<float> signal(length);
    for (int t = 0; t < length; ++t) {
        // Each sample comes from the given function of its index.
        signal[t] = sample(t);
    }
    return signal;
}

TEST(ScatteringTransform, AgreesWithADoublePrecisionComputationOfTheFormulas)
{
    // A fixed seed keeps the random cases the same on every run.
    std::mt19937 random(20240611);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    struct Case {
        std::string name;
        std::vector<float> signal;
    };
    const std::vector<Case> cases = {
        {"white noise", Signal([&](int) { return noise(random); })},
        {"noise of 24-bit scale", Signal([&](int) { return 3000.0f * noise(random); })},
        {"sine of 30 cycles", Signal([](int t) { return static_cast<float>(std::sin(2 * Pi * 30 * t / N)); })},
        {"decaying burst",
         Signal([&](int t) { return static_cast<float>(std::exp(-std::abs(t - 100) / 20.0) * std::sin(0.7 * t)); })},
        {"impulse", Signal([](int t) { return t == 60 ? 5.0f : 0.0f; })},
        {"step with offset", Signal([](int t) { return t < 150 ? 2.0f : -1.0f; })},
    };
    ScatteringTransform transform;
    for (const Case& test : cases) {
        // Run gets a copy, and the untouched test.signal goes to ReferenceRun.
        std::vector<float> in = test.signal;
        std::vector<float> out(250, -1.0f);
        transform.Run(in, out);
        const std::vector<double> expected = ReferenceRun(test.signal);
        const double largest = *std::max_element(expected.begin(), expected.end());
        // A positive largest feature makes the absolute part of the tolerance below non-zero.
        ASSERT_GT(largest, 0.0) << test.name;
        for (int i = 0; i < 250; ++i) {
            // Tolerance is 1e-4 of the feature plus 1e-6 of the largest one, so features near zero
            // are not held to a relative bound that float rounding cannot meet.
            EXPECT_NEAR(out[i], expected[i], 1e-4 * std::abs(expected[i]) + 1e-6 * largest)
                << test.name << ", feature " << i << " (row " << i % 50 << ", column " << i / 50 << ")";
        }
    }
}

TEST(ScatteringTransform, ZerosGiveZeros)
{
    ScatteringTransform transform;
    std::vector<float> in(N, 0.0f);
    // Pre-filled with 7, so zeros prove every output was written.
    std::vector<float> out(250, 7.0f);
    transform.Run(in, out);
    EXPECT_EQ(out, std::vector<float>(250, 0.0f));
}

TEST(ScatteringTransform, ReadsOnlyTheFirst288ValuesAndPadsAShorterInputWithZeros)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // 432 values, 144 more than the transform reads.
    const std::vector<float> base = Signal([&](int) { return uniform(random); }, 432);
    ScatteringTransform transform;

    std::vector<float> first288(base.begin(), base.begin() + N);
    std::vector<float> expected(250);
    transform.Run(first288, expected);

    std::vector<float> whole = base;
    std::vector<float> out(250);
    // The extra 144 values must not change the result.
    transform.Run(whole, out);
    EXPECT_EQ(out, expected) << "values past the 288th changed the result";

    std::vector<float> shortInput(base.begin(), base.begin() + 200);
    std::vector<float> padded = shortInput;
    padded.resize(N, 0.0f);
    std::vector<float> fromPadded(250);
    transform.Run(padded, fromPadded);
    std::vector<float> fromShort(250);
    transform.Run(shortInput, fromShort);
    // 200 values give the same result as those 200 followed by 88 zeros.
    EXPECT_EQ(fromShort, fromPadded);

    std::vector<float> empty;
    // out still holds results from the earlier run, so all zeros here show the empty input
    // overwrote all 250 values.
    transform.Run(empty, out);
    EXPECT_EQ(out, std::vector<float>(250, 0.0f));
}

TEST(ScatteringTransform, WritesOnlyTheFirst250ValuesOrWhatFits)
{
    std::vector<float> in = Signal([](int t) { return static_cast<float>(t % 7) - 3.0f; });
    ScatteringTransform transform;
    std::vector<float> full(250);
    transform.Run(in, full);

    // Pre-filled with 9 so untouched tail values can be seen.
    std::vector<float> longer(260, 9.0f);
    transform.Run(in, longer);
    EXPECT_EQ(std::vector<float>(longer.begin(), longer.begin() + 250), full);
    EXPECT_EQ(std::vector<float>(longer.begin() + 250, longer.end()), std::vector<float>(10, 9.0f));

    std::vector<float> shorter(10);
    transform.Run(in, shorter);
    // A 10-value output gets the first 10 features.
    EXPECT_EQ(shorter, std::vector<float>(full.begin(), full.begin() + 10));
}

TEST(ScatteringTransform, ARunDoesNotDependOnThePreviousOne)
{
    std::vector<float> a = Signal([](int t) { return static_cast<float>(std::sin(0.3 * t)); });
    std::vector<float> b = Signal([](int t) { return t % 2 ? 4.0f : -4.0f; });
    ScatteringTransform transform;
    std::vector<float> first(250);
    transform.Run(a, first);
    std::vector<float> other(250);
    // A different signal in between must leave no trace in the next run of a.
    transform.Run(b, other);
    std::vector<float> again(250);
    transform.Run(a, again);
    EXPECT_EQ(again, first);

    ScatteringTransform fresh;
    std::vector<float> fromFresh(250);
    // A new instance agrees with a used one, so nothing carries over from construction or earlier
    // runs.
    fresh.Run(a, fromFresh);
    EXPECT_EQ(fromFresh, first);
}

// Resampling a 288 x 6 source to 50 x 5, with the positions worked out in integers:
// row r sits at 5.76 r, column c at 1.2 c.
struct ExactPosition {
    int index;
    float fraction;
};

// Integer arithmetic gives exact positions: r = 1 gives index 5, fraction 0.76; r = 49 gives 28224
// / 100, so index 282, fraction 0.24.
ExactPosition ExactRow(int r) { return {r * 576 / 100, static_cast<float>(r * 576 % 100) / 100.0f}; }
// c = 1 gives index 1, fraction 0.2; c = 4 gives index 4, fraction 0.8.
ExactPosition ExactColumn(int c) { return {c * 12 / 10, static_cast<float>(c * 12 % 10) / 10.0f}; }

std::vector<float> Resample288x6(const std::function<float(int, int)>& source)
{
    Eigen::MatrixXf src(N, J);
    for (int i = 0; i < N; ++i) {
        for (int k = 0; k < J; ++k) {
            src(i, k) = source(i, k);
        }
    }
    std::vector<float> out(250, -1.0f);
    // Eigen maps are column-major by default, so feature c * 50 + r is row r of column c.
    Eigen::Map<Eigen::MatrixXf> dst(out.data(), 50, 5);
    ScatteringTransform transform;
    transform.ResizeBilinear(src, N, J, dst, 50, 5);
    return out;
}

TEST(ScatteringResampling, RowIndexSourceGivesTruncatedRowPlusColumnFraction)
{
    // With the exchanged weights, a source equal to the row index resamples to the truncated row
    // plus the column fraction: the row parts sum to y0 (1 - fx) + (y0 + 1) fx, which is y0 + fx.
    const std::vector<float> out = Resample288x6([](int row, int) { return static_cast<float>(row); });
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 50; ++r) {
            const float expected = static_cast<float>(ExactRow(r).index) + ExactColumn(c).fraction;
            EXPECT_NEAR(out[c * 50 + r], expected, 1e-4f) << "row " << r << ", column " << c;
        }
    }
    // In column 0 the fraction is 0: rows 0, 5.76, 11.52 and 17.28 truncate to 0, 5, 11 and 17.
    const float firstRows[] = {0.0f, 5.0f, 11.0f, 17.0f};
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(out[r], firstRows[r]) << "row " << r;
    }
    // Row 49 sits at 282.24, so it truncates to 282.
    EXPECT_FLOAT_EQ(out[49], 282.0f);
}

TEST(ScatteringResampling, ColumnIndexSourceGivesTruncatedColumnPlusRowFraction)
{
    // By the same working with the exchanged weights, a column-index source gives the truncated
    // column plus the row fraction.
    const std::vector<float> out = Resample288x6([](int, int column) { return static_cast<float>(column); });
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 50; ++r) {
            const float expected = static_cast<float>(ExactColumn(c).index) + ExactRow(r).fraction;
            EXPECT_NEAR(out[c * 50 + r], expected, 1e-4f) << "row " << r << ", column " << c;
        }
    }
    // Row 1 of column 0: column 0 plus row fraction 0.76.
    EXPECT_NEAR(out[1], 0.76f, 1e-6f);
}

TEST(ScatteringResampling, ASourceNoLargerThanTheDestinationRepeatsItsLastRowAndColumn)
{
    // 2 x 2 up to 4 x 3: rows sit at 0, 0.5, 1, 1.5 and columns at 0, 2/3, 4/3, so
    // the last row and column have no neighbour beyond them.
    Eigen::MatrixXf src(2, 2);
    // The comma initialiser fills by rows: 1 and 2 in row 0, 3 and 4 in row 1.
    src << 1.0f, 2.0f, 3.0f, 4.0f;
    std::vector<float> out(12, -1.0f);
    Eigen::Map<Eigen::MatrixXf> dst(out.data(), 4, 3);
    ScatteringTransform transform;
    transform.ResizeBilinear(src, 2, 2, dst, 4, 3);
    // With the exchanged weights: S00 (1-fx)(1-fy) + S10 fx (1-fy) + S01 fy (1-fx) + S11 fx fy.
    auto value = [&](int y0, int y1, float fy, int x0, int x1, float fx) {
        return src(y0, x0) * (1 - fx) * (1 - fy) + src(y1, x0) * fx * (1 - fy) + src(y0, x1) * fy * (1 - fx) +
               src(y1, x1) * fx * fy;
    };
    const float third = 2.0f / 3.0f;
    // Where a row or column has no neighbour, both indices are the last one: row 1 pairs with 1,
    // and column 4/3 pairs column 1 with itself at fraction 1/3.
    const float expected[3][4] = {
        {value(0, 1, 0, 0, 1, 0), value(0, 1, 0.5f, 0, 1, 0), value(1, 1, 0, 0, 1, 0), value(1, 1, 0.5f, 0, 1, 0)},
        {value(0, 1, 0, 0, 1, third), value(0, 1, 0.5f, 0, 1, third), value(1, 1, 0, 0, 1, third),
         value(1, 1, 0.5f, 0, 1, third)},
        {value(0, 1, 0, 1, 1, 1 - third), value(0, 1, 0.5f, 1, 1, 1 - third), value(1, 1, 0, 1, 1, 1 - third),
         value(1, 1, 0.5f, 1, 1, 1 - third)},
    };
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(out[c * 4 + r], expected[c][r], 1e-5f) << "row " << r << ", column " << c;
        }
    }

    // A constant source resized to a larger destination in both directions must stay constant
    // everywhere.
    Eigen::MatrixXf constant = Eigen::MatrixXf::Constant(3, 1, 2.5f);
    std::vector<float> wide(35);
    Eigen::Map<Eigen::MatrixXf> wideDst(wide.data(), 5, 7);
    transform.ResizeBilinear(constant, 3, 1, wideDst, 5, 7);
    for (float v : wide) {
        EXPECT_FLOAT_EQ(v, 2.5f);
    }
}

TEST(ScatteringResampling, StaysInsideSourceAndDestinationWhatEverTheCountsSay)
{
    Eigen::MatrixXf src = Eigen::MatrixXf::Constant(4, 2, 1.0f);
    std::vector<float> out(6, -1.0f);
    Eigen::Map<Eigen::MatrixXf> dst(out.data(), 3, 2);
    ScatteringTransform transform;

    // Zero destination rows, then negative destination columns: nothing is written.
    transform.ResizeBilinear(src, 4, 2, dst, 0, 2);
    transform.ResizeBilinear(src, 4, 2, dst, 3, -1);
    EXPECT_EQ(out, std::vector<float>(6, -1.0f)) << "a destination without rows or columns is left alone";

    // Counts larger than either matrix: reads and writes stay within them.
    transform.ResizeBilinear(src, 40, 20, dst, 30, 20);
    for (float v : out) {
        EXPECT_FLOAT_EQ(v, 1.0f);
    }
}

} // namespace
