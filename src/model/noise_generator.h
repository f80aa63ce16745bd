// The random generator behind the measurement error. The program asks for a clock-based seed
// before every draw; instead of replacing the state with the clock's value (which would repeat
// the same draw for as long as the clock does not move), each reading is added into the state
// of a SplitMix64 sequence. Draws stay independent however coarse or fast the clock is.
#pragma once

#include <cstdint>

namespace meresszim {

// Nanoseconds from the cheapest monotonic clock that still moves.
std::uint64_t ClockTicks();

// One step of the SplitMix64 sequence: advances `state` and returns the next 64-bit word.
inline std::uint64_t SplitMix64Next(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

struct NoiseGenerator {
  std::uint64_t state = InitialState();

  void Reseed(std::uint64_t clockReading) { state += clockReading; }

  // Uniform in [0, 1) with 24 significant bits: every value is exact in single precision.
  float NextUniform() { return static_cast<float>(SplitMix64Next(state) >> 40) * 0x1.0p-24f; }

  static std::uint64_t InitialState();
};

// The uniform draws of the program's measurement errors: the clock's reading is mixed into the
// generator before each draw. It draws from a copy of the kept generator, which stays in a
// register across the clock calls, and hands the state back when it goes out of scope.
class ClockSeededDraws final {
 public:
  explicit ClockSeededDraws(NoiseGenerator& kept) : kept_(kept), generator_(kept) {}
  ~ClockSeededDraws() { kept_ = generator_; }
  ClockSeededDraws(const ClockSeededDraws&) = delete;
  ClockSeededDraws& operator=(const ClockSeededDraws&) = delete;

  float operator()() {
    generator_.Reseed(ClockTicks());
    return generator_.NextUniform();
  }

 private:
  NoiseGenerator& kept_;
  NoiseGenerator generator_;
};

}  // namespace meresszim
