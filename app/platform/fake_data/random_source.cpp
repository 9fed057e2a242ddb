/*
 * Expands a 64-bit seed into four state words and steps them with next(), from which the other
 * draws are derived. A copied source continues with the same values as the one it was copied from.
 */
#include "platform/fake_data/random_source.h"

#include <QRandomGenerator>

namespace velmora {

namespace {

// Takes x by reference and moves it on, so the constructor's four calls give four different words
// from one seed.
quint64 splitMix(quint64& x) {
    quint64 z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

quint64 rotl(quint64 x, int k) {
    // k must be from 1 to 63: a shift by 64 is undefined.
    return (x << k) | (x >> (64 - k));
}

} // namespace

RandomSource::RandomSource(quint64 seed) {
    for (auto& s : m_state) {
        s = splitMix(seed);
    }
}

RandomSource RandomSource::unpredictable() {
    return RandomSource(QRandomGenerator::system()->generate64());
}

quint64 RandomSource::next() {
    const quint64 result = rotl(m_state[1] * 5, 7) * 9;
    const quint64 t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
}

quint64 RandomSource::below(quint64 bound) {
    if (bound == 0) {
        return 0;
    }
    // Rejection of the short last stretch keeps every value equally likely.
    const quint64 threshold = (0 - bound) % bound;
    for (;;) {
        const quint64 r = next();
        // For a bound of 10, 2^64 mod 10 is 6, so draws 0 to 5 are rejected and the rest split
        // evenly into tens.
        if (r >= threshold) {
            return r % bound;
        }
    }
}

qint64 RandomSource::between(qint64 low, qint64 high) {
    if (high <= low) {
        return low;
    }
    const quint64 span = static_cast<quint64>(high) - static_cast<quint64>(low);
    // For the full range span + 1 would wrap to 0, and below(0) gives only 0.
    const quint64 offset = span == ~quint64(0) ? next() : below(span + 1);
    // Added as unsigned, where wrapping is defined: low -5 and offset 3 give -2.
    return static_cast<qint64>(static_cast<quint64>(low) + offset);
}

double RandomSource::unit() {
    // Keeps 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(next() >> 11) * 0x1p-53;
}

bool RandomSource::coin() {
    return (next() >> 63) != 0;
}

} // namespace velmora
