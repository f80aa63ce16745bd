// What HelpFile reads from the internal objects of a help file, against files written by
// SmallChm, whose objects can hold anything.
#include "helpviewer/help_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "helpviewer/small_chm.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// The extremes of int32, used below to push right - left and bottom - top past what int32 can
// hold.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

class HelpFileTest : public testing::Test {
 protected:
  // Writes objects through SmallChm to the same test.chm path on every call, then opens that file.
  // On a write failure it records the failure and returns null, so each caller's ASSERT_TRUE stops
  // the test.
  std::shared_ptr<HelpFile> Open(const std::map<QByteArray, QByteArray>& objects) {
    const QString path = QString::fromStdString(folder_.Path("test.chm"));
    if (!WriteFile(path, SmallChm(objects))) {
      ADD_FAILURE() << "cannot write " << path.toStdString();
      return nullptr;
    }
    return HelpFile::Open(path.toUtf8());
  }

  // Removed with its files when the fixture is destroyed; every Open in a test shares it.
  TempDir folder_;
};

// The #STRINGS literal keeps its zero bytes because the _ba literal carries its length. Offset 0
// is a zero byte, "/a.htm" fills offsets 1 to 6, offset 7 ends it, and the megabyte of "x" starts
// at offset 8.
TEST_F(HelpFileTest, ContextMapStaysCheapWithHugeTables) {
  // #STRINGS: the topic at offset 1, then at offset 8 a megabyte of "x" before the topic again.
  const QByteArray strings = "\0/a.htm\0"_ba + QByteArray(1 << 20, 'x') + "/a.htm"_ba;
  QByteArray ivb;
  // The #IVB object starts with the byte length of its pairs, 100,000 × 8 = 800,000. Each pair is
  // then a context number and a #STRINGS offset.
  constexpr std::uint32_t kPairs = 100'000;
  AppendU32(ivb, kPairs * 8);
  for (std::uint32_t id = 1; id <= kPairs; ++id) {
    AppendU32(ivb, id);
    // Every other number leads to offset 1, which is "/a.htm".
    AppendU32(ivb, id == 2 ? 8 : 1);  // number 2 leads to the long string
  }
  const std::shared_ptr<HelpFile> file =
      Open({{"/#STRINGS"_ba, strings}, {"/#IVB"_ba, ivb}, {"/a.htm"_ba, "<p>a</p>"_ba}});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->TopicForContext(1), u"/a.htm"_s);
  // 65,536 is the last number still mapped, while 65,537 is not. This shows where the reader stops
  // taking pairs.
  EXPECT_EQ(file->TopicForContext(65'536), u"/a.htm"_s);
  EXPECT_EQ(file->TopicForContext(65'537), std::nullopt) << "pairs past the first 65,536 are ignored";
  // Offset 8 starts more than a megabyte of "x" before any zero byte, so no topic comes back for
  // number 2.
  EXPECT_EQ(file->TopicForContext(2), std::nullopt) << "a string ends after 1 KiB";
}

struct RectCase {
  const char* name;
  std::int32_t left, top, right, bottom;
  // std::nullopt means the window type is expected to get no position at all.
  std::optional<QRect> expected;
};

void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

class WindowRectTest : public HelpFileTest, public testing::WithParamInterface<RectCase> {};

TEST_P(WindowRectTest, ReadsTheRectangleOfAWindowType) {
  const RectCase& c = GetParam();
  // The first value, 1, is the #STRINGS offset of the name "w" in "\0w\0", which FindWindowType
  // looks up.
  const std::shared_ptr<HelpFile> file =
      Open({{"/#WINDOWS"_ba, WindowsObject({{1, c.left, c.top, c.right, c.bottom}})},
            {"/#STRINGS"_ba, "\0w\0"_ba}});
  ASSERT_TRUE(file);
  const std::optional<WindowType> type = file->FindWindowType(u"w"_s);
  ASSERT_TRUE(type.has_value());
  EXPECT_EQ(type->position, c.expected);
}

// The expected rectangles take width = right - left and height = bottom - top, so Plain gives 640
// - 40 = 600 and 450 - 50 = 400. Widest would need kMax - kMin = 2^32 - 1, which is beyond int32,
// so it gets no position. WidestThatFits gives exactly kMax. A width of zero or less gets no
// position, as in Empty, RightAtMinimum and Inverted.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, WindowRectTest,
    testing::Values(RectCase{"Plain", 40, 50, 640, 450, QRect(40, 50, 600, 400)},
                    RectCase{"OffScreen", 100'000, -90'000, 100'600, -89'600,
                             QRect(100'000, -90'000, 600, 400)},
                    RectCase{"Widest", kMin, kMin, kMax, kMax, std::nullopt},
                    RectCase{"WidestThatFits", 0, 0, kMax, kMax, QRect(0, 0, kMax, kMax)},
                    RectCase{"RightAtMinimum", kMin, 0, kMin, 100, std::nullopt},
                    RectCase{"Empty", 10, 10, 10, 300, std::nullopt},
                    RectCase{"Inverted", 600, 400, 40, 50, std::nullopt}),
    [](const testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace meresszim
