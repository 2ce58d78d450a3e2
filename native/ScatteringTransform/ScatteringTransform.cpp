/*
 * Computes first-order scattering features for one 288-sample window. The filters are six Morlet
 * wavelets and a Gaussian low-pass. They are built once in double and kept in one shared object as
 * float spectra, and each transform copies them into its own Eigen matrices. Run convolves the
 * zero-padded window with each wavelet by multiplying spectra, takes the modulus, smooths it with
 * the low-pass and takes the modulus again, which fills one 288-row column per wavelet. The 288 x
 * 6 result is then resampled bilinearly to 50 x 5 and copied out.
 */
#include "ScatteringTransform.h"

#include <algorithm>
#include <cmath>

namespace Tolva::Computation {

namespace {

// Every filter fills a whole 288-sample buffer that is zero outside its taps, so its DFT
// multiplies directly with the signal's DFT as a circular convolution, delayed by the 143 samples
// its centre sits at.
constexpr int kLength = ScatteringTransform::SignalLength;
// Index of every filter's centre sample (left of centre for an even tap count).
constexpr int kCentre = 143;

struct WaveletShape {
    int taps;
    double sigma;
    double amplitude;
};

// Indexed by wavelet j. Each entry's taps are laid around kCentre, so the 17 taps of j = 0 occupy
// samples 135 to 151.
constexpr WaveletShape kWavelets[ScatteringTransform::NumOfWavelets] = {
    {17, 1.68246611, 0.653152648}, {22, 2.12137033, 0.577788880}, {27, 2.61091732, 0.518017618},
    {32, 3.15110711, 0.469453464}, {39, 3.74193969, 0.429214595}, {42, 4.38341507, 0.395329235},
};

// The filters are built in double and only their spectra are rounded to float.
std::vector<std::complex<float>> Spectrum(const std::vector<std::complex<double>>& filter)
{
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> spectrum(kLength);
    fft.fwd(spectrum.data(), filter.data(), kLength);
    return std::vector<std::complex<float>>(spectrum.begin(), spectrum.end());
}

// Gaussian low-pass of 27 taps (sigma 3.5) whose taps sum to 1.
std::vector<std::complex<float>> LowPass()
{
    // Gives d from -13 to 13, samples 130 to 156. Dividing by the sum makes bin 0 of the spectrum
    // 1, so smoothing keeps the mean.
    constexpr int halfWidth = 13;
    constexpr double sigma = 3.5;
    std::vector<std::complex<double>> filter(kLength);
    double sum = 0.0;
    for (int d = -halfWidth; d <= halfWidth; ++d) {
        const double tap = std::exp(-d * d / (2.0 * sigma * sigma));
        filter[kCentre + d] = tap;
        sum += tap;
    }
    for (std::complex<double>& tap : filter) {
        tap /= sum;
    }
    return Spectrum(filter);
}

// Complex Morlet wavelet j: centre frequency w0 / (sqrt(2) sigma) radians per
// sample, with the term that gives it zero mean.
std::vector<std::complex<float>> Wavelet(int j)
{
    const WaveletShape& shape = kWavelets[j];
    // Worked: j = 0 gives w0 = 1.25 and omega about 0.525 rad/sample; j = 5 gives w0 = 5.0 and
    // omega about 0.81.
    const double w0 = 1.25 + 0.75 * j;
    const double omega = w0 / (std::sqrt(2.0) * shape.sigma);
    const double correction = std::exp(-w0 * w0 / 2.0);
    const double middle = (shape.taps - 1) / 2.0;
    // For an even count such as 22, middle is 10.5 but first is 143 - 10 = 133. The taps then span
    // 133 to 154, and the envelope peaks between 143 and 144.
    const int first = kCentre - (shape.taps - 1) / 2;
    std::vector<std::complex<double>> filter(kLength);
    for (int m = 0; m < shape.taps; ++m) {
        const double d = m - middle;
        const double envelope = std::exp(-d * d / (2.0 * shape.sigma * shape.sigma));
        filter[first + m] = shape.amplitude * (std::polar(1.0, omega * d) - correction) * envelope;
    }
    return Spectrum(filter);
}

// sqrt(re^2 + im^2) directly: the library's hypot guards against overflow these
// values never reach and took half of the transform's time.
float Modulus(const std::complex<float>& value)
{
    return std::sqrt(value.real() * value.real() + value.imag() * value.imag());
}

// Where destination index i samples the source: the truncated position and its
// fraction, with both neighbours kept inside the source.
struct SamplePosition {
    long first;
    long next;
    float fraction;
};

SamplePosition Position(long index, float scale, long last)
{
    // Destination 0 always samples source 0. Positions are never negative, so truncation is a
    // floor. Worked: index 49 at scale 5.76 gives 282.24, so first = 282, next = 283 and the
    // fraction is 0.24.
    const float position = static_cast<float>(index) * scale;
    const long truncated = static_cast<long>(position);
    // Once truncated reaches last, next equals first and both weights fall on the same sample.
    return {std::min(truncated, last), std::min(truncated + 1, last), position - static_cast<float>(truncated)};
}

ScatteringFilters BuildFilters()
{
    ScatteringFilters filters;
    for (int j = 0; j < ScatteringTransform::NumOfWavelets; ++j) {
        filters.filterBankPsi.push_back(Wavelet(j));
    }
    filters.filterPhi = LowPass();
    return filters;
}

} // namespace

const ScatteringFilters& GetScatteringFilters()
{
    // A function-local static, so it is built once even under concurrent first calls, and every
    // call returns the same object.
    static const ScatteringFilters filters = BuildFilters();
    return filters;
}

ScatteringTransform::ScatteringTransform()
    : m_numOfWavelets(NumOfWavelets),
      m_signalLength(SignalLength),
      m_psi(SignalLength, NumOfWavelets),
      m_phi(SignalLength),
      m_coefficients(SignalLength, NumOfWavelets),
      m_signalSpectrum(SignalLength),
      m_waveletSpectrum(SignalLength),
      m_modulus(SignalLength),
      m_lowPassSpectrum(SignalLength),
      m_smoothed(SignalLength),
      m_signal(SignalLength),
      m_features(NumOfFeatureRows, NumOfFeatureColumns)
{
    const ScatteringFilters& filters = GetScatteringFilters();
    for (int k = 0; k < m_numOfWavelets; ++k) {
        // Column k holds wavelet k's spectrum; the Map reads exactly 288 values, the length every
        // built filter has.
        m_psi.col(k) = Eigen::Map<const Eigen::VectorXcf>(filters.filterBankPsi[k].data(), m_signalLength);
    }
    m_phi = Eigen::Map<const Eigen::VectorXcf>(filters.filterPhi.data(), m_signalLength);
}

void ScatteringTransform::Run(std::vector<float>& in, std::vector<float>& out)
{
    const long count = std::min<long>(static_cast<long>(in.size()), m_signalLength);
    // Zeroing first is what pads a short input; otherwise the previous call's samples would remain
    // past count.
    m_signal.setZero();
    std::copy_n(in.begin(), count, m_signal.data());
    m_fftSignal.fwd(m_signalSpectrum.data(), m_signal.data(), m_signalLength);

    for (int k = 0; k < m_numOfWavelets; ++k) {
        m_waveletSpectrum = m_signalSpectrum.cwiseProduct(m_psi.col(k));
        m_fftWavelet.inv(m_modulus.data(), m_waveletSpectrum.data(), m_signalLength);
        for (std::complex<float>& value : m_modulus) {
            // Stores the modulus as the real part with a zero imaginary part, so the next forward
            // FFT transforms a real signal.
            value = Modulus(value);
        }
        m_fftModulus.fwd(m_lowPassSpectrum.data(), m_modulus.data(), m_signalLength);
        m_lowPassSpectrum = m_lowPassSpectrum.cwiseProduct(m_phi);
        m_fftLowPass.inv(m_smoothed.data(), m_lowPassSpectrum.data(), m_signalLength);
        for (int i = 0; i < m_signalLength; ++i) {
            // The modulus and the low-pass taps are both real and non-negative, so the smoothed
            // values are too, up to rounding; the modulus drops the rounding's imaginary part.
            m_coefficients(i, k) = Modulus(m_smoothed[i]);
        }
    }

    // Column-major, so feature (r, c) lands at out[c * 50 + r].
    Eigen::Map<Eigen::MatrixXf> features(m_features.data(), NumOfFeatureRows, NumOfFeatureColumns);
    ResizeBilinear(m_coefficients, m_signalLength, m_numOfWavelets, features, NumOfFeatureRows,
                   NumOfFeatureColumns);
    // An out shorter than 250 receives only its length; the remaining features are dropped.
    std::copy_n(m_features.data(), std::min<size_t>(out.size(), NumOfFeatures), out.begin());
}

void ScatteringTransform::ResizeBilinear(Eigen::MatrixXf& src, long srcRows, long srcCols,
                                         Eigen::Map<Eigen::MatrixXf>& dst, long dstRows, long dstCols)
{
    if (dstRows <= 0 || dstCols <= 0) {
        return;
    }
    // Clipped to the source's real size, with an early return when the source is empty.
    const long lastRow = std::min<long>(srcRows, src.rows()) - 1;
    const long lastCol = std::min<long>(srcCols, src.cols()) - 1;
    if (lastRow < 0 || lastCol < 0) {
        return;
    }
    const long rows = std::min<long>(dstRows, dst.rows());
    const long cols = std::min<long>(dstCols, dst.cols());
    // The scales use the requested sizes, not the clipped ones. For Run's call, sy = 288 / 50 =
    // 5.76 and sx = 6 / 5 = 1.2.
    const float sy = static_cast<float>(srcRows) / static_cast<float>(dstRows);
    const float sx = static_cast<float>(srcCols) / static_cast<float>(dstCols);
    for (long c = 0; c < cols; ++c) {
        const SamplePosition x = Position(c, sx, lastCol);
        for (long r = 0; r < rows; ++r) {
            const SamplePosition y = Position(r, sy, lastRow);
            // Worked at r = 49, c = 4 of Run's call: fx = 0.8 and fy = 0.24 give weights 0.152,
            // 0.608, 0.048 and 0.192 to the four terms below in order, summing to 1.
            const float fx = x.fraction;
            const float fy = y.fraction;
            // The next row's sample takes the column fraction and the next column's the
            // row fraction: exchanged against the textbook weights, and meant so.
            dst(r, c) = src(y.first, x.first) * (1.0f - fx) * (1.0f - fy) + src(y.next, x.first) * fx * (1.0f - fy) +
                        src(y.first, x.next) * fy * (1.0f - fx) + src(y.next, x.next) * fx * fy;
        }
    }
}

} // namespace Tolva::Computation
