// The data-file library's inner C++ interface, for the program's own tools (statool, the
// teacher's program), benchmarks and fuzzers: what they need below the face (statfile.h) to
// convert files, read a file without holding it, or measure and fuzz one format alone. The
// program's libraries and windows use the face only; this header is the one door to the rest,
// and what it offers may change with the library.
//
//   DataFile            an open file of any format, with the reason of each failure
//   Dataset, Column     a file's contents in memory (dataset.h)
//   ParseCsv ...        CSV text in and out (csv_file.h)
//   ReadReadStatFile    SPSS and Stata files through ReadStat (readstat_file.h)
//   ParseXlsx ...       Excel workbooks in and out (xlsx_file.h), their zip package (xlsx_package.h)
//   ParseOds ...        OpenDocument spreadsheets in and out (ods_file.h)
//   WholeFileStore,
//   Read/WriteExchangeFile  an exchange-format file whole (whole_file_store.h)
//   AtomicFile ...      durable whole-file replacement (atomic_file.h)
#pragma once

#include "statfile/atomic_file.h"
#include "statfile/csv_file.h"
#include "statfile/data_file.h"
#include "statfile/dataset.h"
#include "statfile/ods_file.h"
#include "statfile/readstat_file.h"
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"
#include "statfile/whole_file_store.h"
#include "statfile/xlsx_file.h"
#include "statfile/xlsx_package.h"
