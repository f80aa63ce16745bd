/* The iconv interface ReadStat uses, for mingw-w64, which has none: conversions between the
 * encodings SPSS and Stata files name, over the Windows code-page functions. */
#ifndef MERESSZIM_WIN_ICONV_H
#define MERESSZIM_WIN_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct meresszim_iconv *iconv_t;

iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);

/* The Windows code page of an iconv encoding name, or 0 when it has none. */
unsigned meresszim_iconv_codepage(const char *name);

#ifdef __cplusplus
}
#endif

#endif
