/*
 * Computes amplitude spectra in two independent ways for comparison. The first routine is a
 * radix-2 transform in float that reads samples from the buffer, finds the peak and overwrites the
 * buffer with scaled display values; the second is a direct double-precision sum that leaves its
 * input alone. The first needs n of at least 1 and max(n, L) entries in the buffer, and its float
 * roundings and order of operations are part of the result.
 */
#include "ReferenceSpectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tarvell::dsp::test {

SpectrumPair ReferenceSpectrum(std::vector<std::int16_t>& buffer, int n, float intervalUs) {
    const float lnN = static_cast<float>(std::log(static_cast<double>(n)));
    // The exponent is log2(n) + 0.1 cut to an integer: 955 gives 9.9994, so 9 and L = 512, while
    // 956 gives 10.0009 and L = 1024.
    int e = static_cast<int>(static_cast<double>(lnN) / std::log(2.0) + 0.1);
    e = std::clamp(e, 8, 12);
    const int L = 1 << e;

    std::vector<float> re(L, 0.0f);
    std::vector<float> im(L, 0.0f);
    float s = 0.0f;
    if (n >= L) {
        for (int k = 0; k < L; ++k)
            re[k] = buffer[k];
        s = static_cast<float>(2.0 / L);
    } else {
        for (int k = 0; k < n; ++k)
            re[k] = buffer[k];
        s = static_cast<float>(2.0 / n);
    }

    int j = 0;
    // j follows i with its bits reversed, by carrying from the top bit down, and i < j swaps each
    // pair once. The loop must stop before i = L - 1: there j is all ones, k would reach 0 and the
    // while loop would not end.
    for (int i = 0; i < L - 1; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = L / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    std::vector<float> wRe(L);
    std::vector<float> wIm(L);
    const float step = static_cast<float>(2.0 * std::numbers::pi / L);
    for (int d = 0; d < L; ++d) {
        const float theta = static_cast<float>(d) * step;
        wRe[d] = static_cast<float>(std::cos(static_cast<double>(theta)));
        wIm[d] = static_cast<float>(-std::sin(static_cast<double>(theta)));
    }

    for (int m = 1; m < L; m *= 2) {
        for (int q = 0; q < m; ++q) {
            const float uRe = wRe[q * L / (2 * m)];
            const float uIm = wIm[q * L / (2 * m)];
            for (int g = q; g < L; g += 2 * m) {
                float tRe = re[g + m];
                float tIm = im[g + m];
                if (q != 0) {
                    tRe = uRe * re[g + m] - uIm * im[g + m];
                    tIm = uRe * im[g + m] + uIm * re[g + m];
                }
                // The sums below overwrite index g, so the differences that need its old value
                // come first.
                re[g + m] = re[g] - tRe;
                im[g + m] = im[g] - tIm;
                re[g] = re[g] + tRe;
                im[g] = im[g] + tIm;
            }
        }
    }

    re[0] = static_cast<float>(std::sqrt(static_cast<double>(re[0] * re[0] + im[0] * im[0]))) * s;
    // Adds the power of the mirror bin L - k; the upper half is read but not written here, so
    // storing into re[k] disturbs no later bin.
    for (int k = 1; k < L / 2; ++k) {
        const float sum =
            im[k] * im[k] + re[k] * re[k] + re[L - k] * re[L - k] + im[L - k] * im[L - k];
        re[k] = static_cast<float>(std::sqrt(static_cast<double>(sum))) * s;
    }

    float peak = std::fabs(re[0]);
    int p = 0;
    for (int k = 1; k < L / 2; ++k) {
        if (std::fabs(re[k]) > peak) {
            peak = std::fabs(re[k]);
            p = k;
        }
    }
    const float r = static_cast<float>((1000000.0 / L) / static_cast<double>(intervalUs));
    const SpectrumPair pair{static_cast<float>(p) * r, r};

    if (peak == 0.0f)
        peak = 1.0f;
    const float u = static_cast<float>(static_cast<double>(peak) / 65535.0);
    // Amplitude 0 gives v = -32767 and is stored as 32767; the peak gives 32768 and is stored as
    // -32768. Halving with a sign change below turns these into -16383 and 16384.
    for (int jj = 0; jj < L / 2; ++jj) {
        const int v = static_cast<int>(static_cast<double>(re[jj] / u) - 32767.0);
        buffer[jj] = static_cast<std::int16_t>(-v);
    }
    for (int jj = L / 2; jj < L; ++jj)
        buffer[jj] = buffer[jj - 1];
    // Runs to n, not L: padded entries keep the unhalved value, and for n above L the old samples
    // past L are halved too.
    for (int jj = 0; jj < n; ++jj)
        buffer[jj] = static_cast<std::int16_t>(-(buffer[jj] / 2));
    if (n >= 2)
        buffer[n - 1] = buffer[n - 2];
    return pair;
}

std::vector<double> DftAmplitudes(const std::vector<std::int16_t>& samples, int n, int length) {
    const int used = std::min(n, length);
    const double scale = 2.0 / (n >= length ? length : n);
    std::vector<double> cosine(static_cast<std::size_t>(length));
    std::vector<double> sine(static_cast<std::size_t>(length));
    for (int d = 0; d < length; ++d) {
        cosine[d] = std::cos(2.0 * std::numbers::pi * d / length);
        sine[d] = std::sin(2.0 * std::numbers::pi * d / length);
    }
    std::vector<double> power(length, 0.0);
    for (int k = 0; k < length; ++k) {
        double sumRe = 0.0;
        double sumIm = 0.0;
        for (int t = 0; t < used; ++t) {
            const int d = (k * t) % length;
            sumRe += samples[t] * cosine[d];
            sumIm -= samples[t] * sine[d];
        }
        power[k] = sumRe * sumRe + sumIm * sumIm;
    }
    std::vector<double> amplitude(length / 2);
    amplitude[0] = std::sqrt(power[0]) * scale;
    for (int k = 1; k < length / 2; ++k)
        amplitude[k] = std::sqrt(power[k] + power[length - k]) * scale;
    return amplitude;
}

} // namespace tarvell::dsp::test
