// The four-argument call through which the help class talks to the help viewer, with the
// command values and the three data structures in their published field order.
//
// This header does not include Qt: the help class includes it without linking Qt Widgets.
// The real viewer (help_viewer.h) implements HtmlHelpApi with Qt and chmlib; tests of the
// help class pass a recording fake instead.
//
// On 64-bit builds pointers are 8 bytes wide, so the structures are larger in memory than
// the published 32-bit sizes (HH_FTS_QUERY 32, HH_AKLINK 32, HH_POPUP 52). The help class
// still stores the published sizes in cbStruct; the viewer does not check cbStruct.
#pragma once

#include <cstdint>

namespace meresszim {

// A window of our Qt world as the help class sees it: 0 is "no window". The real values come
// from the registry in window_registry.h, which maps QWidget pointers to small numbers.
using WindowHandle = std::intptr_t;

inline constexpr std::uint32_t HH_DISPLAY_TOPIC = 0;
inline constexpr std::uint32_t HH_DISPLAY_TOC = 1;
inline constexpr std::uint32_t HH_DISPLAY_INDEX = 2;
inline constexpr std::uint32_t HH_DISPLAY_SEARCH = 3;
inline constexpr std::uint32_t HH_KEYWORD_LOOKUP = 13;
inline constexpr std::uint32_t HH_DISPLAY_TEXT_POPUP = 14;
inline constexpr std::uint32_t HH_HELP_CONTEXT = 15;
inline constexpr std::uint32_t HH_CLOSE_ALL = 18;
inline constexpr std::uint32_t HH_ALINK_LOOKUP = 19;

// The published 32-bit sizes that callers put into cbStruct.
inline constexpr std::int32_t kHhFtsQueryPublishedSize = 32;
inline constexpr std::int32_t kHhAklinkPublishedSize = 32;
inline constexpr std::int32_t kHhPopupPublishedSize = 52;

// COLORREF layout: 0x00BBGGRR. The value 0xFFFFFFFF (-1) asks for the default colour.
using ColorRef = std::uint32_t;
inline constexpr ColorRef kDefaultColor = 0xFFFFFFFFu;

struct HhPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct HhRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Strings in every structure are in the system code page; on our platform that is UTF-8.
struct HH_FTS_QUERY {
  std::int32_t cbStruct = 0;
  std::int32_t fUniCodeStrings = 0;  // must be 0: wide strings are not supported
  const char* pszSearchQuery = nullptr;
  std::int32_t iProximity = 0;
  std::int32_t fStemmedSearch = 0;
  std::int32_t fTitleOnly = 0;
  std::int32_t fExecute = 0;
  const char* pszWindow = nullptr;
};

struct HH_AKLINK {
  std::int32_t cbStruct = 0;
  std::int32_t fReserved = 0;
  const char* pszKeywords = nullptr;  // one or more names separated by ';'
  const char* pszUrl = nullptr;
  const char* pszMsgText = nullptr;
  const char* pszMsgTitle = nullptr;
  const char* pszWindow = nullptr;
  std::int32_t fIndexOnFail = 0;
};

struct HH_POPUP {
  std::int32_t cbStruct = 0;
  std::intptr_t hinst = 0;
  std::uint32_t idString = 0;
  const char* pszText = nullptr;
  HhPoint pt;  // screen coordinates in device-independent pixels
  ColorRef clrForeground = 0;
  ColorRef clrBackground = 0;
  HhRect rcMargins;               // pixels; -1 asks for the default margin
  const char* pszFont = nullptr;  // "face, size, charset, BOLD ITALIC UNDERLINE"
};

class HtmlHelpApi {
 public:
  virtual ~HtmlHelpApi() = default;

  // owner: the window the viewer stays in front of, or 0.
  // file: "help.chm", "help.chm::/topic.htm", "help.chm>window" or a combination; may be null.
  // data: by command, a const char* cast to an integer, a pointer to one of the structures
  // above, a number, or 0.
  // Returns the handle of the window shown, or 0 when nothing was shown.
  virtual std::intptr_t HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                                  std::uintptr_t data) = 0;
};

}  // namespace meresszim
