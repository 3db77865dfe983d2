// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

// The single-sided amplitude spectrum of a block: with X the discrete
// Fourier transform of x·w over its N samples (w the window), bin k holds
// |X_k|·2/Σw for 0 < k < N/2, and |X_0|/Σw and, for an even N,
// |X_{N/2}|/Σw. A sine of amplitude A at a bin's centre reads A there.
// Bin k is at k / (N·interval) Hz. The transform is FFTW 3's real one.
enum class SpectrumWindow { Hann, Rectangular, FlatTop };

// "hann", "rect", "flattop": the names the command line takes.
QStringList spectrumWindowNames();
std::optional<SpectrumWindow> spectrumWindowNamed(const QString& name);
QString spectrumWindowName(SpectrumWindow window);

// The window over `n` samples, periodic (its period is n):
// - Hann: 0.5 - 0.5 cos(2πi/n);
// - rectangular: 1;
// - flat top: a0 - a1 cos(2πi/n) + a2 cos(4πi/n) - a3 cos(6πi/n)
//   + a4 cos(8πi/n), with a0..a4 = 0.21557895, 0.41663158, 0.277263158,
//   0.083578947, 0.006947368 (the values SciPy's get_window('flattop', n)
//   uses).
// A single sample's window is 1, as SciPy has it: the others would weigh
// it by 0.
std::vector<double> windowCoefficients(SpectrumWindow window, int n);

// Bins 0 to ⌊N/2⌋ of `values`; empty for no values. Any thread may call it.
std::vector<double> amplitudeSpectrum(std::span<const double> values, SpectrumWindow window);

// Bin k's frequency in Hz for N samples `interval` seconds apart: k / (N·interval).
double binFrequency(int bin, int samples, double interval);

// The bin of the largest amplitude other than DC (bin 0); none when the
// spectrum has no other bin, or none above the rounding the transform
// leaves, kRoundingLevel of the largest amplitude (DC's too): all zero, or
// next to nothing beside DC.
inline constexpr double kRoundingLevel = 1e-10;
std::optional<int> largestPeak(std::span<const double> amplitudes);
