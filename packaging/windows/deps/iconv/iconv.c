/* iconv over MultiByteToWideChar and WideCharToMultiByte. Every call converts its whole input
 * (ReadStat converts one string at a time); an input cut inside its last character converts up
 * to that character and reports EINVAL, as GNU iconv does. */
#include "iconv.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Holds only the two code pages that iconv_open resolved; iconv keeps no other state between
   calls, and iconv_close frees the block. */
struct meresszim_iconv {
  UINT from;
  UINT to;
};

/* Names as meresszim_iconv_codepage compares them, upper-cased without dashes and underscores;
   other names fall through to the numeric prefixes below. */
static const struct {
  const char *name;
  UINT codepage;
} named_codepages[] = {
  {"UTF8", CP_UTF8},          {"USASCII", 20127},        {"ASCII", 20127},
  {"EBCDICUS", 37},           {"UTF16LE", 1200},         {"UTF16BE", 1201},
  {"SHIFTJIS", 932},          {"SJIS", 932},             {"DECKANJI", 20932},
  {"ISOIR58", 936},           {"GB2312", 936},           {"ISOIR149", 949},
  {"BIG5", 950},              {"ASMO708", 708},          {"MACROMAN", 10000},
  {"MACARABIC", 10004},       {"MACHEBREW", 10005},      {"MACGREEK", 10006},
  {"MACCYRILLIC", 10007},     {"MACROMANIA", 10010},     {"MACUKRAINE", 10017},
  {"MACTHAI", 10021},         {"MACCENTRALEUROPE", 10029}, {"LATIN1", 28591},
  {"LATIN2", 28592},
};

unsigned meresszim_iconv_codepage(const char *name) {
  /* Compare without case, dashes and underscores: "windows-1250", "CP1250", "ISO_8859-2". */
  char key[40];
  size_t n = 0;
  for (const char *p = name; *p != '\0'; ++p) {
    if (*p == '-' || *p == '_') continue;
    /* Leaves one byte for the terminator, so a name of 40 or more kept characters gives 0. */
    if (n + 1 >= sizeof key) return 0;
    key[n++] = (char)toupper((unsigned char)*p);
  }
  key[n] = '\0';
  for (size_t i = 0; i < sizeof named_codepages / sizeof named_codepages[0]; ++i)
    if (strcmp(key, named_codepages[i].name) == 0) return named_codepages[i].codepage;

  const char *digits = NULL;
  unsigned base = 0;
  /* Example: "ISO_8859-2" becomes "ISO88592", whose digits "2" plus base 28590 give 28592;
     "windows-1250" gives 1250. */
  if (strncmp(key, "WINDOWS", 7) == 0) digits = key + 7;
  else if (strncmp(key, "CP", 2) == 0) digits = key + 2;
  else if (strncmp(key, "IBM", 3) == 0) digits = key + 3;
  else if (strncmp(key, "ISO8859", 7) == 0) { digits = key + 7; base = 28590; }
  if (digits == NULL || *digits == '\0') return 0;
  char *end = NULL;
  unsigned long number = strtoul(digits, &end, 10);
  if (*end != '\0' || number == 0 || number > 65000) return 0;
  UINT codepage = (UINT)(base + number);
  /* 1200 and 1201 pass even when IsValidCodePage does not report them. */
  return IsValidCodePage(codepage) || codepage == 1200 || codepage == 1201 ? codepage : 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode) {
  UINT to = meresszim_iconv_codepage(tocode);
  UINT from = meresszim_iconv_codepage(fromcode);
  /* UTF16BE (1201) is recognised by name but refused in both directions, since only 1200 has a
     byte-copy path below. */
  if (to == 0 || from == 0 || to == 1201 || from == 1201) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  iconv_t cd = malloc(sizeof *cd);
  if (cd == NULL) {
    errno = ENOMEM;
    return (iconv_t)-1;
  }
  cd->from = from;
  cd->to = to;
  return cd;
}

int iconv_close(iconv_t cd) {
  free(cd);
  return 0;
}

/* The UTF-16 text of `length` bytes in code page `from`; -1 when they are not valid text. */
static int to_wide(UINT from, const char *in, size_t length, wchar_t *out, int room) {
  /* Code page 1200 bytes are UTF-16 already and are copied; an odd count cannot be whole
     characters. */
  if (from == 1200) {
    if (length % 2 != 0) return -1;
    if (out != NULL) memcpy(out, in, length);
    return (int)(length / 2);
  }
  /* The code pages that refuse MB_ERR_INVALID_CHARS. */
  DWORD flags = (from == 42 || (from >= 50220 && from <= 57011) || from == 65000) ? 0 : MB_ERR_INVALID_CHARS;
  int n = MultiByteToWideChar(from, flags, in, (int)length, out, room);
  return n > 0 ? n : -1;
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
  if (inbuf == NULL || *inbuf == NULL || *inbytesleft == 0) return 0; /* no shift states */
  /* The Windows functions take int lengths and UTF-16 output doubles the wide count, so this limit
     keeps wide_length * 2 within int. */
  if (*inbytesleft > (size_t)INT_MAX / 2) {
    errno = E2BIG;
    return (size_t)-1;
  }
  /* Text cut inside its last character: convert what precedes it (at most three bytes). */
  size_t length = *inbytesleft;
  int wide_length = -1;
  /* Example: UTF-8 "ab" plus the first byte of a two-byte character fails at cut 0 and succeeds at
     cut 1 with wide_length 2, so length becomes 2 and that byte stays for the EINVAL below. */
  for (size_t cut = 0; cut < 4 && cut < length && wide_length < 0; ++cut) {
    wide_length = to_wide(cd->from, *inbuf, length - cut, NULL, 0);
    if (wide_length >= 0) length -= cut;
  }
  if (wide_length < 0) {
    errno = EILSEQ;
    return (size_t)-1;
  }
  wchar_t *wide = malloc(((size_t)wide_length + 1) * sizeof *wide);
  if (wide == NULL) {
    errno = ENOMEM;
    return (size_t)-1;
  }
  to_wide(cd->from, *inbuf, length, wide, wide_length);

  int out_length;
  if (cd->to == 1200) {
    out_length = wide_length * 2;
  } else {
    BOOL lossy = FALSE;
    /* WideCharToMultiByte refuses a default-character flag for UTF-8, so only other targets report
       a lossy result, which fails with EILSEQ. */
    BOOL *lossy_flag = cd->to == CP_UTF8 ? NULL : &lossy;
    out_length = WideCharToMultiByte(cd->to, 0, wide, wide_length, NULL, 0, NULL, lossy_flag);
    if (out_length <= 0 || lossy) {
      free(wide);
      errno = EILSEQ;
      return (size_t)-1;
    }
  }
  /* If the output does not fit, nothing is written and no pointer moves, so the whole input can be
     retried with more room. */
  if ((size_t)out_length > *outbytesleft) {
    free(wide);
    errno = E2BIG;
    return (size_t)-1;
  }
  if (cd->to == 1200) memcpy(*outbuf, wide, (size_t)out_length);
  else WideCharToMultiByte(cd->to, 0, wide, wide_length, *outbuf, out_length, NULL, NULL);
  free(wide);

  *outbuf += out_length;
  *outbytesleft -= (size_t)out_length;
  *inbuf += length;
  *inbytesleft -= length;
  if (*inbytesleft != 0) {
    errno = EINVAL;
    return (size_t)-1;
  }
  /* No conversion was irreversible: lossy ones failed above. */
  return 0;
}
