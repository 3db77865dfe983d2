// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>

namespace {

constexpr std::array<double, 5> kFlatTop = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};
template <typename T>
using FftwArray = std::unique_ptr<T[], FftwFree>;

// FFTW's planner (fftw_plan_*, fftw_destroy_plan) shares its tables between
// plans and must be called by one thread at a time; executing a plan is
// thread-safe. So every plan is made and destroyed under g_planner's lock,
// and executed outside it through the new-array function, on arrays of
// each caller's own. Those come from fftw_malloc, as the arrays it was
// planned on did, so that they have the alignment the plan expects.
// FFTW_ESTIMATE plans without timing trial runs: quick, the same plan on
// every run, so the same figures.
std::mutex g_planner;

class RealPlan {
public:
    explicit RealPlan(int n) : m_n(n)
    {
        const FftwArray<double> in(static_cast<double*>(fftw_malloc(sizeof(double) * std::size_t(n))));
        const FftwArray<fftw_complex> out(
            static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * std::size_t(n / 2 + 1))));
        const std::lock_guard lock(g_planner);
        m_plan = fftw_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_ESTIMATE);
    }
    ~RealPlan()
    {
        const std::lock_guard lock(g_planner);
        fftw_destroy_plan(m_plan);
    }
    RealPlan(const RealPlan&) = delete;
    RealPlan& operator=(const RealPlan&) = delete;

    int size() const { return m_n; }
    void execute(double* in, fftw_complex* out) const { fftw_execute_dft_r2c(m_plan, in, out); }

private:
    int m_n;
    fftw_plan m_plan = nullptr;
};

// What a spectrum of n samples needs: the plan, and each window with its
// sum, made once for the size.
struct SizeTables {
    explicit SizeTables(int n) : plan(n)
    {
        for (const SpectrumWindow window : {SpectrumWindow::Hann, SpectrumWindow::Rectangular, SpectrumWindow::FlatTop}) {
            const auto i = std::size_t(window);
            windows[i] = windowCoefficients(window, n);
            weights[i] = std::accumulate(windows[i].begin(), windows[i].end(), 0.0);
        }
    }

    RealPlan plan;
    std::array<std::vector<double>, 3> windows;
    std::array<double, 3> weights{};
};

// The tables of the last few block sizes (nearly always 4000, the full
// block), shared with whoever uses them, so that tables dropped from the
// cache while another thread works with them live until it is done.
std::shared_ptr<const SizeTables> tablesFor(int n)
{
    constexpr std::size_t kKept = 4;
    static std::mutex cacheLock;
    static std::vector<std::shared_ptr<const SizeTables>> cache;
    {
        const std::lock_guard lock(cacheLock);
        for (const auto& tables : cache) {
            if (tables->plan.size() == n)
                return tables;
        }
    }
    auto tables = std::make_shared<const SizeTables>(n);
    std::shared_ptr<const SizeTables> dropped;  // destroyed outside the cache's lock
    const std::lock_guard lock(cacheLock);
    if (cache.size() == kKept) {
        dropped = std::move(cache.front());
        cache.erase(cache.begin());
    }
    cache.push_back(tables);
    return tables;
}

} // namespace

QStringList spectrumWindowNames()
{
    return {QStringLiteral("hann"), QStringLiteral("rect"), QStringLiteral("flattop")};
}

std::optional<SpectrumWindow> spectrumWindowNamed(const QString& name)
{
    for (const SpectrumWindow window : {SpectrumWindow::Hann, SpectrumWindow::Rectangular, SpectrumWindow::FlatTop}) {
        if (name == spectrumWindowName(window))
            return window;
    }
    return std::nullopt;
}

QString spectrumWindowName(SpectrumWindow window)
{
    switch (window) {
    case SpectrumWindow::Hann:
        return QStringLiteral("hann");
    case SpectrumWindow::Rectangular:
        return QStringLiteral("rect");
    case SpectrumWindow::FlatTop:
        return QStringLiteral("flattop");
    }
    return {};
}

std::vector<double> windowCoefficients(SpectrumWindow window, int n)
{
    std::vector<double> w(std::size_t(std::max(n, 0)), 1.0);
    if (n <= 1 || window == SpectrumWindow::Rectangular)
        return w;
    for (int i = 0; i < n; ++i) {
        const double phase = 2 * std::numbers::pi * i / n;
        if (window == SpectrumWindow::Hann) {
            w[std::size_t(i)] = 0.5 - 0.5 * std::cos(phase);
        } else {
            double sum = 0;
            for (std::size_t term = 0; term < kFlatTop.size(); ++term)
                sum += (term % 2 ? -1 : 1) * kFlatTop[term] * std::cos(double(term) * phase);
            w[std::size_t(i)] = sum;
        }
    }
    return w;
}

std::vector<double> amplitudeSpectrum(std::span<const double> values, SpectrumWindow window)
{
    const int n = int(values.size());
    if (n == 0)
        return {};
    const auto tables = tablesFor(n);
    const std::vector<double>& w = tables->windows[std::size_t(window)];
    const double weight = tables->weights[std::size_t(window)];
    const FftwArray<double> in(static_cast<double*>(fftw_malloc(sizeof(double) * std::size_t(n))));
    const FftwArray<fftw_complex> out(
        static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * std::size_t(n / 2 + 1))));
    for (int i = 0; i < n; ++i)
        in[std::size_t(i)] = values[std::size_t(i)] * w[std::size_t(i)];
    tables->plan.execute(in.get(), out.get());

    // Samples of 16 bits over at most a few thousand bins cannot overflow
    // the sum of squares, so std::hypot's care (and cost) is not needed.
    std::vector<double> amplitude(std::size_t(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k) {
        const double re = out[std::size_t(k)][0];
        const double im = out[std::size_t(k)][1];
        const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
        amplitude[std::size_t(k)] = std::sqrt(re * re + im * im) * (single ? 1 : 2) / weight;
    }
    return amplitude;
}

double binFrequency(int bin, int samples, double interval)
{
    return double(bin) / (double(samples) * interval);
}

std::optional<int> largestPeak(std::span<const double> amplitudes)
{
    if (amplitudes.size() < 2)
        return std::nullopt;
    const auto peak = std::max_element(amplitudes.begin() + 1, amplitudes.end());
    // 16-bit samples leave any true bin above some 1e-8 of the largest one;
    // double-precision rounding, some 1e-15.
    if (!(*peak > kRoundingLevel * std::max(*peak, amplitudes.front())))
        return std::nullopt;
    return int(peak - amplitudes.begin());
}
