#include "platform/device.h"

#include <ctime>
#include <random>
#include <utility>

namespace platform {

namespace {
// The game's one generator. It lives outside the runtime so that it can be seeded before one exists.
std::mt19937_64& generator() {
    static std::mt19937_64 g(1);
    return g;
}
}  // namespace

void seed(std::uint64_t n) { generator().seed(n); }

std::int64_t random(std::int64_t a, std::int64_t b) {
    if (b < a) std::swap(a, b);
    return std::uniform_int_distribution<std::int64_t>(a, b)(generator());
}

double randomFraction() { return std::uniform_real_distribution<double>(0.0, 1.0)(generator()); }

std::int64_t clockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace platform
