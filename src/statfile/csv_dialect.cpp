// Trying each dialect on the first records and weighing what each makes of them.
#include "statfile/csv_dialect.h"

#include <algorithm>

#include "statfile/csv_number.h"
#include "statfile/csv_syntax.h"

namespace meresszim::statfile {
namespace {

struct DialectProbe {
  std::size_t headerFields = 0;
  bool wellQuoted = true;  // every field read was quoted right in this dialect
  bool consistent = false;
  bool crlf = false;
  std::size_t numbers = 0;
};

DialectProbe Probe(std::string_view bytes, char separator, char decimalPoint) {
  DialectProbe probe;
  Splitter splitter(bytes, separator);
  std::size_t fields = 0;
  std::size_t records = 0;
  bool blank = true;
  probe.consistent = true;
  // A record that ends in a separator at the end of the file still has its last, empty field.
  while ((!splitter.AtEnd() || fields > 0) && records < kDialectProbeRecords) {
    Field field;
    FieldEnd ending{};
    if (!splitter.Next(field, ending)) {
      probe.wellQuoted = false;
      probe.consistent = false;
      break;
    }
    // A record wider than any file holds tells enough: the parse refuses it.
    if (++fields > std::size_t(kStaMaxVars)) {
      if (records == 0) probe.headerFields = fields;
      break;
    }
    blank = blank && field.text.empty() && !field.quoted;
    double value = 0;
    if (records > 0 && !field.text.empty() && IsNumberField(field, decimalPoint, value)) {
      ++probe.numbers;
    }
    if (ending == FieldEnd::Separator) continue;
    if (records == 0) {
      probe.headerFields = fields;
    } else if (fields != probe.headerFields && !blank) {
      probe.consistent = false;
    }
    ++records;
    fields = 0;
    blank = true;
  }
  probe.crlf = splitter.SawCrlf();
  return probe;
}

}  // namespace

CsvDialect DetectDialect(std::string_view bytes, const CsvDialect& fallback) {
  const DialectProbe comma = Probe(bytes, ',', '.');
  const DialectProbe semicolon = Probe(bytes, ';', ',');
  // Tab-separated text (what a spreadsheet copies, and R's write.table with sep = "\t") is taken
  // when tabs split the header into more fields than either other separator does in a file it
  // can read: a quoted tab-separated cell holding ";" may split the header under ";" too.
  const auto rivalFields = [](const DialectProbe& probe) { return probe.wellQuoted ? probe.headerFields : 0; };
  if (const DialectProbe tabPoint = Probe(bytes, '\t', '.');
      tabPoint.headerFields > 1 && tabPoint.consistent &&
      tabPoint.headerFields > std::max(rivalFields(comma), rivalFields(semicolon))) {
    const DialectProbe tabComma = Probe(bytes, '\t', ',');
    CsvDialect dialect;
    dialect.separator = '\t';
    dialect.decimalPoint = tabComma.numbers != tabPoint.numbers
                               ? (tabComma.numbers > tabPoint.numbers ? ',' : '.')
                               : (fallback.decimalPoint == ',' ? ',' : '.');
    dialect.crlf = tabPoint.crlf;
    return dialect;
  }
  // The header tells when only one separator splits it; a ragged row is then reported, not
  // taken for a one-column file of the other dialect.
  bool useSemicolon = fallback.separator == ';';
  if ((comma.headerFields > 1) != (semicolon.headerFields > 1)) {
    useSemicolon = semicolon.headerFields > 1;
  } else if (comma.consistent != semicolon.consistent) {
    useSemicolon = semicolon.consistent;  // in one column, "1,5" splits only under ","
  } else if (comma.headerFields > 1 && comma.numbers != semicolon.numbers) {
    useSemicolon = semicolon.numbers > comma.numbers;
  } else if (comma.headerFields != semicolon.headerFields) {
    useSemicolon = semicolon.headerFields > comma.headerFields;
  }
  CsvDialect dialect;
  dialect.separator = useSemicolon ? ';' : ',';
  dialect.decimalPoint = useSemicolon ? ',' : '.';
  dialect.crlf = useSemicolon ? semicolon.crlf : comma.crlf;
  return dialect;
}

}  // namespace meresszim::statfile
