/* Read before chmlib's own source: chmlib opens a help file for reading with CreateFileA and
 * no sharing at all, so that no other handle, not even a second help window of the same program
 * or another copy of it, could read the file while one has it open. Sharing reading and writing,
 * as every other reader of ours does, it behaves as it does on POSIX systems. */
#include <windows.h>

#define CreateFileA(name, access, share, security, disposition, flags, model) \
  CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, security, disposition, flags, model)
