// The data-file library's C++ extras beside its plain face (statfile.h): what hands out C++
// strings and records, for the program's messages and for the exchange formats' whole names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "statfile/statfile.h"

// The variable's whole name, however long; StaGetVarName cuts it to fit its buffer.
StaStatus StaGetVarFullName(StaHandle handle, std::int16_t var, std::string* name) noexcept;

// The name of the worksheet a workbook's cases were read from (its first); empty for the other
// formats.
StaStatus StaGetSheetName(StaHandle handle, std::string* name) noexcept;

// The file's label as StaSetFileLabel left it; empty where the format holds none (CSV, workbooks).
StaStatus StaGetFileLabel(StaHandle handle, std::string* label) noexcept;

// What the open file holds that writing it back would lose: SPSS variable roles, custom
// attributes, multiple-response sets and records of other kinds, Stata characteristics. Empty
// when a rewrite keeps everything. While there is any, every commit of the file is refused with
// kUnsupportedContent, so that nothing is lost unless the user agrees (StaAcceptUnkeptLoss).
StaStatus StaGetUnkeptContent(StaHandle handle, std::vector<StaUnkeptContent>* unkept) noexcept;
// The user agreed: the file's commits write it without what StaGetUnkeptContent named.
StaStatus StaAcceptUnkeptLoss(StaHandle handle) noexcept;

// Whether two variable names are one name to the library (and to SPSS): ASCII letters are
// compared without their case. StaSetVarName refuses a name that another variable bears so.
bool StaSameVarName(std::string_view a, std::string_view b) noexcept;

// Whether `path` names a file of an exchange format (.csv, .sav, .zsav, .dta, .xlsx), whose names are
// kept whole, rather than one of the program's own data files.
bool StaIsExchangeFile(std::string_view path) noexcept;

// Whether `path`'s extension names a spreadsheet's own format that the library does not read
// (.xls, .xlsb, .ods, .numbers, …): the user can save such a file as .xlsx or CSV.
bool StaIsUnreadableSpreadsheet(std::string_view path) noexcept;

// Whether this build of the library reads and writes files of the format that `path`'s extension
// names (".sta", ".csv", …): an SPSS or Stata file needs ReadStat, which a build may lack.
bool StaFormatAvailable(std::string_view path) noexcept;

// What a spreadsheet's lock file beside `path` (".~lock.NAME#", LibreOffice's convention)
// records of the program that holds the file: for telling a user whose spreadsheet crashed which
// file to delete. false when there is no such lock file or it cannot be read.
bool StaGetLockOwner(const char* path, StaLockOwner* owner) noexcept;

// Why the last StaOpenFile or StaCreateFile of the calling thread gave no handle (kOk after one
// that succeeded), with a detail in English where one helps: the column, the line, the system's
// words.
StaStatus StaLastOpenError(std::string* detail = nullptr) noexcept;

// The status and detail of the last call of the calling thread that failed, whichever function
// it was (kOk when none has failed): what a caller that saw a failed change or close tells its
// user.
StaStatus StaLastError(std::string* detail = nullptr) noexcept;
