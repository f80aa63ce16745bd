// Where the file dialogs start, against temporary folders laid out as a build folder, an
// installed program and a user's documents folder.
#include "platform/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"

namespace meresszim {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary tree, so the folders that PrepareDataFolder creates or fills do
// not carry over between tests.
class DataFolderTest : public ::testing::Test {
 protected:
  // An installed tree: the program's folder without "Adatok", the samples under share.
  DataFolderPlaces Installed() const {
    // Two sample files with different contents, so a copy can be checked byte for byte. The
    // program's folder is created empty: it holds no "Adatok".
    tmp_.MakeFile("usr/share/meresszim/Adatok/terv1.sta", "egy");
    tmp_.MakeFile("usr/share/meresszim/Adatok/terv2.sta", "kettő");
    fs::create_directories(tmp_.Path("usr", "libexec", "meresszim"));
    // The first sample folder is reached from the program folder through "..", and it is the one
    // that exists. The second, "nowhere", is never created.
    return {tmp_.Path("usr", "libexec", "meresszim"),
            Documents(),
            {tmp_.Path("usr", "libexec", "meresszim", "..", "..", "share", "meresszim", "Adatok"),
             tmp_.Path("nowhere")}};
  }
  // Only the path is built; the folder is not created, so a test can see whether PrepareDataFolder
  // made it.
  fs::path Documents() const { return tmp_.Path("home", "Dokumentumok"); }

  TempDir tmp_;
};

TEST_F(DataFolderTest, ProgramFolderWithItsOwnAdatokKeepsIt) {
  DataFolderPlaces places = Installed();
  fs::create_directories(places.programDir / "Adatok");
  EXPECT_EQ(PrepareDataFolder(places), places.programDir / "Adatok");
  // An "Adatok" beside the program is enough, so the documents folder is not even created.
  EXPECT_FALSE(fs::exists(Documents()));
}

TEST_F(DataFolderTest, InstalledProgramCreatesTheUsersAdatokWithTheSamples) {
  const DataFolderPlaces places = Installed();
  const fs::path own = Documents() / "Adatok";
  EXPECT_EQ(PrepareDataFolder(places), own);  // the documents folder itself did not exist yet
  EXPECT_EQ(FileBytes((own / "terv1.sta").string()), "egy");
  EXPECT_EQ(FileBytes((own / "terv2.sta").string()), "kettő");
  // The samples are copied into the user's folder; no "Adatok" is made beside the program.
  EXPECT_FALSE(fs::exists(places.programDir / "Adatok"));
}

// The second call finds the user's "Adatok" already there and copies nothing. The deleted sample
// stays deleted and the edited one keeps the student's text.
TEST_F(DataFolderTest, TheUsersAdatokIsNeverFilledAgain) {
  const DataFolderPlaces places = Installed();
  const fs::path own = PrepareDataFolder(places);
  fs::remove(own / "terv1.sta");
  std::ofstream(own / "terv2.sta") << "a hallgató mérései";
  EXPECT_EQ(PrepareDataFolder(places), own);
  EXPECT_FALSE(fs::exists(own / "terv1.sta"));
  EXPECT_EQ(FileBytes((own / "terv2.sta").string()), "a hallgató mérései");
}

TEST_F(DataFolderTest, SamplesComeFromTheFirstFolderThatExists) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;   // below the temporary folder
    std::vector<std::string> expected;  // files in the new "Adatok"
  };
  // "third" holds a file and a subfolder. The second case expects only the file to be copied.
  tmp_.MakeFile("second/b.sta");
  tmp_.MakeFile("third/c.sta");
  fs::create_directories(tmp_.Path("third", "sub"));
  // Samples come from the first folder in the list that exists; later folders are not merged in.
  // No existing folder, or an empty list, still gives an empty "Adatok".
  const Case cases[] = {
      {"first missing", {"missing", "second", "third"}, {"b.sta"}},
      {"only folders are files", {"third"}, {"c.sta"}},
      {"none exists", {"missing"}, {}},
      {"none given", {}, {}},
  };
  for (const Case& c : cases) {
    // Each case uses its own name as the documents folder, so it starts with no "Adatok". The
    // program folder does not exist, so it cannot hold one.
    DataFolderPlaces places{tmp_.Path("program"), tmp_.Path(c.name), {}};
    for (const std::string& folder : c.folders) places.sampleFolders.push_back(tmp_.Path(folder));
    const fs::path own = PrepareDataFolder(places);
    ASSERT_EQ(own, fs::path(tmp_.Path(c.name, "Adatok"))) << c.name;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(own)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.expected) << c.name;
  }
}

// A regular file named "Adatok" beside the program does not count as a data folder, so the
// documents folder is used instead.
TEST_F(DataFolderTest, AnAdatokThatIsAFileDoesNotCount) {
  const DataFolderPlaces places = Installed();
  tmp_.MakeFile("usr/libexec/meresszim/Adatok");
  EXPECT_EQ(PrepareDataFolder(places), Documents() / "Adatok");
}

TEST_F(DataFolderTest, AReadOnlyAdatokBesideTheProgramDoesNotCount) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no POSIX mode bits: its read-only folders are made with access rights";
#else
  // Running as root would make the 0555 mode below ineffective, so the test is skipped.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
#endif
  DataFolderPlaces places = Installed();
  places.programDir = tmp_.Path("readonly");
  fs::create_directories(places.programDir / "Adatok");
  ::chmod((places.programDir / "Adatok").string().c_str(), 0555);
  // An "Adatok" beside the program that cannot be written to is passed over in favour of the
  // documents folder.
  EXPECT_EQ(PrepareDataFolder(places), Documents() / "Adatok");
}

// If "Adatok" cannot be made under the documents folder, because a file already holds the name,
// the documents folder itself is returned. A documents path that is itself a regular file is still
// returned as given.
TEST_F(DataFolderTest, DocumentsThatCannotHoldAdatokGiveTheDocumentsFolder) {
  DataFolderPlaces places = Installed();
  tmp_.MakeFile("home/Dokumentumok/Adatok", "not a folder");
  EXPECT_EQ(PrepareDataFolder(places), Documents());
  places.documentsDir = tmp_.MakeFile("plain-file");
  EXPECT_EQ(PrepareDataFolder(places), places.documentsDir);
}

#ifdef _WIN32
// Unpacked from the zip, "Adatok" beside the program; installed, "Mintatervek" beside it.
TEST_F(DataFolderTest, HostPlacesLookForTheSamplesBesideTheProgram) {
  const fs::path program = "C:\\Program Files\\Meresszim";
  const DataFolderPlaces places = HostDataFolderPlaces(program);
  ASSERT_EQ(places.sampleFolders.size(), 2u);
  EXPECT_EQ(places.sampleFolders[0], program / "Adatok");
  EXPECT_EQ(places.sampleFolders[1], program / "Mintatervek");
  EXPECT_FALSE(places.documentsDir.empty());
}
#else
// The first sample folder is computed from the program folder, two levels up and into share. For
// "/opt/x/libexec/meresszim" that normalises to "/opt/x/share/meresszim/Adatok". Only the last
// component of the second folder is checked.
TEST_F(DataFolderTest, HostPlacesLookForTheSamplesRelativeToTheProgramFirst) {
  const DataFolderPlaces places = HostDataFolderPlaces("/opt/x/libexec/meresszim");
  ASSERT_EQ(places.sampleFolders.size(), 2u);
  EXPECT_EQ(places.sampleFolders[0].lexically_normal(), fs::path("/opt/x/share/meresszim/Adatok"));
  EXPECT_EQ(places.sampleFolders[1].filename(), "Adatok");
  EXPECT_FALSE(places.documentsDir.empty());
}
#endif

}  // namespace
}  // namespace meresszim
