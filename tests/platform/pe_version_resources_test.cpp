/*
 * Feeds images from BuildPeImage to ReadFixedFileInfo through an in-memory stream, and files on
 * disk to PeVersionResources. Each test checks that the chosen file version comes back, and that
 * missing, foreign or damaged input yields no value rather than a wrong one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "pe_image_builder.h"
#include "platform/version_resources.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

using testing::BuildPeImage;
using testing::PeImageOptions;

// Wraps the bytes in a stream, so an image is read without touching the disk.
std::optional<FixedFileInfo> Read(const std::string& bytes) {
  std::istringstream image(bytes);
  return ReadFixedFileInfo(image);
}

TEST(PeVersionResourcesTest, ReadsTheChosenFileVersionFromPe32AndPe32Plus) {
  for (const bool pe32Plus : {false, true}) {
    const auto info =
        Read(BuildPeImage({.major = 5, .minor = 50, .build = 3825, .revision = 1300, .pe32Plus = pe32Plus}));
    ASSERT_TRUE(info) << pe32Plus;
    // The most significant word packs major and minor: 5 and 50 give 0x50032.
    EXPECT_EQ(info->fileVersionMS, (5u << 16) | 50u);
    EXPECT_EQ(info->fileVersionLS, (3825u << 16) | 1300u);
  }
}

TEST(PeVersionResourcesTest, ReadsFilesOnDisk) {
  const TempDir folder;
  const auto path = folder.Path("hhctrl.ocx");
  testing::WritePeImage(path, {.major = 4, .minor = 74, .build = 8702, .revision = 0});
  PeVersionResources resources;
  const auto info = resources.GetFixedFileInfo(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileVersionMS, (4u << 16) | 74u);
  // A missing path and a folder both give nullopt rather than an error.
  EXPECT_EQ(resources.GetFixedFileInfo(path + ".missing"), std::nullopt);
  EXPECT_EQ(resources.GetFixedFileInfo(folder.Path()), std::nullopt);
}

TEST(PeVersionResourcesTest, FilesWithoutAVersionResourceHaveNone) {
  // Resource type 3 is not the version type, so an otherwise complete image carries no version.
  EXPECT_EQ(Read(BuildPeImage({.resourceType = 3})), std::nullopt);
  EXPECT_EQ(Read("plain text, not an image"), std::nullopt);
  EXPECT_EQ(Read(""), std::nullopt);
}

// Every field the reader follows, damaged one at a time.
TEST(PeVersionResourcesTest, RejectsDamagedImages) {
  // Offsets follow the PE32 layout of BuildPeImage: the signature at 0x40, the file header at
  // 0x44, the optional header at 0x58 with directories from 0x58 + 96, the section table at 0x138,
  // the resource directories at 0x200, 0x218 and 0x230, the data entry at 0x248 and the version
  // block at 0x258.
  const struct {
    const char* name;
    std::size_t offset;
    std::string bytes;
  } cases[] = {
      {"DOS signature", 0, "ZM"},
      {"PE header beyond the file", 0x3C, std::string("\xff\xff\x00\x00", 4)},
      {"PE signature", 0x40, "NE"},
      {"optional header magic", 0x58, std::string("\x07\x01", 2)},
      {"too few data directories", 0x58 + 92, std::string("\x02\x00\x00\x00", 4)},
      {"optional header too small for the resource entry", 0x54, std::string("\x60\x00", 2)},
      {"no resource directory", 0x58 + 96 + 16, std::string("\x00\x00\x00\x00", 4)},
      {"resource directory outside every section", 0x58 + 96 + 16, std::string("\x00\x30\x00\x00", 4)},
      {"huge section count", 0x46, std::string("\xff\xff", 2)},
      {"section data beyond the file", 0x58 + 224 + 20, std::string("\x00\xff\x00\x00", 4)},
      {"type entry not a directory", 0x200 + 20, std::string("\x18\x00\x00\x00", 4)},
      {"name directory offset beyond the section", 0x200 + 20, std::string("\x00\x10\x00\x80", 4)},
      {"language entry is a directory", 0x230 + 20, std::string("\x48\x00\x00\x80", 4)},
      {"entry counts beyond the section", 0x200 + 12, std::string("\xff\xff", 2)},
      {"version data beyond the section", 0x248, std::string("\xf0\x11\x00\x00", 4)},
      {"version data too short", 0x248 + 4, std::string("\x20\x00\x00\x00", 4)},
      {"version block length", 0x258, std::string("\x10\x00", 2)},
      {"no fixed information", 0x258 + 2, std::string("\x00\x00", 2)},
      {"version key", 0x258 + 6, "W"},
      {"fixed information signature", 0x258 + 40, std::string("\xbd\x04\xef\xff", 4)},
  };
  // The undamaged image must parse first, or every nullopt below would prove nothing.
  const auto good = BuildPeImage({.major = 1, .minor = 2, .build = 3, .revision = 4});
  ASSERT_TRUE(Read(good));
  for (const auto& c : cases) {
    auto damaged = good;
    // Only one field is damaged in each case, and every other byte stays as in good.
    damaged.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(Read(damaged), std::nullopt) << c.name;
  }
  // Cuts the image at every length. The version block ends at 0x258 + 92, so any shorter prefix
  // must give no value, while longer prefixes may.
  for (std::size_t length = 0; length < good.size(); ++length) {
    const auto info = Read(good.substr(0, length));
    EXPECT_TRUE(!info || length >= 0x258 + 92) << "cut to " << length;
  }
}

}  // namespace
}  // namespace meresszim
