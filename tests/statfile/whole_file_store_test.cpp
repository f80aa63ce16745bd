// One open exchange-format file in each format: create, reopen, commit an added column; the hold
// while open; a commit refused when another program replaced or removed the file.
#include "statfile/whole_file_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // the other programs of the tests below are forked processes
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

#include "statfile/data_file.h"
#include "statfile/exchange_test_support.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

using testing::MakeDataset;
using testing::Numbers;

namespace fs = std::filesystem;

// One row per format the store tests loop over: a label for SCOPED_TRACE, the format handed to
// Create and Open, and the extension that both names the file and lets RefusedWithoutReadStat
// decide whether this build can take the format.
struct FormatCase {
  const char* name;
  FileFormat format;
  const char* extension;
};

// Four formats are exercised through WholeFileStore here; Sta and Ods, which FormatOfPath also
// recognises at the end of this file, are not among them.
constexpr FormatCase kFormats[] = {
    {"Csv", FileFormat::Csv, ".csv"}, {"Sav", FileFormat::Sav, ".sav"}, {"Dta", FileFormat::Dta, ".dta"},
    {"Xlsx", FileFormat::Xlsx, ".xlsx"}};

// Two numeric columns of two cases each; the values 2.5, 0.125 and -1 need a decimal mark and a
// sign, so a format that dropped digits or signs would fail ExpectSameCells.
Dataset Design() {
  Dataset dataset = MakeDataset({Numbers("X1", {1, 2.5}), Numbers("X2", {-1, 0.125})});
  // A dialect with ';' as separator and ',' as decimal mark instead of the usual comma and point,
  // so the later check that a reread CSV reports ';' tests what was kept, not a default.
  dataset.csvDialect = CsvDialect{';', ',', false, true};
  return dataset;
}

// For each format: create, commit, release, reopen, add a column, commit twice, then read the file
// outside the store and compare.
TEST(WholeFileStoreTest, CreatedFilesReopenAndKeepACommittedColumn) {
  for (const FormatCase& test : kFormats) {
    // When RefusedWithoutReadStat reports this extension the format is skipped, not failed, so
    // builds without ReadStat still run the CSV and workbook rounds.
    if (RefusedWithoutReadStat(test.extension)) continue;
    SCOPED_TRACE(test.name);
    const TempDir dir;
    const std::string path = dir.File(std::string("terv") + test.extension);
    std::string detail;
    Dataset dataset = Design();
    {
      std::unique_ptr<WholeFileStore> store;
      ASSERT_EQ(WholeFileStore::Create(path, test.format, dataset, store, &detail), StaError::kOk) << detail;
      // Create takes the hold at once, shown by the lock file beside the path, although no data
      // file has been written yet.
      EXPECT_TRUE(fs::exists(LockFilePathFor(path)));
      EXPECT_FALSE(fs::exists(path)) << "a new file is written at its first commit";
      ASSERT_EQ(store->Commit(dataset, &detail), StaError::kOk) << detail;
    }
    // Destroying the store released its hold and removed the lock file.
    EXPECT_FALSE(fs::exists(LockFilePathFor(path)));
    std::unique_ptr<WholeFileStore> store;
    Dataset read;
    // Open fills read from the committed file and leaves store holding it for the commits that
    // follow.
    ASSERT_EQ(WholeFileStore::Open(path, test.format, store, read, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(dataset, read);
    read.columns.push_back(Numbers("EREDMENY", {10.5, 20.25}));
    ASSERT_EQ(store->Commit(read, &detail), StaError::kOk) << detail;
    // The second commit must not mistake the file the first commit wrote for one another program
    // put there, which would give kFileChanged.
    ASSERT_EQ(store->Commit(read, &detail), StaError::kOk) << detail;  // again, over our own write
    Dataset back;
    // ReadExchangeFile reads the path directly, not through the store, so the comparison covers
    // what is on disk rather than anything the store kept in memory.
    ASSERT_EQ(ReadExchangeFile(path, test.format, back, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(read, back);
    // Only CSV records a separator; the reread must report the ';' set in Design, not a default.
    if (test.format == FileFormat::Csv) {
      EXPECT_EQ(back.csvDialect.separator, ';');
    }
  }
}

// One column does not show its separator, and a whole number not its decimal mark: a file read
// again (as after a change rolled back) is read, and then written, in the dialect it was made in.
TEST(WholeFileStoreTest, AFileReadAgainKeepsTheDialectItsTextDoesNotShow) {
  const TempDir dir;
  const std::string path = dir.File("eredmeny.csv");
  Dataset dataset = MakeDataset({Numbers("X1", {2})});
  // One column and the whole number 2: the written text shows neither the ';' separator nor the
  // ',' decimal mark.
  dataset.csvDialect = CsvDialect{';', ',', false, false};
  std::unique_ptr<WholeFileStore> store;
  std::string detail;
  ASSERT_EQ(WholeFileStore::Create(path, FileFormat::Csv, dataset, store, &detail), StaError::kOk) << detail;
  ASSERT_EQ(store->Commit(dataset, &detail), StaError::kOk) << detail;
  // The first commit's bytes hold neither dialect mark, so a dialect guessed only from these bytes
  // would have nothing to find.
  ASSERT_EQ(FileBytes(path), "X1\n2\n");

  Dataset again;
  std::vector<std::int64_t> ids;
  // Load rereads the committed file through the same store; ids is filled but not looked at here.
  ASSERT_EQ(store->Load(again, ids, &detail), StaError::kOk) << detail;
  again.columns.push_back(Numbers("X2", {0.5}));
  ASSERT_EQ(store->Commit(again, &detail), StaError::kOk) << detail;
  // The ';' between columns and the ',' in 0,5 show the dialect given at Create survived the Load
  // even though the file text could not reveal it.
  EXPECT_EQ(FileBytes(path), "X1;X2\n2;0,5\n");
}

TEST(WholeFileStoreTest, AnOpenFileIsHeldUntilItsStoreEnds) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  std::unique_ptr<WholeFileStore> first;
  // Every call here passes nullptr for detail, so the store must work without a detail string.
  ASSERT_EQ(WholeFileStore::Create(path, FileFormat::Csv, Design(), first, nullptr), StaError::kOk);
  ASSERT_EQ(first->Commit(Design(), nullptr), StaError::kOk);
  std::unique_ptr<WholeFileStore> second;
  Dataset dataset;
  // While first is alive both Open and Create on the same path answer kLocked, even from the same
  // process.
  EXPECT_EQ(WholeFileStore::Open(path, FileFormat::Csv, second, dataset, nullptr), StaError::kLocked);
  EXPECT_EQ(WholeFileStore::Create(path, FileFormat::Csv, Design(), second, nullptr), StaError::kLocked);
  // Ending first releases its hold, after which the same Open succeeds.
  first.reset();
  EXPECT_EQ(WholeFileStore::Open(path, FileFormat::Csv, second, dataset, nullptr), StaError::kOk);
}

// A reader reads the file once and does not hold it, refuses a file a writer holds, and refuses
// every commit, leaving the file as it was.
TEST(WholeFileStoreTest, AReaderHoldsNothingAndWritesNothing) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  {
    std::unique_ptr<WholeFileStore> writer;
    ASSERT_EQ(WholeFileStore::Create(path, FileFormat::Csv, Design(), writer, nullptr), StaError::kOk);
    ASSERT_EQ(writer->Commit(Design(), nullptr), StaError::kOk);
    std::unique_ptr<WholeFileStore> reader;
    Dataset dataset;
    EXPECT_EQ(WholeFileStore::Open(path, FileFormat::Csv, reader, dataset, nullptr, Access::ReadOnly),
              StaError::kLocked);
  }
  // Snapshot taken once the writer is gone, to prove later that the refused commit left the bytes
  // untouched.
  const std::string before = FileBytes(path);
  std::unique_ptr<WholeFileStore> reader;
  Dataset dataset;
  // With no writer holding the file, a ReadOnly Open succeeds and yields the two columns Design
  // wrote.
  ASSERT_EQ(WholeFileStore::Open(path, FileFormat::Csv, reader, dataset, nullptr, Access::ReadOnly), StaError::kOk);
  EXPECT_EQ(dataset.columns.size(), 2u);
  std::unique_ptr<WholeFileStore> writer;
  Dataset again;
  // A writer opens successfully while the reader is alive, which shows the reader took no hold; it
  // is released at once so no hold stands when the reader commits.
  ASSERT_EQ(WholeFileStore::Open(path, FileFormat::Csv, writer, again, nullptr), StaError::kOk);
  writer.reset();
  // Dropping a column makes the dataset differ from the file, so an accepted commit would visibly
  // change the bytes compared below.
  dataset.columns.pop_back();
  EXPECT_EQ(reader->Commit(dataset, nullptr), StaError::kNoPermission);
  EXPECT_EQ(FileBytes(path), before);
}

TEST(WholeFileStoreTest, ACommitOverAFileAnotherProgramReplacedOrRemovedIsRefused) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  std::unique_ptr<WholeFileStore> store;
  ASSERT_EQ(WholeFileStore::Create(path, FileFormat::Csv, Design(), store, nullptr), StaError::kOk);
  ASSERT_EQ(store->Commit(Design(), nullptr), StaError::kOk);
  const std::string other = dir.File("other.csv");
  // A different file is written beside the target and renamed over it, the same inode swap another
  // program's save makes.
  std::ofstream(other, std::ios::binary) << "A\n1\n";
  fs::rename(other, path);  // a spreadsheet saving its own version
  // The store sees that the file at path is no longer the one it wrote and refuses, leaving the
  // other program's bytes in place.
  EXPECT_EQ(store->Commit(Design(), nullptr), StaError::kFileChanged);
  EXPECT_EQ(FileBytes(path), "A\n1\n");
  // With the file removed altogether, the commit is refused the same way and does not recreate it.
  fs::remove(path);
  EXPECT_EQ(store->Commit(Design(), nullptr), StaError::kFileChanged);
  EXPECT_FALSE(fs::exists(path));
}

TEST(WholeFileStoreTest, FailedOpensSayWhyAndHoldNothing) {
  const TempDir dir;
  const std::string damaged = dir.File("serult.sav");
  // A .sav file holding only a short line of text, which Open must report as kCorrupt.
  std::ofstream(damaged) << "$FL2 but nothing more";
  const std::string foreign = dir.File("tablazat.csv");
  std::ofstream(foreign) << "a,b\n1,2\n";
  // A lock file written by hand beside foreign, as another program holding that file would leave
  // it; Open must answer kLocked.
  std::ofstream(LockFilePathFor(foreign)) << ",Kiss Anna,labor-pc,01.02.2024 10:00,anna;";
  const struct {
    const char* name;
    std::string path;
    FileFormat format;
    StaError expected;
  } cases[] = {
      {"Missing", dir.File("nincs.csv"), FileFormat::Csv, StaError::kNotFound},
      {"Damaged", damaged, FileFormat::Sav, StaError::kCorrupt},
      {"HeldByASpreadsheet", foreign, FileFormat::Csv, StaError::kLocked},
  };
  // Each failed Open must fill detail, leave store null, and leave no lock file of its own.
  for (const auto& test : cases) {
    // Here RefusedWithoutReadStat is given the whole path; the Sav case is skipped in builds
    // without ReadStat.
    if (RefusedWithoutReadStat(test.path)) continue;
    SCOPED_TRACE(test.name);
    std::unique_ptr<WholeFileStore> store;
    Dataset dataset;
    std::string detail;
    EXPECT_EQ(WholeFileStore::Open(test.path, test.format, store, dataset, &detail), test.expected);
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(store, nullptr);
    // The kLocked case is left out because its lock file was written above and existed before
    // Open.
    if (test.expected != StaError::kLocked) {
      EXPECT_FALSE(fs::exists(LockFilePathFor(test.path)));
    }
  }
}

TEST(WholeFileStoreTest, OpeningRemovesTheTemporaryOfAKilledWriter) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  // The data file is written directly, without a store, so no hold exists before Open.
  ASSERT_EQ(WriteExchangeFile(path, FileFormat::Csv, Design(), nullptr), StaError::kOk);
  // A temporary named by TemporaryPathFor for this path, with partial contents, as a writer killed
  // during a commit would leave it.
  const std::string stale = TemporaryPathFor(path, "q1W2e3");
  std::ofstream(stale) << "half a file";
  std::unique_ptr<WholeFileStore> store;
  Dataset dataset;
  ASSERT_EQ(WholeFileStore::Open(path, FileFormat::Csv, store, dataset, nullptr), StaError::kOk);
  // Opening for writing deletes that leftover temporary.
  EXPECT_FALSE(fs::exists(stale));
}

// What a Stata file cannot hold is told when the file is created, not at its first commit, and
// nothing is held.
TEST(WholeFileStoreTest, ContentsTheFormatCannotHoldAreRefusedAtCreation) {
  // Dta needs ReadStat, so the test is skipped in builds without it.
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  const TempDir dir;
  const std::string path = dir.File("terv.dta");
  // A 33-character name, one more than Stata's 32-character limit for variable names, which Create
  // must refuse with kBadName.
  const std::string longName(33, 'X');
  std::unique_ptr<WholeFileStore> store;
  std::string detail;
  EXPECT_EQ(WholeFileStore::Create(path, FileFormat::Dta, MakeDataset({Numbers(longName, {1})}), store, &detail),
            StaError::kBadName);
  // The detail must quote the offending name so the user can find it.
  EXPECT_NE(detail.find(longName), std::string::npos) << detail;
  EXPECT_EQ(store, nullptr);
  // The temporary directory holds neither a data file nor a lock file after the refusal.
  EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path())) << "nothing written, nothing held";
}

// A build without ReadStat refuses SPSS and Stata files, saying why; it neither writes one nor
// holds one it was asked to open.
TEST(WholeFileStoreTest, ABuildWithoutReadStatRefusesSpssAndStataFilesSayingWhy) {
  // This test only has meaning in a build without ReadStat.
  if (kHasReadStat) GTEST_SKIP() << "this build has ReadStat";
  for (const FormatCase& test : kFormats) {
    // That leaves Sav and Dta, the two formats in kFormats that need ReadStat.
    if (test.format == FileFormat::Csv || test.format == FileFormat::Xlsx) continue;
    SCOPED_TRACE(test.name);
    const TempDir dir;
    const std::string path = dir.File(std::string("terv") + test.extension);
    std::unique_ptr<DataFile> created;
    std::string detail;
    // DataFile::Create is given only the path, with no format argument, and must refuse with a
    // detail containing the expected text.
    EXPECT_EQ(DataFile::Create(path, Design(), created, &detail), StaError::kUnsupportedContent);
    EXPECT_NE(detail.find("ReadStat nélkül"), std::string::npos) << detail;
    EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path())) << "nothing written, nothing held";

    // A file with some text is put in place so that Open meets an existing file and answers
    // kUnsupportedContent rather than the kNotFound a missing file gets.
    std::ofstream(path) << "$FL2 or <stata_dta>";
    std::unique_ptr<WholeFileStore> store;
    Dataset dataset;
    detail.clear();
    EXPECT_EQ(WholeFileStore::Open(path, test.format, store, dataset, &detail), StaError::kUnsupportedContent);
    EXPECT_NE(detail.find("ReadStat nélkül"), std::string::npos) << detail;
    // The refused Open leaves no lock file.
    EXPECT_FALSE(fs::exists(LockFilePathFor(path)));
  }
}

#ifndef _WIN32
// Runs `body` in another process and waits for it: another program touching the file.
void InAnotherProcess(const std::function<void()>& body) {
  // The parent blocks in waitpid until the child finishes, so whatever body did is complete before
  // the test goes on.
  const pid_t child = ::fork();
  // The child runs body and leaves through _exit, which skips its static destructors and the test
  // framework's exit handling.
  if (child == 0) {
    body();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
}

// A spreadsheet saves as most programs do: beside the file, then renamed over it.
void SaveAsAnotherProgram(const std::string& path, const std::string& contents) {
  // The new contents go to a neighbour named path plus ".saving", and rename then swaps it in
  // under path in one step.
  std::ofstream(path + ".saving", std::ios::binary) << contents;
  ::rename((path + ".saving").c_str(), path.c_str());
}

// For each format: a file that appears after Create and before the first commit must not be
// overwritten.
TEST(WholeFileStoreTest, ANewFileNeverReplacesOneAnotherProgramCreatedMeanwhile) {
  for (const FormatCase& test : kFormats) {
    if (RefusedWithoutReadStat(test.extension)) continue;
    SCOPED_TRACE(test.name);
    const TempDir dir;
    const std::string path = dir.File(std::string("eredmeny") + test.extension);
    std::unique_ptr<WholeFileStore> store;
    std::string detail;
    // No file exists at path yet when Create is called.
    ASSERT_EQ(WholeFileStore::Create(path, test.format, Design(), store, &detail), StaError::kOk) << detail;
    // Another process creates the file at path after Create but before the first commit.
    InAnotherProcess([&] { SaveAsAnotherProgram(path, "the other program's file"); });
    // The commit refuses rather than replace a file that did not exist when Create was called.
    EXPECT_EQ(store->Commit(Design(), &detail), StaError::kFileChanged) << detail;
    store.reset();
    EXPECT_EQ(FileBytes(path), "the other program's file");
    // The directory holds only the other program's file: the refused commit and store.reset() left
    // no temporary or lock file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);

    // A file that was there when the new one was asked for is what it replaces.
    ASSERT_EQ(WholeFileStore::Create(path, test.format, Design(), store, &detail), StaError::kOk) << detail;
    // This time the file existed when Create was called, so the commit replaces it.
    EXPECT_EQ(store->Commit(Design(), &detail), StaError::kOk) << detail;
    EXPECT_NE(FileBytes(path), "the other program's file");
  }
}

// The other program's save lands while we write the new file, after every check made before the
// writing: it stays, and the commit is refused.
TEST(WholeFileStoreTest, AnotherProgramsSaveDuringOurCommitStays) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  // 300000 values in each of three columns make the CSV large, which gives the child time to react
  // to the temporary appearing before the commit finishes; each value is i/8, e.g. 3/8 = 0.375.
  std::vector<double> values(300000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = double(i) / 8;
  Dataset design = MakeDataset({Numbers("X1", values), Numbers("X2", values)});
  ASSERT_EQ(WriteExchangeFile(path, FileFormat::Csv, design, nullptr), StaError::kOk);
  std::unique_ptr<WholeFileStore> store;
  Dataset read;
  // Open takes the hold; the child never takes one, so only the check that the file changed can
  // stop the commit.
  ASSERT_EQ(WholeFileStore::Open(path, FileFormat::Csv, store, read, nullptr), StaError::kOk);
  read.columns.push_back(Numbers("EREDMENY", values));

  // The other program saves the moment our new file appears beside the old one.
  int ready[2];
  // The pipe makes the parent wait until the child's watch is in place; a commit begun earlier
  // could create its temporary unseen, and the child would then wait forever.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    // The child watches the directory for entries being created.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    // Setup failures exit with 2 and read failures with 3, so the WIFEXITED check below fails on
    // both.
    if (watch < 0 || ::inotify_add_watch(watch, fs::path(path).parent_path().c_str(), IN_CREATE) < 0) ::_exit(2);
    if (::write(ready[1], "r", 1) != 1) ::_exit(2);
    // The buffer is aligned for inotify_event so records in it can be read through a cast.
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = ::read(watch, events, sizeof events);
      if (got <= 0) ::_exit(3);
      // One read can return several records, each a fixed header followed by len bytes of name, so
      // at advances by both.
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = event->len > 0 ? event->name : "";
        // The store's temporary is recognised by its leading ".terv.csv." and trailing ".tmp".
        if (name.starts_with(".terv.csv.") && name.ends_with(".tmp")) {
          // The save lands while the store is still writing its temporary, after the checks the
          // store made before writing.
          SaveAsAnotherProgram(path, "A\n1\n");
          ::_exit(0);
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
  }
  // Blocks until the child has written its ready byte.
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  std::string detail;
  // The commit is refused because the file was replaced while it wrote.
  EXPECT_EQ(store->Commit(read, &detail), StaError::kFileChanged) << detail;
  int status = 0;
  ::waitpid(other, &status, 0);
  // Exit status 0 proves the child saw the temporary and saved over the file.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  store.reset();
  ::close(ready[0]);
  ::close(ready[1]);
  // The other program's bytes stay, and the directory's single entry shows the store removed its
  // temporary and, once reset, its lock file.
  EXPECT_EQ(FileBytes(path), "A\n1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

// A writer killed while it held the file leaves its lock file and a temporary; a reader that
// comes next (statool dump) removes both, as the next writer would.
TEST(WholeFileStoreTest, AReaderTidiesUpAfterAKilledWriter) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  // The data file is written directly, without a store.
  ASSERT_EQ(WriteExchangeFile(path, FileFormat::Csv, Design(), nullptr), StaError::kOk);
  const std::string temporary = TemporaryPathFor(path, "q1W2e3");
  // The child takes the hold through FileHold itself, writes a temporary, then kills itself with
  // SIGKILL so no destructor releases anything.
  const pid_t writer = ::fork();
  if (writer == 0) {
    FileHold hold;
    // A failed Acquire exits with 1, and the lock file check below then fails.
    if (hold.Acquire(path, nullptr) != StaError::kOk) ::_exit(1);
    std::ofstream(temporary) << "half a file";
    ::raise(SIGKILL);
  }
  ::waitpid(writer, nullptr, 0);
  // The killed writer left both its lock file and its temporary.
  ASSERT_TRUE(fs::exists(LockFilePathFor(path)));
  ASSERT_TRUE(fs::exists(temporary));
  std::unique_ptr<WholeFileStore> reader;
  Dataset dataset;
  std::string detail;
  // Unlike the kLocked a live writer's hold gives, the dead writer's lock does not stop this
  // ReadOnly Open.
  ASSERT_EQ(WholeFileStore::Open(path, FileFormat::Csv, reader, dataset, &detail, Access::ReadOnly), StaError::kOk)
      << detail;
  // The reader deleted both leftovers.
  EXPECT_FALSE(fs::exists(LockFilePathFor(path)));
  EXPECT_FALSE(fs::exists(temporary));
}

#endif  // _WIN32

TEST(FormatOfPathTest, TheExtensionDecidesInAnyLetterCase) {
  // The extension is matched in any letter case, and a path in front of the name does not matter.
  EXPECT_EQ(FormatOfPath("/a/b/terv.STA"), FileFormat::Sta);
  EXPECT_EQ(FormatOfPath("terv.Csv"), FileFormat::Csv);
  EXPECT_EQ(FormatOfPath("x.sav"), FileFormat::Sav);
  EXPECT_EQ(FormatOfPath("x.dTa"), FileFormat::Dta);
  EXPECT_EQ(FormatOfPath("x.XLSX"), FileFormat::Xlsx);
  EXPECT_EQ(FormatOfPath("x.Ods"), FileFormat::Ods);
  // .xls gives no format, though UnreadableSpreadsheet below names it.
  EXPECT_EQ(FormatOfPath("x.xls"), std::nullopt);
  // A name that is nothing but an extension gives no format.
  EXPECT_EQ(FormatOfPath(".xlsx"), std::nullopt);
  EXPECT_EQ(UnreadableSpreadsheet("a/terv.XLS"), "an Excel 97-2003 workbook");
  EXPECT_EQ(UnreadableSpreadsheet("a/terv.fods"), "a flat OpenDocument spreadsheet");
  // UnreadableSpreadsheet gives nullopt for formats that FormatOfPath does read.
  EXPECT_EQ(UnreadableSpreadsheet("a/terv.ods"), std::nullopt);
  EXPECT_EQ(UnreadableSpreadsheet("a/terv.xlsx"), std::nullopt);
  // Only the file's own name counts: a directory named like a CSV file does not make its file CSV.
  EXPECT_EQ(FormatOfPath("dir.csv/terv"), std::nullopt);
  EXPECT_EQ(FormatOfPath(".csv"), std::nullopt);
}

}  // namespace
}  // namespace meresszim::statfile
