// Files of programs nobody here wrote: pandas writes a design as CSV in both dialects and as a
// Stata file, PSPP writes an SPSS file; we read each, write it back with a result column added,
// and the other program reads ours and finds its columns, values and labels unchanged. Excel's
// own CSV files, and a new one of ours for spreadsheets, are read by LibreOffice and pandas.
#include <gtest/gtest.h>

#include "statfile/csv_file.h"
#include "statfile/exchange_test_support.h"
#include "statfile/whole_file_store.h"
#include "support/excel_csv.h"
#include "support/peer_programs.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

// Writes the design (stage "write") or checks our file against it (stage "check"): every original
// column exactly, EREDMENY == X1 * 2 + Y, and for Stata the labels and storage types.
constexpr const char* kPandasScript = R"PY(
import sys
import numpy as np
import pandas as pd
from pandas_files import read, write

kind, stage, path = sys.argv[1:4]

def design():
    x = [0.1, 1 / 3, -2.5e-7, 1e300, np.nan, 5e-324, -0.0, 123456.789]
    frame = pd.DataFrame({
        'X1': np.array(x, dtype='float64'),
        'Y': np.array([1, 2, 3, 4, 5, 6, 7, 8], dtype='float64'),
        'Futás': ['a', 'b;c', 'd,e', 'f "g"', 'h\ni', 'ő', 'x y', 'z'],
    })
    if kind == 'stata':
        frame['X1'] = frame['X1'].fillna(0.5)
        frame['kicsi'] = np.array([1, -2, 3, 4, 5, 6, 7, 100], dtype='int8')
        frame['kozepes'] = np.array([1000, -2, 3, 4, 5, 6, 7, 8], dtype='int16')
        frame['nagy'] = np.array([100000, -2, 3, 4, 5, 6, 7, 8], dtype='int32')
        frame['tort'] = np.array([0.5, -1.25, 3, 4, 5, 6, 7, 8], dtype='float32')
        frame['szint'] = pd.Categorical(['alacsony', 'magas'] * 4)
    return frame

labels = {'X1': 'Első faktor', 'Y': 'Második faktor'}
if stage == 'write':
    write(design(), kind, path, variable_labels=labels, data_label='Kísérleti terv')
    sys.exit(0)

expected = design()
back = read(kind, path)
if kind == 'stata':
    with pd.io.stata.StataReader(path) as reader:
        assert reader.data_label == 'Kísérleti terv', reader.data_label
        read_labels = reader.variable_labels()
        for name, label in labels.items():
            assert read_labels[name] == label, (name, read_labels[name])
assert list(back.columns) == list(expected.columns) + ['EREDMENY'], list(back.columns)
for name in expected.columns:
    want, got = expected[name], back[name]
    categorical = isinstance(want.dtype, pd.CategoricalDtype)
    # CSV has no storage types (1.0 may come back as 1); a Stata file keeps them.
    if kind == 'stata' and not categorical:
        assert want.dtype == got.dtype, (name, want.dtype, got.dtype)
    if not categorical and want.dtype.kind in 'fiu':
        a, b = want.values.astype('float64'), got.values.astype('float64')
        same = (a == b) | (np.isnan(a) & np.isnan(b))
        assert same.all() and (np.signbit(a) == np.signbit(b)).all(), (name, list(got))
    else:
        assert [str(v) for v in want] == [str(v) for v in got], (name, list(got))
result = expected['X1'].values * 2 + expected['Y'].values
same = (result == back['EREDMENY'].values) | (np.isnan(result) & np.isnan(back['EREDMENY'].values))
assert same.all(), list(back['EREDMENY'])
)PY";

// Fixture for the interop tests. Each test gets its own temporary directory `dir_`, and `script_`
// holds the path of the pandas script written there. Programs that are not installed make a test
// skip rather than fail.
class ExchangeInteropTest : public ::testing::Test {
 protected:
  // The script is written before every test because RoundTripThroughPandas hands `script_` to the
  // Python runner. It goes under Adatok/ in the test's own directory, so tests never share it.
  void SetUp() override { script_ = dir_.MakeFile("Adatok/peer.py", kPandasScript); }

  // Reads `in`, appends EREDMENY = X1 * 2 + Y and writes `out` in the same format.
  static void AddResult(const std::string& in, const std::string& out, FileFormat format, Dataset& dataset) {
    std::string detail;
    // An ASSERT in this helper returns from the helper only. Callers must check HasFatalFailure()
    // before they trust `dataset`.
    ASSERT_EQ(ReadExchangeFile(in, format, dataset, &detail), StaError::kOk) << detail;
    // Columns are looked up by name, not by position, because the Stata design adds columns after
    // Futás. If two columns share a name, the last one wins.
    const Column* x = nullptr;
    const Column* y = nullptr;
    for (const Column& column : dataset.columns) {
      if (column.name == "X1") x = &column;
      if (column.name == "Y") y = &column;
    }
    // Without both columns, the loop below would dereference a null pointer.
    ASSERT_TRUE(x != nullptr && y != nullptr);
    Column result = testing::Numbers("EREDMENY", {});
    // Each column is assumed to hold `caseCount` numbers. A NaN X1 gives a NaN result, which the
    // script accepts through its NaN-aware comparison. For example, in the CSV kinds the fifth row
    // has X1 NaN and Y 5, giving NaN. Stata fills that X1 with 0.5, giving 0.5 * 2 + 5 = 6.
    for (std::int32_t r = 0; r < dataset.caseCount; ++r) result.numbers.push_back(x->numbers[r] * 2 + y->numbers[r]);
    // The result is built completely before it is pushed. The push_back may reallocate
    // `dataset.columns`, which would leave `x` and `y` dangling.
    dataset.columns.push_back(std::move(result));
    ASSERT_EQ(WriteExchangeFile(out, format, dataset, &detail), StaError::kOk) << detail;
  }

  // The order matters. pandas writes `in`, we read it and write `out` with EREDMENY added, then
  // pandas checks `out` against the design it builds again.
  void RoundTripThroughPandas(const std::string& kind, const std::string& extension, FileFormat format,
                              Dataset& dataset) {
    // GTEST_SKIP here leaves only this helper. That is why the callers test IsSkipped() before
    // they inspect the dataset.
    if (!HasPandas()) GTEST_SKIP() << "python3 with pandas is not installed";
    const std::string in = dir_.File("pandas" + extension);
    const std::string out = dir_.File("ours" + extension);
    // The arguments become the script's `kind`, `stage` and `path`, in that order. Only the write
    // stage is checked for success; its output is not logged.
    ASSERT_TRUE(Runs(PythonScript(script_, kind + " write " + in)));
    AddResult(in, out, format, dataset);
    // A status of 0 means every assert in the script's check stage held. The script's output goes
    // to check.log and is shown on failure.
    const CommandOutput check = RunLogged(PythonScript(script_, kind + " check " + out), dir_.File("check.log"));
    EXPECT_EQ(check.status, 0) << check.text;
  }

  // Lives as long as the test, so every file a test makes goes away with it.
  TempDir dir_;
  std::string script_;
};

TEST_F(ExchangeInteropTest, PandasCsvWithDecimalPoint) {
  // The dataset is passed in by reference so that the test can afterwards see the dialect the
  // reader detected in pandas' file.
  Dataset dataset;
  RoundTripThroughPandas("comma", ".csv", FileFormat::Csv, dataset);
  // The return keeps a skipped or failed round trip from reporting misleading dialect failures as
  // well.
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(dataset.csvDialect.separator, ',');
  EXPECT_EQ(dataset.csvDialect.decimalPoint, '.');
}

TEST_F(ExchangeInteropTest, PandasCsvInTheHungarianDialect) {
  Dataset dataset;
  RoundTripThroughPandas("hungarian", ".csv", FileFormat::Csv, dataset);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(dataset.csvDialect.separator, ';');
  EXPECT_EQ(dataset.csvDialect.decimalPoint, ',');
}

TEST_F(ExchangeInteropTest, PandasStata) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  Dataset dataset;
  // There is no dialect to check here. The script itself checks the labels, data label and storage
  // types of our .dta file.
  RoundTripThroughPandas("stata", ".dta", FileFormat::Dta, dataset);
}

TEST_F(ExchangeInteropTest, PsppSavKeepsLabelsFormatsAndValues) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPspp()) GTEST_SKIP() << "pspp is not installed";
  const std::string in = dir_.File("pspp.sav");
  const std::string out = dir_.File("ours.sav");
  const std::string listing = dir_.File("listing.txt");
  // The syntax sets up an F8.2 variable with value labels, a scale variable whose -9 is declared
  // missing, and an A8 string. These are the metadata the rewrite must carry through.
  const std::string writeSyntax = dir_.MakeFile("Adatok/write.sps", R"SPS(
DATA LIST LIST /X1 (F8.2) Homerseklet (F6.1) Futas (A8).
BEGIN DATA
1.25 20.5 elso
2.5 -9 masodik
3.75 30 harmadik
END DATA.
VARIABLE LABELS X1 'Első faktor' /Homerseklet 'Hőmérséklet'.
VALUE LABELS X1 1.25 'alacsony' 3.75 'magas'.
MISSING VALUES Homerseklet (-9).
VARIABLE LEVEL Homerseklet (SCALE).
SAVE OUTFILE=')SPS" + in + "'.\n");
  const std::string listSyntax =
      dir_.MakeFile("Adatok/list.sps", "GET FILE='" + out + "'.\nDISPLAY DICTIONARY.\nLIST.\n");
  ASSERT_TRUE(RunPspp(writeSyntax));

  Dataset dataset;
  std::string detail;
  ASSERT_EQ(ReadExchangeFile(in, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  ASSERT_EQ(dataset.columns.size(), 3u);
  const ColumnMeta& x = dataset.columns[0].meta;
  EXPECT_EQ(x.label, "Első faktor");
  // Only the leading "F" is fixed. The full format text is kept at 725 and looked for in PSPP's
  // listing, so whatever the reader produces must come back out unchanged.
  EXPECT_EQ(x.format.substr(0, 1), "F");
  EXPECT_EQ(x.decimals, 2);
  const std::string xFormat = x.format;
  const std::string temperatureFormat = dataset.columns[1].meta.format;
  EXPECT_EQ(x.valueLabels, (std::vector<std::pair<double, std::string>>{{1.25, "alacsony"}, {3.75, "magas"}}));
  EXPECT_EQ(dataset.columns[1].meta.missingValues, std::vector<double>{-9});
  EXPECT_EQ(dataset.columns[1].numbers, (Numbers{20.5, -9, 30}));
  EXPECT_EQ(dataset.columns[2].texts, (std::vector<std::string>{"elso", "masodik", "harmadik"}));

  // The results are X1 * 10. With three decimals, PSPP is expected to list 12.5 as "12.500" and
  // 37.5 as "37.500".
  Column result = testing::Numbers("EREDMENY", {12.5, 25, 37.5});
  result.meta.decimals = 3;
  dataset.columns.push_back(result);
  ASSERT_EQ(WriteExchangeFile(out, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  ASSERT_TRUE(PsppListing(listSyntax, listing));
  const std::string text = FileBytes(listing);
  // Each string needs only to occur somewhere in the listing, so its place in PSPP's tables is not
  // checked.
  for (const std::string& expected : {std::string("Első faktor"), std::string("Hőmérséklet"), std::string("alacsony"),
                                      std::string("magas"), xFormat, temperatureFormat, std::string("A8"),
                                      std::string("Scale"), std::string("-9"), std::string("EREDMENY"),
                                      std::string("12.500"), std::string("37.500"), std::string("masodik"),
                                      std::string("20.5")}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from\n" << text;
  }
}

// A design made in PSPP with what a study's file holds beyond values: document lines, a weight
// variable, alignments, widths and levels that a rewrite keeps, and roles, custom attributes and
// a multiple-response set that it cannot, which the reader names. PSPP reads ours with the
// documents, the weight and the alignments still there.
TEST_F(ExchangeInteropTest, PsppSavKeepsDocumentsWeightAndAlignmentAndNamesWhatItCannotKeep) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPspp()) GTEST_SKIP() << "pspp is not installed";
  const std::string in = dir_.File("pspp.sav");
  const std::string out = dir_.File("ours.sav");
  const std::string listing = dir_.File("listing.txt");
  // Roles, attributes and the multiple-response set are what the reader must report as unkept.
  // Documents, weight, alignment, width and level must survive the rewrite.
  const std::string writeSyntax = dir_.MakeFile("Adatok/write.sps", R"SPS(
DATA LIST LIST /X1 (F8.2) Blokk (F4.0) Futas (A8).
BEGIN DATA
1.25 2 elso
2.5 1 masodik
3.75 3 harmadik
END DATA.
DOCUMENT Ez a terv a kísérlethez készült.
ADD DOCUMENT 'Második sor.'.
WEIGHT BY Blokk.
VARIABLE ROLE /TARGET X1 /SPLIT Blokk.
VARIABLE ATTRIBUTE VARIABLES=X1 ATTRIBUTE=Mertekegyseg('Celsius').
DATAFILE ATTRIBUTE ATTRIBUTE=Keszitette('Kovacs').
MRSETS /MCGROUP NAME=$szett VARIABLES=X1 Blokk LABEL='Halmaz'.
VARIABLE ALIGNMENT X1 (CENTER) Futas (RIGHT).
VARIABLE WIDTH X1 (12).
VARIABLE LEVEL Blokk (ORDINAL).
FILE LABEL 'Kísérleti terv'.
SAVE OUTFILE=')SPS" + in + "'.\n");
  const std::string listSyntax = dir_.MakeFile(
      "Adatok/list.sps",
      "GET FILE='" + out + "'.\nDISPLAY DICTIONARY.\nDISPLAY DOCUMENTS.\nSHOW WEIGHT.\nLIST.\n");
  ASSERT_TRUE(RunPspp(writeSyntax));

  Dataset dataset;
  std::string detail;
  ASSERT_EQ(ReadExchangeFile(in, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  using Names = std::vector<std::string>;
  // Returns the names of the first unkept entry of the given kind. A kind that is absent yields
  // "(none)", so a failure prints a readable value.
  const auto unkept = [&](StaUnkeptKind kind) {
    for (const StaUnkeptContent& item : dataset.unkept)
      if (item.kind == kind) return item.names;
    return Names{"(none)"};
  };
  EXPECT_EQ(unkept(StaUnkeptKind::kVariableRoles), (Names{"X1", "Blokk"}));
  EXPECT_EQ(unkept(StaUnkeptKind::kVariableAttributes), (Names{"X1.Mertekegyseg"}));
  EXPECT_EQ(unkept(StaUnkeptKind::kFileAttributes), (Names{"Keszitette"}));
  EXPECT_EQ(unkept(StaUnkeptKind::kMultipleResponseSets), (Names{"$szett"}));
  // Exactly four entries, so no kind beyond the four checked above may be reported.
  EXPECT_EQ(dataset.unkept.size(), 4u) << UnkeptContentText(dataset.unkept);

  Column result = testing::Numbers("EREDMENY", {12.5, 25, 37.5});
  result.meta.decimals = 3;
  dataset.columns.push_back(result);
  ASSERT_EQ(WriteExchangeFile(out, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  ASSERT_TRUE(PsppListing(listSyntax, listing));
  const std::string text = FileBytes(listing);
  for (const char* expected : {"Ez a terv a kísérlethez készült.", "Második sor.", "WEIGHT is Blokk",
                               "Center", "Ordinal", "EREDMENY", "37.500"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from\n" << text;
  }
  // X1: width 12, centred; Futas: right-aligned.
  const std::size_t x1 = text.find("|X1 ");
  ASSERT_NE(x1, std::string::npos);
  // When no newline follows, find gives npos and substr clamps its count to the end of the text.
  const std::string x1Row = text.substr(x1, text.find('\n', x1) - x1);
  // In X1's dictionary row, the width 12 is expected directly before the alignment cell "Center".
  EXPECT_NE(x1Row.find("|   12|Center"), std::string::npos) << x1Row;
  const std::size_t futas = text.find("|Futas");
  ASSERT_NE(futas, std::string::npos);
  EXPECT_NE(text.substr(futas, text.find('\n', futas) - futas).find("Right"), std::string::npos) << text;
}

// Texts as long as PSPP allows (32,767 bytes), of more than 36 segments (10,000 bytes) and just
// beyond one (300 bytes), each filling its variable whole: read whole from PSPP's file, and read
// by PSPP from ours whole, without a renamed variable.
TEST_F(ExchangeInteropTest, PsppVeryLongStringsAreKeptWhole) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPspp()) GTEST_SKIP() << "pspp is not installed";
  const std::string in = dir_.File("pspp.sav");
  const std::string out = dir_.File("ours.sav");
  const std::string listing = dir_.File("listing.txt");
  // The single line is 32767 bytes ('a' * 32766 + 'y'), then 10000 ('b' * 9999 + 'y'), then 300.
  // These match the column ranges 1-32767, 32768-42767 and 42768-43067, so each text fills its
  // variable.
  const std::string data =
      dir_.MakeFile("Adatok/texts.txt", std::string(32766, 'a') + "y" + std::string(9999, 'b') + "y" +
                                            std::string(299, 'c') + "y\n");
  const std::string writeSyntax = dir_.MakeFile(
      "Adatok/write.sps", "DATA LIST FILE='" + data +
                              "' NOTABLE /Hosszu 1-32767 (A) Kozepes 32768-42767 (A) Rovid 42768-43067 (A).\n"
                              "SAVE OUTFILE='" +
                              in + "'.\n");
  // Each computed value is the length plus one tenth when the last byte is 'y'. A whole text
  // therefore lists as 32767.1, 10000.1 and 300.1, while a cut one would show a smaller length or
  // .0.
  const std::string listSyntax = dir_.MakeFile(
      "Adatok/list.sps", "GET FILE='" + out +
                             "'.\nCOMPUTE h = LENGTH(Hosszu) + (SUBSTR(Hosszu, 32767, 1) = 'y') / 10.\n"
                             "COMPUTE k = LENGTH(Kozepes) + (SUBSTR(Kozepes, 10000, 1) = 'y') / 10.\n"
                             "COMPUTE r = LENGTH(Rovid) + (SUBSTR(Rovid, 300, 1) = 'y') / 10.\n"
                             "FORMATS h k r (F8.1).\nLIST h k r.\n");
  ASSERT_TRUE(RunPspp(writeSyntax));

  Dataset dataset;
  std::string detail;
  ASSERT_EQ(ReadExchangeFile(in, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  ASSERT_EQ(dataset.columns.size(), 3u);
  const std::size_t lengths[] = {32767, 10000, 300};
  for (std::size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(dataset.columns[c].name);
    ASSERT_EQ(dataset.columns[c].texts.size(), 1u);
    EXPECT_EQ(dataset.columns[c].texts[0].size(), lengths[c]);
    EXPECT_EQ(dataset.columns[c].texts[0].back(), 'y');
    // The variable's declared width must equal the text length, so the rewrite declares the same
    // widths.
    EXPECT_EQ(dataset.columns[c].meta.storageWidth, int(lengths[c]));
  }
  dataset.columns.push_back(testing::Numbers("EREDMENY", {1}));
  ASSERT_EQ(WriteExchangeFile(out, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  const CommandOutput listed =
      RunLogged("pspp -b -O format=txt -o " + listing + " " + listSyntax, dir_.File("pspp.log"));
  EXPECT_EQ(listed.status, 0) << listed.text;
  // PSPP's log must not report renaming a variable, so our long-string variables keep their names
  // as PSPP reads them.
  EXPECT_EQ(listed.text.find("Renaming"), std::string::npos) << listed.text;
  const std::string text = FileBytes(listing);
  EXPECT_NE(text.find("32767.1"), std::string::npos) << text;
  EXPECT_NE(text.find("10000.1"), std::string::npos) << text;
  EXPECT_NE(text.find("300.1"), std::string::npos) << text;

  // Our own reader must also read our file back with every cell unchanged.
  Dataset back;
  ASSERT_EQ(ReadExchangeFile(out, FileFormat::Sav, back, &detail), StaError::kOk) << detail;
  testing::ExpectSameCells(dataset, back);
}

// A PSPP variable 32,760 bytes wide, a width at which ReadStat's reader cuts a text filling it
// whole by one byte: a text that may be such a cut one is refused, never taken for whole; a
// shorter one is read as it is.
TEST_F(ExchangeInteropTest, PsppTextThatReadStatMayHaveCutIsRefused) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPspp()) GTEST_SKIP() << "pspp is not installed";
  // Two cases in a 32760-byte variable. 32760 fills it whole, which the reader must refuse. 32758
  // leaves room, so it must be read as it is.
  for (const std::size_t length : {std::size_t(32760), std::size_t(32758)}) {
    SCOPED_TRACE(length);
    const std::string in = dir_.File("pspp" + std::to_string(length) + ".sav");
    // The text is `length` bytes, ending in 'y', so a lost last byte would show.
    const std::string data = dir_.MakeFile("Adatok/text.txt", std::string(length - 1, 'a') + "y\n");
    const std::string syntax =
        dir_.MakeFile("Adatok/write.sps",
                      "DATA LIST FILE='" + data + "' NOTABLE /T 1-32760 (A).\nSAVE OUTFILE='" + in + "'.\n");
    ASSERT_TRUE(RunPspp(syntax));
    Dataset dataset;
    std::string detail;
    const StaError status = ReadExchangeFile(in, FileFormat::Sav, dataset, &detail);
    if (length == 32760) {
      EXPECT_EQ(status, StaError::kUnsupportedContent);
      // The detail names the column, the length read (32759) and the length it may have had
      // (32760).
      EXPECT_NE(detail.find("column T holds a text of 32759 bytes, which may be one of 32760 bytes"),
                std::string::npos)
          << detail;
    } else {
      ASSERT_EQ(status, StaError::kOk) << detail;
      EXPECT_EQ(dataset.columns[0].texts[0], std::string(length - 1, 'a') + "y");
    }
  }
}

// pandas writes text columns of Stata files in each format version it writes; ours keep each
// column's storage type (str7 stays str7 though its Windows-1252 text takes more bytes in UTF-8).
TEST_F(ExchangeInteropTest, PandasStataTextStorageIsKept) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPandas()) GTEST_SKIP() << "python3 with pandas is not installed";
  const std::string script = dir_.MakeFile("Adatok/widths.py", R"PY(
import sys
import pandas as pd
stage, version, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def types(p):
    with pd.io.stata.StataReader(p) as reader:
        frame = reader.read()
        return list(reader.typlist), frame
if stage == 'write':
    frame = pd.DataFrame({'rovid': ['õõõõõ', 'ab'], 'hosszabb': ['Ékezetes szöveg', 'x'], 'X1': [1.5, 2.5]})
    frame.to_stata(path, version=version, write_index=False)
    print(types(path)[0])
else:
    theirs, _ = types(sys.argv[4])
    ours, frame = types(path)
    assert ours[:len(theirs)] == theirs, (theirs, ours)
    assert list(frame['rovid']) == ['õõõõõ', 'ab'] and list(frame['hosszabb']) == ['Ékezetes szöveg', 'x'], frame
)PY");
  // The same design is written in each of the four .dta versions pandas is asked for.
  for (const int version : {114, 117, 118, 119}) {
    SCOPED_TRACE(version);
    const std::string in = dir_.File("pandas" + std::to_string(version) + ".dta");
    const std::string out = dir_.File("ours" + std::to_string(version) + ".dta");
    const CommandOutput written = RunLogged(
        PythonScript(script, "write " + std::to_string(version) + " " + in), dir_.File("write.log"));
    ASSERT_EQ(written.status, 0) << written.text;
    Dataset dataset;
    std::string detail;
    ASSERT_EQ(ReadExchangeFile(in, FileFormat::Dta, dataset, &detail), StaError::kOk) << detail;
    // The version read must be the one pandas wrote. The write path receives the dataset and its
    // version together.
    EXPECT_EQ(dataset.stataVersion, version);
    dataset.columns.push_back(testing::Numbers("EREDMENY", {1, 2}));
    ASSERT_EQ(WriteExchangeFile(out, FileFormat::Dta, dataset, &detail), StaError::kOk) << detail;
    // Our file comes first and pandas' own file second. The script compares only the leading
    // storage types, so the added EREDMENY does not count.
    const CommandOutput check =
        RunLogged(PythonScript(script, "check " + std::to_string(version) + " " + out + " " + in),
                  dir_.File("check.log"));
    EXPECT_EQ(check.status, 0) << check.text;
  }
}

// Excel's own CSV files (support/excel_csv.h), written back with a result column as a series
// run commits them, and a new file for spreadsheets: LibreOffice, opening each under a Hungarian
// locale in the file's own encoding, and pandas read every name, number and text.
constexpr const char* kPandasExcelScript = R"PY(
import sys
import numpy as np
import pandas as pd

encoding, separator, path = sys.argv[1:4]
separator = '\t' if separator == 'tab' else separator
# A cleared row is a row of empty cells to pandas: dropped, as its user would.
frame = pd.read_csv(path, sep=separator, decimal=',', encoding=encoding, encoding_errors='replace',
                    float_precision='round_trip').dropna(how='all')
names = ['Hőmérséklet', 'Idő', 'Nyomás', 'Megjegyzés', 'EREDMENY']
assert list(frame.columns) == names[:len(frame.columns)] and len(frame.columns) >= 4, list(frame.columns)
assert list(frame['Hőmérséklet']) == [12.5, 40, 120], list(frame['Hőmérséklet'])
assert list(frame['Idő']) == [250, 260, 300], list(frame['Idő'])
assert list(frame['Nyomás']) == [42, 41.5, 40], list(frame['Nyomás'])
remarks = list(frame['Megjegyzés'])
# Python's Windows-1250 has no character for 0x81, which Windows reads as U+0081.
assert remarks[:2] == ['árvíztűrő', 'tükör'] and remarks[2] in ('x\x81y', 'x\ufffdy'), remarks
if 'EREDMENY' in frame.columns:
    assert list(frame['EREDMENY']) == [275, 340, 540], list(frame['EREDMENY'])
)PY";

// One reading per Excel file, matched by position to ExcelCsvFiles(). The loop at 1000 indexes
// `readings[i]` for every file, so each file needs an entry.
struct SpreadsheetReading {
  const char* pandasEncoding;
  const char* pandasSeparator;
  const char* libreOfficeFilter;  // separator, quote, charset (33: Windows-1250, 76: UTF-8, 65535: UTF-16)
  // Differs by encoding, as the array at 995 shows.
  const char* libreOfficeRemark;  // what LibreOffice reads for "x", 0x81, "y"
};

// EREDMENY = Hőmérséklet * 2 + Idő.
void AddExcelResult(Dataset& dataset) {
  Column result = testing::Numbers("EREDMENY", {});
  for (std::int32_t r = 0; r < dataset.caseCount; ++r)
    result.numbers.push_back(dataset.columns[0].numbers[std::size_t(r)] * 2 + dataset.columns[1].numbers[std::size_t(r)]);
  dataset.columns.push_back(std::move(result));
}

// What LibreOffice must read: the design's rows with their results, the cleared rows as empty
// rows where `cleared` says.
std::string ExpectedSheet(const std::string& remarkOf0x81, bool cleared) {
  // When `cleared` is set, an empty row "[]" follows the first and the second case. Otherwise the
  // sheet holds the three cases alone.
  const std::string blank = cleared ? "[], " : "";
  return "[[\"Hőmérséklet\", \"Idő\", \"Nyomás\", \"Megjegyzés\", \"EREDMENY\"], "
         "[12.5, 250, 42, \"árvíztűrő\", 275], " + blank +
         "[40, 260, 41.5, \"tükör\", 340], " + blank + "[120, 300, 40, \"" + remarkOf0x81 + "\", 540]]";
}

TEST_F(ExchangeInteropTest, ExcelsCsvFilesWrittenBackAreReadByLibreOfficeAndPandas) {
  // LibreOffice is used only with a Hungarian locale present. The test skips only when neither
  // check can run, and otherwise runs whichever is available.
  const bool libreOffice = HasLibreOffice() && HasHungarianLocale();
  const bool pandas = HasPandas();
  if (!libreOffice && !pandas) GTEST_SKIP() << "neither LibreOffice with a Hungarian locale nor pandas is here";
  // LibreOffice reads a byte that Windows-1250 leaves undefined as a private-use character.
  const SpreadsheetReading readings[] = {{"cp1250", ";", "CSV:59,34,33,1", "x\uF181y"},
                                         {"utf-8-sig", ";", "CSV:59,34,76,1", "x\u0081y"},
                                         {"utf-16", "tab", "CSV:9,34,65535,1", "x\u0081y"}};
  const std::vector<ExcelCsv> files = ExcelCsvFiles();
  const std::string script = dir_.MakeFile("Adatok/excel.py", kPandasExcelScript);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const std::string folder = dir_.File(files[i].name);
    // Each file gets its own folder named after it. The conversion at 1018 then leaves terv.fods
    // in that folder, where 1022 reads it.
    const std::string path = dir_.MakeFile(std::string(files[i].name) + "/terv.csv", files[i].bytes);
    Dataset dataset;
    std::string detail;
    ASSERT_EQ(ReadExchangeFile(path, FileFormat::Csv, dataset, &detail), StaError::kOk) << detail;
    AddExcelResult(dataset);
    // The Excel file's original bytes go to the writer along with the dataset, and the result is
    // written over the same path.
    ASSERT_EQ(WriteExchangeFile(path, FileFormat::Csv, dataset, &detail, nullptr, files[i].bytes), StaError::kOk)
        << detail;
    if (pandas) {
      // The separator is wrapped in single quotes so the shell passes ";" literally. The script
      // turns "tab" into a tab character.
      const CommandOutput check =
          RunLogged(PythonScript(script, std::string(readings[i].pandasEncoding) + " '" + readings[i].pandasSeparator +
                                             "' " + path),
                    dir_.File("pandas.log"));
      EXPECT_EQ(check.status, 0) << check.text;
    }
    if (libreOffice) {
      ASSERT_TRUE(LibreOfficeToFods(path, readings[i].libreOfficeFilter, folder));
      const std::string expected = dir_.MakeFile(std::string(files[i].name) + "/expected.json",
                                                 ExpectedSheet(readings[i].libreOfficeRemark, true));
      const CommandOutput check = RunLogged(
          PythonScript(std::string(MERESSZIM_TEST_SUPPORT_DIR) + "/fods_cells.py", folder + "/terv.fods " + expected),
          dir_.File("libreoffice.log"));
      EXPECT_EQ(check.status, 0) << check.text;
    }
  }
}

// A new file for a Hungarian spreadsheet (the window's result file, statool convert --semicolon)
// is UTF-8 with its byte-order mark: LibreOffice reads it as UTF-8, and pandas too, which drops
// the mark from the first name.
TEST_F(ExchangeInteropTest, ANewFileForSpreadsheetsIsReadByLibreOfficeAndPandas) {
  const bool libreOffice = HasLibreOffice() && HasHungarianLocale();
  if (!libreOffice && !HasPandas()) GTEST_SKIP() << "neither LibreOffice with a Hungarian locale nor pandas is here";
  Dataset dataset;
  std::string detail;
  // Uses the second Excel file, the UTF-8 one, as the source of the design's cells.
  ASSERT_EQ(ParseCsv(ExcelCsvFiles()[1].bytes, dataset, &detail), StaError::kOk) << detail;
  AddExcelResult(dataset);
  // Replaces the dialect read from Excel, so the file is formatted anew. The CSV tests show this
  // dialect writing ';' and decimal commas, with a mark when the text goes beyond ASCII.
  dataset.csvDialect = CsvDialectFor(',');
  const std::string path = dir_.File("uj.csv");
  // No original bytes are given, so nothing of Excel's layout or cleared rows is carried over.
  ASSERT_EQ(WriteExchangeFile(path, FileFormat::Csv, dataset, &detail), StaError::kOk) << detail;
  EXPECT_TRUE(FileBytes(path).starts_with("\xEF\xBB\xBFHőmérséklet;"));
  if (HasPandas()) {
    const std::string script = dir_.MakeFile("Adatok/excel.py", kPandasExcelScript);
    // "utf-8" is passed rather than "utf-8-sig". The script's column-name assert then holds only
    // if pandas drops the mark itself.
    const CommandOutput check = RunLogged(PythonScript(script, "utf-8 ';' " + path), dir_.File("pandas.log"));
    EXPECT_EQ(check.status, 0) << check.text;
  }
  if (libreOffice) {
    // dir_.File("") makes the temporary directory the output folder, so uj.fods lands beside
    // uj.csv.
    ASSERT_TRUE(LibreOfficeToFods(path, "CSV:59,34,76,1", dir_.File("")));
    // A file formatted anew has no cleared rows, so the expected sheet has none.
    const std::string expected = dir_.MakeFile("Adatok/expected.json", ExpectedSheet("x\u0081y", false));
    const CommandOutput check = RunLogged(
        PythonScript(std::string(MERESSZIM_TEST_SUPPORT_DIR) + "/fods_cells.py", dir_.File("uj.fods") + " " + expected),
        dir_.File("libreoffice.log"));
    EXPECT_EQ(check.status, 0) << check.text;
  }
}

}  // namespace
}  // namespace meresszim::statfile
