// ChmArchive refuses a help file whose directory chunks link in a loop, which would keep chmlib
// going round for ever, against copies of viewertest.chm with their links changed.
#include "helpviewer/chm_archive.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <functional>

#include "helpviewer/small_chm.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// Offsets of viewertest.chm's one directory chunk (a listing chunk) and of the ITSP header.
struct Layout {
  // Byte offset of the ITSP header from the start of the file, as read from the file header.
  qsizetype itsp = 0;
  // Byte offset of directory chunk 0, which starts right after the ITSP header.
  qsizetype firstChunk = 0;
  // Length of each directory chunk as stored in the ITSP header; only the index case reads it.
  std::int32_t chunkSize = 0;
};

Layout LayoutOf(const QByteArray& chm) {
  Layout layout;
  // The 64-bit little-endian value at 0x48 of the file header gives the ITSP offset. Adding the
  // 32-bit length stored 8 bytes into that header puts firstChunk just past the header.
  layout.itsp = static_cast<qsizetype>(qFromLittleEndian<quint64>(chm.constData() + 0x48));
  layout.firstChunk = layout.itsp + qFromLittleEndian<quint32>(chm.constData() + layout.itsp + 8);
  layout.chunkSize = qFromLittleEndian<std::int32_t>(chm.constData() + layout.itsp + 0x10);
  return layout;
}

// Overwrites four bytes at offset in place, in little-endian order. offset + 4 must lie inside
// bytes, and nothing here checks that.
void Put32(QByteArray& bytes, qsizetype offset, std::int32_t value) {
  qToLittleEndian<std::int32_t>(value, bytes.data() + offset);
}

struct LinkCase {
  const char* name;
  std::function<void(QByteArray&, const Layout&)> patch;
  bool opens;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class ChmArchiveLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(ChmArchiveLinkTest, ChecksTheDirectoryLinks) {
  QByteArray chm = QByteArray::fromStdString(FileBytes(MERESSZIM_VIEWERTEST_CHM));
  ASSERT_FALSE(chm.isEmpty());
  const Layout layout = LayoutOf(chm);
  // These checks confirm that the offsets point at the single listing chunk before any case
  // patches it. If viewertest.chm changes, the test then fails here instead of silently patching
  // the wrong bytes.
  ASSERT_EQ(chm.mid(layout.firstChunk, 4), "PMGL"_ba);
  ASSERT_EQ(qFromLittleEndian<std::int32_t>(chm.constData() + layout.firstChunk + 0x10), -1)
      << "viewertest.chm has more than one directory chunk";
  GetParam().patch(chm, layout);

  const TempDir folder;
  const QString path = QString::fromStdString(folder.Path("patched.chm"));
  ASSERT_TRUE(WriteFile(path, chm));
  // Only whether Open returns an archive is compared, so every bad case must be refused rather
  // than opened.
  EXPECT_EQ(ChmArchive::Open(QFile::encodeName(path)) != nullptr, GetParam().opens);
}

// Each case changes one field. NextIsItself points the chunk at chunk 0, which is itself.
// NextOutsideTheFile points it at chunk 1000 of a one-chunk directory.
// FirstListingChunkOutsideTheFile sets the ITSP's first listing chunk to -7.
INSTANTIATE_TEST_SUITE_P(
    Links, ChmArchiveLinkTest,
    testing::Values(
        LinkCase{"Unchanged", [](QByteArray&, const Layout&) {}, true},
        LinkCase{"NextIsItself",
                 [](QByteArray& chm, const Layout& at) { Put32(chm, at.firstChunk + 0x10, 0); }, false},
        LinkCase{"NextOutsideTheFile",
                 [](QByteArray& chm, const Layout& at) { Put32(chm, at.firstChunk + 0x10, 1000); }, false},
        LinkCase{"FirstListingChunkOutsideTheFile",
                 [](QByteArray& chm, const Layout& at) { Put32(chm, at.itsp + 0x20, -7); }, false},
        LinkCase{"IndexChunkLeadsToItself",
                 [](QByteArray& chm, const Layout& at) {
                   // Chunk 0 becomes the index root, with one entry "/" that leads to chunk 0.
                   Put32(chm, at.itsp + 0x1C, 0);
                   // The explicit size of 3 keeps the trailing zero byte, which a plain C string
                   // would drop. The three bytes are a name length of 1, the name "/", and chunk
                   // number 0.
                   const QByteArray entry("\x01/\x00", 3);
                   chm.replace(at.firstChunk, 8 + entry.size(), "PMGI"_ba + QByteArray(4, '\0') + entry);
                   // The four bytes after "PMGI" get the chunk size minus the 8-byte header and
                   // the 3-byte entry. For a chunk size of 4096 that is 4096 - 8 - 3 = 4085.
                   Put32(chm, at.firstChunk + 4, at.chunkSize - 8 - static_cast<std::int32_t>(entry.size()));
                 },
                 false}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace meresszim
