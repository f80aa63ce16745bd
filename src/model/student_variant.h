// A model of its own for each student. With variants on, coefficient Ck of a student's model is
// Ck + wk · u, where wk is the teacher's half-width for Ck and u in [−1, 1] comes from a keyed
// pseudo-random function (SipHash-2-4) of the build's secret, the student's code and k. The
// same code gives the same model wherever the same build runs; another build's secret gives
// other variants. The program, the series runner and the teacher's tool all go through here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meresszim {

inline constexpr std::size_t kStudentCodeLength = 6;

// Six letters or digits, as student codes are: the text trimmed and upper-cased, or nothing
// when it is not such a code.
std::optional<std::string> NormalisedStudentCode(std::string_view text);

struct StudentVariants {
  bool enabled = false;
  std::array<double, 12> halfWidths{};     // wk, in the coefficient's units
  std::array<std::uint64_t, 2> secret{};  // the build's key
};

// The keyed function: SipHash-2-4 of `message` under the 128-bit key.
std::uint64_t SipHash24(const std::array<std::uint64_t, 2>& key, std::string_view message);

// u for coefficient k of the student with `code`: uniform in [−1, 1).
double VariantDraw(const std::array<std::uint64_t, 2>& secret, std::string_view code, int k);

// The build's fingerprint: eight hexadecimal digits of the keyed function of a fixed text, so
// that files of one build can be told from another's without giving the secret away.
std::string BuildFingerprint(const std::array<std::uint64_t, 2>& secret);

// The student's coefficients: the table's own when variants are off.
std::array<double, 12> StudentCoefficients(const std::array<double, 12>& table, const StudentVariants& variants,
                                           std::string_view code);

}  // namespace meresszim
