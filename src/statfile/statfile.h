// The data-file library's face. Every result file and design file of the program is read and
// written through these functions: the twelve that open, create, close, measure, grow, shrink,
// name, read and write a file, and the change and file label beside them.
// docs/statfile-format.md describes the program's own format, docs/statfile-library.md the
// library's parts.
//
// The face is small and plain in C's manner: handles and statuses are integers, texts are
// NUL-terminated UTF-8, results come back through pointers, and no exception leaves a function.
// It is C++ all the same (the statuses are an enum class, status.h; the decimal separator of
// StaOpenFile and StaCreateFile has a default). What hands out C++ strings (a whole name, a
// failure's detail, a lock file's owner) is in statfile_extras.h.
//
// A handle stands for one open file and is never issued twice. While a file is open through a
// handle it is held: opening or creating it again, from this process or another, gives 0.
// Variables and cases are numbered from 1; paths and names are UTF-8.
//
// The file's contents are held in memory while it is open. Every call that changes them is in
// the file, durably, when it returns (it survives a killed program and a power loss), unless it
// is part of a change: StaBeginChange ... StaCommitChange makes the calls between them reach the
// file together or not at all.
//
// The library is called from one thread at a time, as the program calls it from its one
// user-interface thread; calls that overlap in time are not allowed. (A series run makes
// millions of calls, and serialising each one would cost a third of the library's share.)
#pragma once

#include <cstdint>

#include "statfile/status.h"

// Opens an existing file for reading and writing. The extension decides the format: .csv, .sav
// (SPSS) and .dta (Stata) are read whole and written back whole at each commit, anything else is
// one of the program's own data files. 0 when the file is missing, held (also by a spreadsheet's
// lock file), not writable, or not a valid data file; StaLastOpenError tells which.
// `decimalSeparator` is the user's: a CSV file that does not show its own dialect (one column
// of whole numbers, say) is read in that of a spreadsheet under the user's locale (',' gives
// the ';'-separated one).
StaHandle StaOpenFile(const char* path, char decimalSeparator = '.') noexcept;

// Creates a file of nVars variables (named "VAR1", "VAR2", ...) and nCases missing cases,
// replacing any file at `path`. The new file is committed together with the calls that follow,
// up to the first commit (a call outside a change, StaCommitChange or StaCloseFile); until then
// the old file stays as it was. 0 on failure, also when `path` is held elsewhere. A new CSV file
// is written in the dialect of a spreadsheet under the locale of the user's `decimalSeparator`.
StaHandle StaCreateFile(std::int16_t nVars, std::int32_t nCases, const char* path,
                        char decimalSeparator = '.') noexcept;

// Abandons an unfinished change, commits a new file and releases the file. The handle is gone
// afterwards even when this fails.
StaStatus StaCloseFile(StaHandle handle) noexcept;

std::int16_t StaGetNVars(StaHandle handle) noexcept;   // -1 for a bad handle
std::int32_t StaGetNCases(StaHandle handle) noexcept;  // -1 for a bad handle

// Inserts `count` missing variables after variable `position` (0: in front; the current count:
// at the end), named "VAR" followed by their new number, or by the next number that no other
// variable's name has taken.
StaStatus StaAddVars(StaHandle handle, std::int16_t position, std::int16_t count) noexcept;

// Inserts `count` missing cases after case `position` (0: in front; the current count: at the
// end).
StaStatus StaAddCases(StaHandle handle, std::int32_t position, std::int32_t count) noexcept;

// Removes the cases first ... last, both included.
StaStatus StaDeleteCases(StaHandle handle, std::int32_t first, std::int32_t last) noexcept;

// Refuses with kBadName a name that another variable of the file bears, also in another letter
// case (SPSS does not tell them apart): no file holds two variables of one name through us.
StaStatus StaSetVarName(StaHandle handle, std::int16_t var, const char* name) noexcept;

// Writes the name into a buffer of kStaNameBufferSize bytes: at most 9 bytes and a NUL, cut
// before a UTF-8 character that would not fit. On failure the buffer receives an empty text.
StaStatus StaGetVarName(StaHandle handle, std::int16_t var, char* buffer) noexcept;

StaStatus StaGetData(StaHandle handle, std::int16_t var, std::int32_t caseNo, double* value) noexcept;
StaStatus StaSetData(StaHandle handle, std::int16_t var, std::int32_t caseNo, double value) noexcept;

// A change: the calls on `handle` between StaBeginChange and StaCommitChange reach the file
// together, when StaCommitChange returns success, or not at all. StaRollbackChange (or closing the
// file, or the program ending) abandons them and restores the contents of the last commit.
// Changes do not nest.
StaStatus StaBeginChange(StaHandle handle) noexcept;
StaStatus StaCommitChange(StaHandle handle) noexcept;
StaStatus StaRollbackChange(StaHandle handle) noexcept;

// The file's label, a short note about the whole file: the program records the student's code
// in it. Kept by .sta files, written as the SPSS file label and the Stata data label (at most 64
// and 80 bytes; a longer one makes the commit fail), not kept by CSV. UTF-8, at most
// kStaMaxNameBytes, no NUL.
StaStatus StaSetFileLabel(StaHandle handle, const char* label) noexcept;
