// The table that shows series mode differs from the shipped one in key 999 only.
#include <gtest/gtest.h>

#include "app/configuration.h"

namespace meresszim {
namespace {

TEST(SeriesConfiguration, ShowsSeriesModeAndKeepsTheModel) {
  ProcessModel state;
  LoadModelConfiguration(state, ModelConfiguration(), ".");
  EXPECT_TRUE(state.SeriesModeEnabled);
  EXPECT_EQ(ModelConfiguration().Text(999), "1");
  EXPECT_EQ(state.FactorCount, 3);
  EXPECT_EQ(state.Coefficients[1], 4.3);
  EXPECT_EQ(state.FactorMax[2], 490);
}

}  // namespace
}  // namespace meresszim
