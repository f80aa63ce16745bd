// Per-student variants in the model layer: what a student's code is, the keyed function against
// its published reference values, and the variant coefficients.
#include "model/student_variant.h"

#include <gtest/gtest.h>

#include <set>

namespace meresszim {
namespace {

// The cases show what normalising does: surrounding whitespace is trimmed and lower case is
// raised, so " x1y2z3\t" becomes "X1Y2Z3". Five or seven characters, an inner space, a hyphen or a
// non-ASCII letter give no code.
TEST(StudentVariant, CodesAreSixLettersOrDigitsUpperCased) {
  const struct {
    const char* text;
    std::optional<std::string> code;
  } cases[] = {
      {"ABC123", "ABC123"}, {"abc123", "ABC123"}, {" x1y2z3\t", "X1Y2Z3"}, {"000000", "000000"},
      {"ABC12", std::nullopt}, {"ABC1234", std::nullopt}, {"AB C12", std::nullopt}, {"ÁBC123", std::nullopt},
      {"AB-123", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalisedStudentCode(c.text), c.code) << c.text;
}

TEST(StudentVariant, SipHashMatchesTheReferenceVectors) {
  // The SipHash paper's key 00 01 … 0f; messages of 0 and 15 bytes 00 01 … 0e.
  const std::array<std::uint64_t, 2> key = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  EXPECT_EQ(SipHash24(key, ""), 0x726fdb47dd0e0e31ULL);
  std::string fifteen;
  // Builds the 15-byte message from char values 0 through 14, one at a time.
  for (char c = 0; c < 15; ++c) fifteen += c;
  EXPECT_EQ(SipHash24(key, fifteen), 0xa129ca6149be45e5ULL);
}

// Three codes times twelve coefficient indices give 36 draws. Each must lie in [-1, 1), repeat
// exactly on a second call, and change when the secret's second word changes. The set of 36
// distinct values shows that neighbouring codes and indices never share a draw here.
TEST(StudentVariant, DrawsDependOnSecretCodeAndCoefficient) {
  const std::array<std::uint64_t, 2> secret = {1, 2}, other = {1, 3};
  std::set<double> draws;
  for (const char* code : {"ABC123", "ABC124", "ZZZZZZ"})
    for (int k = 0; k < 12; ++k) {
      const double u = VariantDraw(secret, code, k);
      EXPECT_GE(u, -1.0);
      EXPECT_LT(u, 1.0);
      EXPECT_EQ(u, VariantDraw(secret, code, k));
      EXPECT_NE(u, VariantDraw(other, code, k));
      draws.insert(u);
    }
  EXPECT_EQ(draws.size(), 36u);
}

// Only entries 1 and 11 have a nonzero half width. With variants off, the table comes back
// unchanged even though a secret is set.
TEST(StudentVariant, CoefficientsMoveWithinTheirHalfWidthsOnlyWhenOn) {
  const std::array<double, 12> table = {12, 4.3, 2.3, -5, 6, 4.3, -5, 4, 4.3, 21, -5, -50};
  StudentVariants variants;
  variants.halfWidths[1] = 0.5;
  variants.halfWidths[11] = 3;
  variants.secret = {7, 8};
  EXPECT_EQ(StudentCoefficients(table, variants, "ABC123"), table);  // off
  variants.enabled = true;
  const auto student = StudentCoefficients(table, variants, "ABC123");
  for (std::size_t k = 0; k < 12; ++k) {
    EXPECT_LE(std::abs(student[k] - table[k]), variants.halfWidths[k]) << k;
    // Both directions are checked: entries with a zero half width stay exactly equal, and the two
    // with a width must move. For example, entry 1 must leave 4.3 but stay within [3.8, 4.8], and
    // entry 11 must stay within [-53, -47].
    EXPECT_EQ(student[k] != table[k], variants.halfWidths[k] != 0) << k;
  }
  // The secret and the table are unchanged, so a code one letter away is enough to give a
  // different set of coefficients.
  EXPECT_NE(StudentCoefficients(table, variants, "ABC124"), student);
}

}  // namespace
}  // namespace meresszim
