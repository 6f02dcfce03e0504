/*
 * Simulates a hammer-struck post in the frequency domain and turns the result into three noisy
 * 16-bit channels. A seed fixes the post, its record kind and its blows; the post is cut into
 * uniform segments, whose impedances are folded from the toe up into one impedance at the top.
 * Dividing the transform of the hammer force by that impedance and transforming back gives the
 * motion at the top, once with the toe and, where asked, once without, so that their difference is
 * the toe's echo. Noise and drift are added only afterwards, in the time domain. Random draws are
 * taken in a fixed order, so adding, removing or moving one changes what existing seeds produce.
 */
#include "wavemodel/WaveModel.h"

#include "gen/PostSignal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <utility>

namespace tarvell::wavemodel {
namespace {

using Complex = std::complex<double>;
using gen::Random;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kPulsePoints = 96;
// Aliasing of the response from one FFT period later is weighed down by this factor.
constexpr double kWrapSuppression = 1e-7;
constexpr double kConcreteLossUs = 0.3;

// a / b without the library's care for infinities and NaNs, which none of these values are:
// the careful division took a quarter of the run time.
Complex Div(Complex a, Complex b) {
    // Multiplying by the conjugate leaves only the real |b|^2 to divide by. b must not be zero.
    return a * std::conj(b) / std::norm(b);
}

// A uniform stretch of the chain. Impedances are over the post's own (the bare section's).
struct Segment {
    double top = 0.0;    // m
    double bottom = 0.0; // m
    double impedance = 1.0;
    double speed = 5000.0; // m/s
    double lossS = 0.0;    // Kelvin-Voigt time, s
    double plug = 0.0;     // added soil mass over the segment's own
    double damping = 0.0;  // shaft dashpot over the post's impedance, per metre
    double spring = 0.0;   // shaft spring over the bare post's mass per metre, rad^2/s^2
};

// The post as the wave sees it: segments from the top down, the load under the last one, the
// attachments, and where the toe's own structure begins (the footing's top, or the toe).
struct Chain {
    std::vector<Segment> segments;
    double loadResistance = 0.0; // over the last segment's impedance
    double loadSpringRad = 0.0;  // corner of the load's spring, rad/s
    double toeRegionTop = 0.0;   // m
    double capMassS = 0.0;       // cap's mass over the post's impedance, s
    bool bracket = false;
    double bracketDepth = 0.0;
    double bracketMassS = 0.0; // s
    // Natural angular frequency of the bracket's mass on its joint, rad/s; the next field is the
    // joint's damping ratio.
    double bracketJointRad = 0.0;
    double bracketJointDamping = 0.0;
};

// The hammer's force over its peak, at kPulsePoints even steps over the contact.
using Pulse = std::array<double, kPulsePoints>;

// Layers must be ordered from the top down and there must be at least one. A depth exactly on a
// border belongs to the layer below it, and anything deeper than the last border gets the last
// layer.
const SoilLayer& LayerAt(const Post& post, double depth) {
    for (const SoilLayer& layer : post.soil) {
        if (depth < layer.bottom) {
            return layer;
        }
    }
    return post.soil.back();
}

// Where the two changes overlap their ratios multiply: a splice of 1.5 over a reduced stretch of
// 0.6 gives 0.9. BuildChain asks at segment middles, so the open ends of the comparison do not
// matter.
double AreaRatioAt(const Post& post, double depth) {
    double ratio = 1.0;
    for (const auto& change : {post.splice, post.reduced}) {
        if (change && depth > change->depth && depth < change->depth + change->length) {
            ratio *= change->areaRatio;
        }
    }
    return ratio;
}

// Cuts the post at every depth where a property changes, so that what holds at a segment's middle
// holds over all of it. Any new depth-dependent property needs its borders among the cuts as well.
Chain BuildChain(const Post& post) {
    Chain chain;
    const bool footing = post.toe == ToeKind::Footing;
    const double footingTop = post.length - post.footingDepth;
    const double bottom = footing ? post.length + post.footingCover : post.length;
    std::vector<double> cuts{0.0, post.exposed, post.length, bottom};
    for (const SoilLayer& layer : post.soil) {
        cuts.push_back(layer.bottom);
    }
    for (const auto& change : {post.splice, post.reduced}) {
        if (change) {
            cuts.push_back(change->depth);
            cuts.push_back(change->depth + change->length);
        }
    }
    if (post.bracket) {
        cuts.push_back(post.bracketDepth);
    }
    if (footing) {
        cuts.push_back(footingTop);
    }
    // The last soil layer may end far below the post, as it does in drawn posts, and its border
    // must not lengthen the chain.
    std::erase_if(cuts, [&](double d) { return d < 0.0 || d > bottom; });
    std::sort(cuts.begin(), cuts.end());
    // Coinciding depths would make segments of no length. Without a footing, for instance,
    // post.length and bottom are the same value and one of them goes here.
    cuts.erase(
        std::unique(cuts.begin(), cuts.end(), [](double a, double b) { return b - a < 1e-6; }),
        cuts.end());

    const double c = post.waveSpeed;
    // The concrete around a cast-in post moves with it: mass and stiffness add up.
    const double q = post.footingMassRatio;
    // Per metre, the cast-in stretch has 1 + q times the post's mass and 1 + q kappa^2 times its
    // stiffness; impedance is the root of their product, speed the root of their ratio. With q = 3
    // and kappa = 0.8 these are 4 and 2.92, so the impedance is 3.42 times the post's and the
    // speed 0.85 of it.
    const double kappa = post.footingSpeed / c;
    const double footingImpedance = std::sqrt((1.0 + q) * (1.0 + q * kappa * kappa));
    const double footingSpeed = c * std::sqrt((1.0 + q * kappa * kappa) / (1.0 + q));
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        Segment seg;
        seg.top = cuts[i];
        seg.bottom = cuts[i + 1];
        const double mid = 0.5 * (seg.top + seg.bottom);
        const bool embedded = mid > post.exposed;
        const SoilLayer& layer = LayerAt(post, mid);
        const double springRad = kTwoPi * layer.springHz;
        if (footing && mid > footingTop) {
            // Below the post's foot there is concrete alone, so neither the post's mass nor its
            // stiffness counts: the impedance is just q * kappa, 2.4 for q = 3 and kappa = 0.8.
            const bool cover = mid > post.length;
            seg.impedance = cover ? q * kappa : footingImpedance;
            seg.speed = cover ? post.footingSpeed : footingSpeed;
            seg.lossS = kConcreteLossUs * 1e-6;
            seg.damping = post.footingDamping;
            seg.spring = 2.0 * springRad * springRad;
        } else {
            seg.impedance = AreaRatioAt(post, mid);
            seg.speed = c;
            seg.lossS = post.materialLossUs * 1e-6;
            // Above the ground line the soil terms stay at zero, while the material's own loss
            // applies to the whole shaft.
            if (embedded) {
                seg.plug = post.plugMass;
                seg.damping = layer.damping;
                seg.spring = springRad * springRad;
            }
        }
        chain.segments.push_back(seg);
    }
    chain.loadResistance = post.toeResistance;
    chain.loadSpringRad = kTwoPi * post.toeSpringHz;
    chain.toeRegionTop = footing ? footingTop : post.length;
    if (footing) {
        // The footing's base carries the whole footing: its load is over the footing's impedance.
        chain.loadResistance *= footingImpedance / chain.segments.back().impedance;
        // TopImpedance multiplies the load by the last segment's impedance, which this ratio
        // cancels. Without cover the last segment is the footing itself and the ratio is 1; with
        // cover at q = 3 and kappa = 0.8 it is 3.42 / 2.4, about 1.42.
        chain.loadSpringRad *= footingImpedance / chain.segments.back().impedance;
    }
    chain.capMassS = post.cap ? post.capMass / c : 0.0;
    chain.bracket = post.bracket;
    // TopImpedance finds the bracket by a segment top at this depth, which exists because the
    // depth was added to the cuts above.
    chain.bracketDepth = post.bracketDepth;
    chain.bracketMassS = post.bracketMass / c;
    chain.bracketJointRad = kTwoPi * post.bracketJointHz;
    chain.bracketJointDamping = post.bracketJointDamping;
    return chain;
}

// Propagation constant and characteristic impedance of a segment at the complex frequency s,
// from rho A s^2 U = EA (1 + s tau) U'' - (c_s s + k_s) U.
std::pair<Complex, Complex> Propagation(const Segment& seg, double postSpeed, Complex s) {
    // s must not be zero. Respond keeps its real part positive, so that holds at every frequency,
    // the lowest one included.
    const Complex inverse = Div(1.0, s);
    // With the post's impedance as the unit, a segment's mass per metre is impedance / speed and
    // the bare post's is 1 / postSpeed. That is why damping is multiplied by perMass and the
    // spring is first divided by postSpeed.
    const double perMass = seg.speed / seg.impedance;
    const Complex soil =
        seg.plug + perMass * inverse * (seg.damping + seg.spring / postSpeed * inverse);
    const Complex stiffness = 1.0 + s * seg.lossS;
    Complex gamma = s / seg.speed * std::sqrt(Div(1.0 + soil, stiffness));
    // Of the two square roots, the one with a non-negative real part is the wave that dies out as
    // it travels. The other would make the exponential in TopImpedance grow with segment length.
    if (gamma.real() < 0.0) {
        gamma = -gamma;
    }
    // Without soil or loss, gamma is s / speed and z comes down to the segment's plain impedance.
    const Complex z = seg.impedance * seg.speed * stiffness * gamma * inverse;
    return {gamma, z};
}

// The top's impedance at s, from the load up: each segment turns the load under it into the
// impedance at its top through its reflection ratio, attachments add in parallel.
Complex TopImpedance(const Chain& chain, double postSpeed, Complex s, bool withToe) {
    std::span<const Segment> segments = chain.segments;
    // Leaves out the footing's segments when there is a footing. Otherwise the toe region starts
    // at the post's very end, no segment begins there, and the whole shaft stays; only the load
    // under it changes.
    if (!withToe) {
        const auto end = std::find_if(segments.begin(), segments.end(), [&](const Segment& seg) {
            return seg.top >= chain.toeRegionTop - 1e-9;
        });
        segments = segments.first(static_cast<std::size_t>(end - segments.begin()));
    }
    Complex load;
    if (withToe) {
        // A dashpot's impedance is constant while a spring's falls as 1 / s, so the spring matters
        // at low frequencies and the dashpot takes over above its corner.
        load = segments.back().impedance * (chain.loadResistance + Div(chain.loadSpringRad, s));
    } else {
        // Ending the post in its own characteristic impedance makes rho zero for the last segment,
        // so nothing comes back from below.
        load = Propagation(segments.back(), postSpeed, s).second; // the post going on for ever
    }
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        const auto [gamma, z] = Propagation(*it, postSpeed, s);
        // Ratio of the upgoing to the downgoing velocity wave at the segment's top: the reflection
        // at its foot, weakened and delayed by the trip down and back. A free foot gives +1 and a
        // rigid one tends to -1 before the trip. A load of z / 2 gives 1/3, and over no length the
        // next line turns that back into z (2/3) / (4/3) = z / 2.
        const Complex rho =
            (z - load) / (z + load) * std::exp(-2.0 * gamma * (it->bottom - it->top));
        load = z * (1.0 - rho) / (1.0 + rho);
        // Added after the segment below the bracket is folded in and before the one above, so the
        // wave meets the mass at its true depth.
        if (chain.bracket && std::abs(it->top - chain.bracketDepth) < 1e-6) {
            // A mass on a joint spring and dashpot: m s (w^2 + 2 z w s) / (s^2 + 2 z w s + w^2).
            const double w = chain.bracketJointRad;
            const Complex joint = w * w + 2.0 * chain.bracketJointDamping * w * s;
            load += chain.bracketMassS * s * Div(joint, s * s + joint);
        }
    }
    // The cap moves with the top, so its impedance simply adds.
    return load + chain.capMassS * s;
}

// The contact force of a hammer on a Hertzian contact (force ~ overlap^1.5) against the post's
// impedance, in units where hammer mass, contact stiffness and striking speed are 1.
Pulse HammerPulse(double contactShape) {
    // The floor keeps force / zeta bounded, and with it the fixed-step integration below. A small
    // value means a post that gives way easily, a large one a nearly rigid post.
    const double zeta = std::max(contactShape, 0.05);
    // Rates of the overlap and of the hammer's speed: the overlap grows by the hammer's speed less
    // the post's, force / zeta, and the force slows the hammer. A negative overlap gives no force,
    // as the contact cannot pull.
    const auto rate = [zeta](double overlap, double speed) {
        const double force = std::max(overlap, 0.0) * std::sqrt(std::max(overlap, 0.0));
        return std::pair{speed - force / zeta, -force};
    };
    constexpr double kStep = 1e-3;
    std::vector<double> force{0.0};
    double overlap = 0.0;
    double speed = 1.0;
    // Fourth-order Runge-Kutta until the hammer lifts off. The step limit, 200 time units, only
    // bounds the loop for contacts that let go very slowly.
    for (int i = 0; i < 200000; ++i) {
        const auto [a1, b1] = rate(overlap, speed);
        const auto [a2, b2] = rate(overlap + 0.5 * kStep * a1, speed + 0.5 * kStep * b1);
        const auto [a3, b3] = rate(overlap + 0.5 * kStep * a2, speed + 0.5 * kStep * b2);
        const auto [a4, b4] = rate(overlap + kStep * a3, speed + kStep * b3);
        overlap += kStep / 6.0 * (a1 + 2.0 * a2 + 2.0 * a3 + a4);
        speed += kStep / 6.0 * (b1 + 2.0 * b2 + 2.0 * b3 + b4);
        if (overlap <= 0.0) {
            break;
        }
        force.push_back(overlap * std::sqrt(overlap));
    }
    // Both ends of the pulse are exactly zero, which Respond's plain sum relies on.
    force.push_back(0.0);
    const double peak = *std::max_element(force.begin(), force.end());
    Pulse pulse{};
    const double last = static_cast<double>(force.size() - 1);
    for (int j = 0; j < kPulsePoints; ++j) {
        const double at = last * j / (kPulsePoints - 1);
        // Capping k at the last interval keeps k + 1 in range: for the final point f becomes 1 and
        // the closing zero is taken. The contact's own duration is lost in this resampling, so
        // contactShape sets only the form of the pulse and widthUs its length.
        const auto k = std::min(static_cast<std::size_t>(at), force.size() - 2);
        const double f = at - static_cast<double>(k);
        pulse[static_cast<std::size_t>(j)] = ((1.0 - f) * force[k] + f * force[k + 1]) / peak;
    }
    return pulse;
}

// Largest slope of the pulse, per microsecond, for a contact of widthUs.
double PulseSlopePeak(const Pulse& pulse, double widthUs) {
    double peak = 0.0;
    for (std::size_t j = 0; j + 1 < pulse.size(); ++j) {
        peak = std::max(peak, std::abs(pulse[j + 1] - pulse[j]));
    }
    // The points are widthUs / 95 apart. A largest step of 0.04 in a 190 us pulse is therefore
    // 0.04 * 95 / 190 = 0.02 per microsecond.
    return peak * (kPulsePoints - 1) / widthUs;
}

// In-place inverse FFT without the 1/N, size a power of two.
void InverseFft(std::vector<Complex>& x) {
    const std::size_t n = x.size();
    // Reorders the input by bit-reversed index, which the in-place butterflies need. j counts in
    // reversed binary, carrying from the top bit down: for n = 8 it runs 4, 2, 6 and so on.
    // Testing i < j swaps each pair once rather than twice.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // The positive angle is what makes this the inverse transform.
        const Complex step = std::polar(1.0, kTwoPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            Complex w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex a = x[i + k];
                const Complex b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
                w *= step;
            }
        }
    }
}

// Second-order low-pass section 1 / (1 + s / (Q w) + s^2 / w^2).
Complex LowPass2(Complex s, double w, double quality) {
    const Complex x = s / w;
    return Div(1.0, 1.0 + x / quality + x * x);
}

// Both records of the top (with and without the toe) for one blow, from one pulse.
std::array<std::vector<double>, 2> Respond(const Post& post, const Blow& blow, RecordKind record,
                                           const Pulse& pulse, bool both) {
    const Chain chain = BuildChain(post);
    const auto count = static_cast<std::size_t>(post.sampleCount);
    std::size_t n = 1;
    // At least four times the record, rounded up to a power of two for the FFT: 512 samples use
    // 2048 points and 1024 use 4096. The spare length gives late echoes room to die down before
    // they wrap round.
    while (n < 4 * count) {
        n <<= 1;
    }
    const double dt = post.intervalUs * 1e-6;
    const double period = static_cast<double>(n) * dt;
    // Sampling the spectrum on a line shifted by sigma weighs the signal by exp(-sigma t), which
    // falls to kWrapSuppression over one period. For 4096 points at 5 us the period is 20.48 ms
    // and sigma about 787 per second. The record fills at most a quarter of the period, so undoing
    // the weight at the end magnifies rounding errors by no more than about 56.
    const double sigma = -std::log(kWrapSuppression) / period;
    const double widthS = blow.widthUs * 1e-6;
    const double startS = blow.startUs * 1e-6;
    const double pulseStep = widthS / (kPulsePoints - 1);
    // The instrument's anti-aliasing filter, a fourth-order Butterworth at 0.3 of the rate.
    const double aaRad = kTwoPi * 0.3 / dt;
    const double ringRad = kTwoPi * blow.ringHz;

    std::array<std::vector<Complex>, 2> spectra{std::vector<Complex>(n), std::vector<Complex>(n)};
    // The signal is real, so the upper half of the spectrum mirrors the lower one as complex
    // conjugates and is filled in rather than computed.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const Complex s{sigma, kTwoPi * static_cast<double>(k) / period};
        // The force's Laplace transform, trapezoids over the contact, delayed to its start.
        const Complex turn = std::exp(-s * pulseStep);
        Complex phasor = 1.0;
        Complex force = 0.0;
        // The pulse is zero at both ends, so the plain sum equals the trapezoid rule. Turning the
        // phasor step by step saves an exponential for each point.
        for (const double f : pulse) {
            force += f * phasor;
            phasor *= turn;
        }
        // A delay applied in the spectrum is exact, so the blow may start between two samples.
        force *= pulseStep * std::exp(-s * startS);
        // Part of the signal passes straight through and ringShare of it through a resonance. The
        // shares add up to 1, so slow motion is read at its true size.
        const Complex sensor =
            (1.0 - blow.ringShare) +
            blow.ringShare * Div(ringRad * ringRad,
                                 s * s + 2.0 * blow.ringDamping * ringRad * s + ringRad * ringRad);
        // The two quality factors are those of the second-order sections of a fourth-order
        // Butterworth filter.
        Complex common = force * sensor * LowPass2(s, aaRad, 0.5412) * LowPass2(s, aaRad, 1.3066);
        if (record == RecordKind::Acceleration) {
            // Multiplying by s differentiates the velocity. The unit matches PulseSlopePeak, by
            // which callers scale the result.
            common *= s * 1e-6; // per microsecond
        }
        // Variant 0 is the post with its toe, variant 1 without. Unless both are asked for, the
        // second output stays empty.
        for (int variant = 0; variant < (both ? 2 : 1); ++variant) {
            Complex value = Div(common, TopImpedance(chain, post.waveSpeed, s, variant == 0));
            // The bin at half the sampling rate is its own mirror image, so it must be real for a
            // real signal.
            if (k == n / 2) {
                value = value.real();
            }
            auto& spectrum = spectra[static_cast<std::size_t>(variant)];
            spectrum[k] = value;
            if (k != 0 && k != n / 2) {
                spectrum[n - k] = std::conj(value);
            }
        }
    }
    std::array<std::vector<double>, 2> out;
    for (int variant = 0; variant < (both ? 2 : 1); ++variant) {
        auto& spectrum = spectra[static_cast<std::size_t>(variant)];
        InverseFft(spectrum);
        auto& signal = out[static_cast<std::size_t>(variant)];
        signal.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) * dt;
            // Takes the exp(-sigma t) weight off again. InverseFft does not scale, and the spacing
            // of the frequencies, 1 / period, is the factor the sum needs.
            signal[i] = spectrum[i].real() * std::exp(sigma * t) / period;
        }
    }
    return out;
}

// Largest |value| of the incident record for a unit blow: the velocity's peak is 1.
double IncidentPeak(const Pulse& pulse, const Blow& blow, RecordKind record) {
    // Refers to the unfiltered pulse going down a bare post, so the peak of a finished record need
    // not be exactly 1.
    return record == RecordKind::Velocity ? 1.0 : PulseSlopePeak(pulse, blow.widthUs);
}

double Draw(Random& rng, double low, double high) {
    return rng.Uniform(low, high);
}

bool Chance(Random& rng, double p) {
    return rng.Uniform(0.0, 1.0) < p;
}

// Time to the first toe echo's end after the blow's start, with room for the pulse.
double RecordNeedUs(const Post& post) {
    return 2.0 * post.length / post.waveSpeed * 1e6 + 450.0;
}

std::vector<SoilLayer> DrawSoil(Random& rng, double exposed, double shaftBottom, double total) {
    const int layers = 1 + (Chance(rng, 0.45) ? 1 : 0) + (Chance(rng, 0.2) ? 1 : 0);
    std::vector<double> bottoms;
    for (int i = 0; i + 1 < layers; ++i) {
        // Borders are drawn independently and sorted afterwards. Both bounds keep them 0.2 m clear
        // of the ground line and, on a long enough shaft, of its bottom.
        bottoms.push_back(Draw(rng, exposed + 0.2, std::max(exposed + 0.25, shaftBottom - 0.2)));
    }
    std::sort(bottoms.begin(), bottoms.end());
    // Reaches far past the shaft so that the last layer covers everything below the other borders.
    bottoms.push_back(shaftBottom + 100.0);
    std::vector<SoilLayer> soil;
    double weighed = 0.0;
    double top = exposed;
    for (std::size_t i = 0; i < bottoms.size(); ++i) {
        SoilLayer layer;
        layer.bottom = bottoms[i];
        // Denser with depth, mostly.
        layer.damping = Draw(rng, 0.5, 1.5) * (1.0 + 0.3 * static_cast<double>(i));
        layer.springHz = Draw(rng, 40.0, 400.0);
        weighed += layer.damping * (std::min(layer.bottom, shaftBottom) - top);
        top = layer.bottom;
        soil.push_back(layer);
    }
    for (SoilLayer& layer : soil) {
        // Scales the layers so that damping integrated over the embedded shaft equals total while
        // their proportions stay. Dampings of 1.0 over 1 m and 1.3 over 2 m weigh 3.6; for a total
        // of 1.8 both are halved, and 0.5 + 1.3 gives 1.8.
        layer.damping *= total / std::max(weighed, 1e-6);
    }
    return soil;
}

// The resistance decides the echo's sign: for the dashpot alone the reflection is (1 - R) / (1 +
// R), so 0.03 gives +0.94, 1 gives none, and 3 gives -0.5. Footing fields are drawn for that kind
// only, and DrawPost needs footingDepth before it limits the exposed length.
void DrawToe(Random& rng, Post& p) {
    switch (p.toe) {
    case ToeKind::Soft:
        p.toeResistance = Draw(rng, 0.03, 0.45);
        p.toeSpringHz = Draw(rng, 20.0, 300.0);
        break;
    case ToeKind::Stiff:
        p.toeResistance = Draw(rng, 0.75, 2.2);
        p.toeSpringHz = Draw(rng, 200.0, 2000.0);
        break;
    case ToeKind::Rock:
        p.toeResistance = Draw(rng, 3.0, 12.0);
        p.toeSpringHz = Draw(rng, 2000.0, 8000.0);
        break;
    case ToeKind::Footing:
        p.footingDepth = Draw(rng, 0.3, 0.6);
        p.footingCover = Chance(rng, 0.5) ? 0.0 : Draw(rng, 0.0, 0.08);
        p.footingMassRatio =
            p.material == Material::Steel ? Draw(rng, 1.5, 8.0) : Draw(rng, 1.0, 4.0);
        p.footingSpeed = Draw(rng, 3600.0, 4200.0);
        p.footingDamping = Draw(rng, 0.3, 1.2);
        p.toeResistance = Draw(rng, 0.3, 1.5);
        p.toeSpringHz = Draw(rng, 300.0, 2000.0);
        break;
    }
}

SectionChange DrawSplice(Random& rng, double shaftBottom) {
    SectionChange change;
    const bool sleeve = Chance(rng, 0.6);
    change.length = sleeve ? Draw(rng, 0.15, 0.4) : Draw(rng, 0.02, 0.06);
    change.areaRatio = sleeve ? Draw(rng, 1.3, 2.0) : Draw(rng, 1.1, 1.5);
    // The length is drawn first because the depth must leave room for it above the shaft's bottom.
    // The floor of 0.35 keeps the range from turning over on short shafts.
    change.depth = Draw(rng, 0.3, std::max(0.35, shaftBottom - 0.3 - change.length));
    return change;
}

} // namespace

namespace {

// The class of a seed, 0..7: toe kind + 4 * record kind, from a shuffle of each block of eight.
int ClassOf(std::uint64_t seed) {
    // Seeds 1 to 8 form block 1, 9 to 16 block 2, and so on. The shuffle depends on the block
    // alone, so its eight seeds see the same order and between them take each class exactly once.
    const std::uint64_t block = (seed + 7) / 8;
    std::array<int, 8> order{0, 1, 2, 3, 4, 5, 6, 7};
    Random rng(block * 0x9E3779B97F4A7C15ULL + 0x5851F42D4C957F2DULL);
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        std::swap(order[i], order[rng.Next() % (i + 1)]);
    }
    return order[(seed + 7) % 8];
}

} // namespace

// Relies on the enumerators' numeric order, as RecordKindOf does: class 6 is toe kind 2 with
// record kind 1.
ToeKind ToeKindOf(std::uint64_t seed) {
    return static_cast<ToeKind>(ClassOf(seed) % 4);
}

RecordKind RecordKindOf(std::uint64_t seed) {
    return static_cast<RecordKind>(ClassOf(seed) / 4);
}

Post DrawPost(std::uint64_t seed) {
    Random rng(seed * 0xD1B54A32D192ED03ULL + 0x2545F4914F6CDD1DULL);
    Post p;
    p.seed = seed;
    p.toe = ToeKindOf(seed);
    const double shape = Draw(rng, 0.0, 1.0);
    p.shape = shape < 0.45 ? Shape::Tube : shape < 0.75 ? Shape::ISection : Shape::Solid;
    p.material = p.shape == Shape::Solid ? Material::Concrete : Material::Steel;
    const bool steel = p.material == Material::Steel;
    p.waveSpeed = steel ? Draw(rng, 4800.0, 5200.0) : Draw(rng, 3600.0, 4300.0);
    // The speed stored in the record, which may be up to 3 % off. The simulation itself runs at
    // waveSpeed, so the two must be kept apart.
    p.recordedWaveSpeed =
        std::round(Chance(rng, 0.45) ? p.waveSpeed : p.waveSpeed * Draw(rng, 0.97, 1.03));
    p.length = Draw(rng, 1.5, 6.0);
    DrawToe(rng, p);
    const bool footing = p.toe == ToeKind::Footing;
    // Room below the ground line for the shaft (and the footing under it).
    const double maxExposed = std::min(1.5, p.length - (footing ? p.footingDepth + 0.5 : 0.8));
    p.bracket = Chance(rng, 0.5);
    if (p.bracket) {
        p.bracketDepth = Draw(rng, 0.4, std::min(0.7, maxExposed - 0.1));
        p.bracketMass = steel ? Draw(rng, 0.02, 0.1) : Draw(rng, 0.01, 0.04);
        p.bracketJointHz = Draw(rng, 3000.0, 9000.0);
        p.bracketJointDamping = Draw(rng, 0.15, 0.4);
    }
    p.exposed = Draw(rng, p.bracket ? p.bracketDepth + 0.1 : 0.3, maxExposed);
    // A hint to the centimetre; in about three posts of ten it also carries a measuring error with
    // a standard deviation of 2 cm.
    p.exposedHint =
        std::round(100.0 * (p.exposed + (Chance(rng, 0.3) ? 0.02 * rng.Gaussian() : 0.0))) / 100.0;
    p.materialLossUs = steel ? Draw(rng, 0.01, 0.08) : Draw(rng, 0.15, 0.6);
    p.plugMass = p.shape == Shape::Tube       ? Draw(rng, 0.02, 0.15)
                 : p.shape == Shape::ISection ? Draw(rng, 0.0, 0.06)
                                              : 0.0;
    const double shaftBottom = footing ? p.length - p.footingDepth : p.length;
    // Round-trip loss over the shaft, exp(-total): light soil to heavy friction.
    const double u = Draw(rng, 0.0, 1.0);
    // The power favours light soil: the middle draw, u = 0.5, gives steel a total of about 0.67 in
    // a range from 0.1 to 1.7.
    const double total = steel ? 0.1 + 1.6 * std::pow(u, 1.5) : 0.05 + 0.9 * std::pow(u, 1.5);
    p.soil = DrawSoil(rng, p.exposed, shaftBottom, total);
    p.cap = p.shape == Shape::Tube && Chance(rng, 0.4);
    p.capMass = Draw(rng, 0.01, 0.04);
    if (steel && Chance(rng, 1.0 / 3.0)) {
        p.splice = DrawSplice(rng, shaftBottom);
    }
    if (Chance(rng, steel ? 0.2 : 0.1)) {
        SectionChange change;
        change.length = Draw(rng, 0.1, 0.4);
        change.depth = std::max(0.1, p.exposed + Draw(rng, -0.25, 0.1));
        change.areaRatio = Draw(rng, 0.5, 0.85);
        // A stretch that would come too close to the shaft's bottom is dropped, not moved, so
        // slightly fewer posts have one than the chance above suggests.
        if (change.depth + change.length < shaftBottom - 0.1) {
            p.reduced = change;
        }
    }
    std::vector<std::pair<int, int>> formats;
    for (const int interval : {5, 8, 10}) {
        for (const int count : {512, 1024}) {
            // The list cannot end up empty: the slowest, longest post, 6 m at 3600 m/s, needs
            // about 4083 us, and 1024 samples at 5 us already give 5120.
            if (interval * count >= 300.0 + RecordNeedUs(p)) {
                formats.emplace_back(interval, count);
            }
        }
    }
    // The cap covers a draw of exactly 1.0, which would index one past the end.
    const auto pick =
        std::min(formats.size() - 1, static_cast<std::size_t>(Draw(rng, 0.0, 1.0) *
                                                              static_cast<double>(formats.size())));
    p.intervalUs = formats[pick].first;
    p.sampleCount = formats[pick].second;
    return p;
}

std::array<Blow, 3> DrawBlows(const Post& post) {
    // A generator of its own, seeded from the post's seed, so the blows do not depend on how many
    // draws DrawPost made.
    Random rng(post.seed * 0x9FB21C651E98DF25ULL + 0xA0761D6478BD642FULL);
    const double dt = post.intervalUs;
    const double duration = dt * post.sampleCount;
    double start = Draw(rng, 50.0, 300.0);
    if (Chance(rng, 0.12)) {
        // A late start must still leave room for the first toe echo, so it is limited by what the
        // record has to spare.
        const double latest = std::clamp((duration - RecordNeedUs(post)) / dt, 0.0, 800.0);
        start = dt * Draw(rng, 0.0, latest);
    }
    const double amplitude = Draw(rng, 600.0, 2000.0);
    const double width = Draw(rng, 60.0, 200.0);
    const double shape = Draw(rng, 0.4, 3.0);
    const bool ring = Chance(rng, 0.3);
    const double ringShare = ring ? Draw(rng, 0.1, 0.35) : 0.0;
    const double ringHz = Draw(rng, 6000.0, std::min(18000.0, 0.3e6 / dt));
    const double ringDamping = Draw(rng, 0.02, 0.08);
    const bool drift = Chance(rng, 0.3);
    const double driftMv = drift ? Draw(rng, 10.0, 60.0) : 0.0;
    const double driftPeriod = Draw(rng, 10000.0, 60000.0);
    const double noise = Draw(rng, 1.5, 8.0);
    const double coloured = Chance(rng, 0.6) ? Draw(rng, 1.0, 6.0) : 0.0;
    const double colouredHz = Draw(rng, 150.0, 3000.0);
    std::array<Blow, 3> blows;
    // Properties of the setup, such as ring and drift period, are shared by the three blows;
    // strength, width, contact, start and noise vary a little around common values.
    for (Blow& b : blows) {
        b.amplitude = amplitude * Draw(rng, 0.8, 1.2);
        b.widthUs = std::clamp(width * Draw(rng, 0.9, 1.1), 60.0, 200.0);
        b.contactShape = shape * Draw(rng, 0.9, 1.1);
        b.startUs = std::max(0.0, start + dt * Draw(rng, -1.5, 1.5));
        b.noiseMv = noise * Draw(rng, 0.9, 1.1);
        b.colouredMv = coloured * Draw(rng, 0.9, 1.1);
        b.colouredHz = colouredHz;
        b.ringShare = ringShare;
        b.ringHz = ringHz;
        b.ringDamping = ringDamping;
        b.driftMv = driftMv * Draw(rng, 0.7, 1.3);
        b.driftPeriodUs = driftPeriod;
        b.driftPhase = Draw(rng, 0.0, kTwoPi);
        b.noiseSeed = rng.Next();
    }
    return blows;
}

std::vector<double> TopSignal(const Post& post, const Blow& blow, RecordKind record, bool withToe) {
    const Pulse pulse = HammerPulse(blow.contactShape);
    // Respond fills its second slot only when asked for both, so the toeless record costs a run of
    // the two variants.
    auto signal = std::move(Respond(post, blow, record, pulse, !withToe)[withToe ? 0 : 1]);
    const double peak = IncidentPeak(pulse, blow, record);
    for (double& v : signal) {
        v /= peak;
    }
    return signal;
}

PostTest Simulate(const Post& post, RecordKind record, const std::array<Blow, 3>& blows) {
    PostTest test;
    test.post = post;
    test.record = record;
    test.blows = blows;
    const double dtUs = post.intervalUs;
    for (std::size_t c = 0; c < blows.size(); ++c) {
        const Blow& b = blows[c];
        const Pulse pulse = HammerPulse(b.contactShape);
        const double scale = b.amplitude / IncidentPeak(pulse, b, record);
        const auto [real, bare] = Respond(post, b, record, pulse, true);
        Random rng(b.noiseSeed);
        // The coloured noise is a first-order recursion with its corner at colouredHz: 1000 Hz at
        // 10 us gives a pole of about 0.94. The factor sqrt(1 - pole^2) on the fresh part holds
        // its standard deviation at colouredMv whatever the pole.
        const double pole = std::exp(-kTwoPi * b.colouredHz * dtUs * 1e-6);
        // Starting from a value of full spread avoids a quiet stretch at the head of the record.
        double coloured = b.colouredMv * rng.Gaussian();
        std::vector<double> noise(real.size());
        for (double& n : noise) {
            coloured =
                pole * coloured + std::sqrt(1.0 - pole * pole) * b.colouredMv * rng.Gaussian();
            n = b.noiseMv * rng.Gaussian() + coloured;
        }
        double mean = 0.0;
        for (const double n : noise) {
            mean += n;
        }
        mean /= static_cast<double>(noise.size());
        double variance = 0.0;
        for (const double n : noise) {
            variance += (n - mean) * (n - mean);
        }
        // Measured on this channel's own noise, white and coloured together. Drift is left out, so
        // it does not lower the echo ratio.
        const double deviation = std::sqrt(variance / static_cast<double>(noise.size()));
        Channel& channel = test.channels[c];
        channel.samples.resize(real.size());
        double echo = 0.0;
        for (std::size_t i = 0; i < real.size(); ++i) {
            echo = std::max(echo, std::abs(real[i] - bare[i]) * scale);
            const double t = static_cast<double>(i) * dtUs;
            const double drift = b.driftMv * std::sin(kTwoPi * t / b.driftPeriodUs + b.driftPhase);
            const double value = std::round(real[i] * scale + noise[i] + drift);
            // Clamped before the cast, since converting a value outside the 16-bit range would be
            // undefined; strong signals saturate instead.
            channel.samples[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
        }
        // Both figures are in output units, the echo having been scaled above. The floor avoids
        // dividing by zero when a blow has no noise.
        channel.toeEchoOverNoise = echo / std::max(deviation, 1e-9);
    }
    return test;
}

PostTest Simulate(std::uint64_t seed) {
    const Post post = DrawPost(seed);
    return Simulate(post, RecordKindOf(seed), DrawBlows(post));
}

std::unique_ptr<data::FileData> MakeRecord(const PostTest& test) {
    auto record = std::make_unique<data::FileData>();
    record->sampleCount = test.post.sampleCount;
    record->sampleInterval = test.post.intervalUs;
    // Takes the recorded speed and the rounded hint, not the true values, so a reader of the
    // record knows no more than the instrument would.
    record->waveSpeed = static_cast<std::int32_t>(std::lround(test.post.recordedWaveSpeed));
    record->exposedLengthHint = static_cast<float>(test.post.exposedHint);
    for (std::size_t c = 0; c < test.channels.size(); ++c) {
        const auto& samples = test.channels[c].samples;
        // std::copy does not grow its target, so each rawSamples channel must have room for
        // sampleCount values.
        std::copy(samples.begin(), samples.end(), record->rawSamples[c].begin());
    }
    return record;
}

const char* ToeKindName(ToeKind kind) {
    switch (kind) {
    case ToeKind::Soft:
        return "soft";
    case ToeKind::Stiff:
        return "stiff";
    case ToeKind::Rock:
        return "rock";
    case ToeKind::Footing:
        return "footing";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

const char* RecordKindName(RecordKind kind) {
    return kind == RecordKind::Velocity ? "velocity" : "acceleration";
}

const char* MaterialName(Material material) {
    return material == Material::Steel ? "steel" : "concrete";
}

const char* ShapeName(Shape shape) {
    switch (shape) {
    case Shape::Tube:
        return "tube";
    case Shape::ISection:
        return "isection";
    case Shape::Solid:
        return "solid";
    }
    return "";
}

} // namespace tarvell::wavemodel
