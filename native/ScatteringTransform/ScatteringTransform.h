#pragma once

// First-order wavelet scattering of one SNC channel window: 288 samples in, 250
// features out (the smoothed modulus of six band-passed copies, resampled from
// 288 x 6 to 50 x 5).

#include <complex>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/FFT>

namespace Tolva::Computation {

// The frequency-domain filters every transform shares: six Morlet wavelets and
// one Gaussian low-pass, each the 288-point DFT of a short time-domain filter.
struct ScatteringFilters {
    std::vector<std::vector<std::complex<float>>> filterBankPsi;
    std::vector<std::complex<float>> filterPhi;
};

// Built once, on first use, and never changed; the library asks for them while it
// loads, so they exist before any handle.
const ScatteringFilters& GetScatteringFilters();

class ScatteringTransform {
public:
    static constexpr int NumOfWavelets = 6;
    static constexpr int SignalLength = 288;
    static constexpr int NumOfFeatureRows = 50;
    static constexpr int NumOfFeatureColumns = 5;
    static constexpr int NumOfFeatures = NumOfFeatureRows * NumOfFeatureColumns;

    ScatteringTransform();

    // Reads the first 288 values of `in` (a shorter input counts as padded with
    // zeros) and writes the 250 features, column after column, into the first
    // values of `out`, as many as it holds. Neither vector is resized.
    void Run(std::vector<float>& in, std::vector<float>& out);

    // Bilinear resampling of the top-left srcRows x srcCols of `src` into the top-left
    // dstRows x dstCols of `dst`. The weights of the two cross terms are exchanged
    // against the textbook formula: the features depend on it. Neighbours past the
    // source's last row or column are taken from that last row or column.
    void ResizeBilinear(Eigen::MatrixXf& src, long srcRows, long srcCols, Eigen::Map<Eigen::MatrixXf>& dst,
                        long dstRows, long dstCols);

    const Eigen::MatrixXf& GetCoefficients() const { return m_coefficients; }

private:
    int m_numOfWavelets;
    int m_signalLength;
    Eigen::MatrixXcf m_psi;
    Eigen::VectorXcf m_phi;
    // One per transform step, so that each keeps its own plan.
    Eigen::FFT<float> m_fftSignal;
    Eigen::FFT<float> m_fftWavelet;
    Eigen::FFT<float> m_fftModulus;
    Eigen::FFT<float> m_fftLowPass;
    Eigen::MatrixXf m_coefficients;
    Eigen::VectorXcf m_signalSpectrum;
    Eigen::VectorXcf m_waveletSpectrum;
    Eigen::VectorXcf m_modulus;
    Eigen::VectorXcf m_lowPassSpectrum;
    Eigen::VectorXcf m_smoothed;
    Eigen::VectorXf m_signal;
    Eigen::MatrixXf m_features;
};

} // namespace Tolva::Computation
