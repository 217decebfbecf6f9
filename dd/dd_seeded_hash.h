#pragma once

// Hashes of keys made of several values from a DD package. Qt's qHashMulti hashes each value
// without the seed and only mixes the seed into the combination, so values that collide without a
// seed collide under every seed; here each value is hashed with Qt's seeded hash and the hash
// before it as the seed.

#include <QHashFunctions>

template <typename... Parts>
size_t ddSeededHash(size_t seed, const Parts&... parts)
{
    ((seed = qHash(parts, seed)), ...);
    return seed;
}

// A pair as a key of a QHash or QSet, hashed as ddSeededHash hashes its two values (a std::pair
// or QPair is hashed by qHashMulti).
template <typename First, typename Second>
struct DdSeededPair
{
    First first;
    Second second;

    bool operator==(const DdSeededPair& other) const { return first == other.first && second == other.second; }
    bool operator!=(const DdSeededPair& other) const { return !(*this == other); }
    friend size_t qHash(const DdSeededPair& key, size_t seed = 0) { return ddSeededHash(seed, key.first, key.second); }
};
