/* Wintab for Qt's tablet support: Debian's Qt source leaves the header out, so Wine's copy (from
 * libwine-dev) stands in, with the names it leaves to Wine's own macros. */
#ifndef MERESSZIM_WINTAB_H
#define MERESSZIM_WINTAB_H
#include <windows.h>
#ifndef DECL_WINELIB_TYPE_AW
#define DECL_WINELIB_TYPE_AW(type) typedef type##W type;
#endif
#ifndef WINELIB_NAME_AW
#define WINELIB_NAME_AW(name) name##W
#endif
#ifndef API
#define API WINAPI
#endif
#include "wintab_wine.h"
#endif
