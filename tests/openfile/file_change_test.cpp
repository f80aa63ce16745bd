// One change to a data file: a change left uncommitted is rolled back when it goes out of scope,
// a step after a failed one does nothing and the commit then fails, and a committed change is
// what the file holds when it is opened again.
#include "openfile/file_change.h"

#include <gtest/gtest.h>

#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

double ValueOnDisk(const std::string& path) {
  const StaHandle h = StaOpenFile(path.c_str());
  EXPECT_NE(h, 0);
  double value = -1;
  StaGetData(h, 1, 1, &value);
  StaCloseFile(h);
  return value;
}

TEST(FileChange, CommitsWholeOrRollsBackAtTheEndOfItsScope) {
  for (const char* name : {"valtozas.sta", "valtozas.csv"}) {
    SCOPED_TRACE(name);
    const TempDir dir;
    const std::string path = dir.File(name);
    const StaHandle h = StaCreateFile(2, 1, path.c_str(), '.');
    ASSERT_NE(h, 0);
    {
      FileChange change(h);
      EXPECT_TRUE(change.SetValue(1, 1, 5.0).SetValue(2, 1, 6.0).Commit());
    }
    {
      FileChange forgotten(h);  // never committed: the end of the scope rolls it back
      EXPECT_TRUE(forgotten.SetValue(1, 1, 42.0).ok());
    }
    double value = 0;
    ASSERT_EQ(StaGetData(h, 1, 1, &value), 0);
    EXPECT_EQ(value, 5.0);
    {
      FileChange failing(h);
      failing.SetValue(9, 1, 1.0);  // no such variable: this step fails …
      failing.SetValue(1, 1, 7.0);  // … and the next is not done
      EXPECT_FALSE(failing.ok());
      EXPECT_FALSE(failing.Commit());
      EXPECT_EQ(StaLastError(nullptr), static_cast<StaStatus>(StaError::kBadVariable))
          << "the failed step's cause";
    }
    ASSERT_EQ(StaGetData(h, 1, 1, &value), 0);
    EXPECT_EQ(value, 5.0);
    ASSERT_EQ(StaCloseFile(h), 0);
    EXPECT_EQ(ValueOnDisk(path), 5.0);
  }
}

}  // namespace
}  // namespace meresszim
