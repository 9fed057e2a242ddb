#pragma once
// A small seedable pseudo-random source (xoshiro256**) with uniform draws over any span. Our own
// draws rather than <random> distributions, so a seed gives the same values with every library.

#include <QtGlobal>

#include <array>

namespace velmora {

class RandomSource {
public:
    explicit RandomSource(quint64 seed);
    // Seeded from the system's entropy source.
    static RandomSource unpredictable();

    quint64 next();
    // Uniform in [0, bound); 0 when bound is 0.
    quint64 below(quint64 bound);
    // Uniform in [low, high], both inclusive; low when high < low. Any width, the whole int64 range too.
    qint64 between(qint64 low, qint64 high);
    // Uniform in [0, 1).
    double unit();
    bool coin();

private:
    std::array<quint64, 4> m_state{};
};

} // namespace velmora
