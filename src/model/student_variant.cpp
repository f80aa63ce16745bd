/*
 * Turns a typed student code into its canonical form and derives that student's coefficients.
 * SipHash-2-4 under the build's secret hashes "code/k" for each coefficient k, and the top 53 bits
 * become u in [−1, 1). A nonzero half-width then shifts the coefficient by wk · u. The same hash
 * of a fixed text gives the build's fingerprint.
 */
#include "model/student_variant.h"

#include <bit>
#include <cctype>
#include <cstdio>

namespace meresszim {

std::optional<std::string> NormalisedStudentCode(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Example: " ab12cd\n" trims to six characters and gives "AB12CD"; an empty or seven-character
  // text gives nothing.
  if (text.size() != kStudentCodeLength) return std::nullopt;
  std::string code;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return std::nullopt;  // ASCII letters and digits only
    code += static_cast<char>(std::toupper(byte));
  }
  return code;
}

namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  // Each 8-byte word takes two rounds, the 2 of SipHash-2-4; the four final rounds are the 4.
  void Absorb(std::uint64_t word) {
    v3 ^= word;
    Round();
    Round();
    v0 ^= word;
  }
};

}  // namespace

std::uint64_t SipHash24(const std::array<std::uint64_t, 2>& key, std::string_view message) {
  SipState s{key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL, key[0] ^ 0x6c7967656e657261ULL,
             key[1] ^ 0x7465646279746573ULL};
  std::size_t at = 0;
  for (; at + 8 <= message.size(); at += 8) {
    std::uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word |= std::uint64_t{static_cast<unsigned char>(message[at + b])} << (8 * b);
    s.Absorb(word);
  }
  // The last word carries the message length modulo 256 in its top byte and the leftover bytes
  // below it. An 11-byte message gives one full word, then 3 bytes with 11 on top.
  std::uint64_t last = std::uint64_t{message.size() & 0xFF} << 56;
  for (std::size_t b = 0; at + b < message.size(); ++b)
    last |= std::uint64_t{static_cast<unsigned char>(message[at + b])} << (8 * b);
  s.Absorb(last);
  s.v2 ^= 0xFF;
  for (int r = 0; r < 4; ++r) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

double VariantDraw(const std::array<std::uint64_t, 2>& secret, std::string_view code, int k) {
  std::string message(code);
  message += '/';
  message += std::to_string(k);
  const std::uint64_t bits = SipHash24(secret, message) >> 11;  // 53 bits: exact in a double
  // bits · 2^−52 lies in [0, 2), so u lies in [−1, 1); bits equal to 2^52 give u = 0.
  return static_cast<double>(bits) * 0x1.0p-52 - 1.0;
}

std::string BuildFingerprint(const std::array<std::uint64_t, 2>& secret) {
  const std::uint64_t bits = SipHash24(secret, "meresszim build fingerprint");
  char text[9];
  // The top 32 bits become eight lowercase hex digits; the ninth byte holds the terminator.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(bits >> 32));
  return text;
}

std::array<double, 12> StudentCoefficients(const std::array<double, 12>& table, const StudentVariants& variants,
                                           std::string_view code) {
  std::array<double, 12> coefficients = table;
  if (!variants.enabled) return coefficients;
  for (int k = 0; k < 12; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Example: C3 = 2, w3 = 0.5 and u = −0.4 give 1.8. A zero half-width skips the hash and keeps
    // the table's value.
    if (variants.halfWidths[i] != 0.0) coefficients[i] += variants.halfWidths[i] * VariantDraw(variants.secret, code, k);
  }
  return coefficients;
}

}  // namespace meresszim
