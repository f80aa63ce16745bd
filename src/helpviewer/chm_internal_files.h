// The binary objects that the help compiler stores in a compiled help file beside its topics:
// #SYSTEM (the project's settings), #WINDOWS (its window types), #STRINGS (the strings those
// point into) and #IVB (its context numbers). Each reader takes the object's bytes as
// ChmArchive returns them and trusts no count, length or offset in them: a damaged object
// gives fewer settings, never a read past its end. HelpFile (help_file.h) reads them once,
// when it opens a file; the topics and sitemaps are read elsewhere (html_scan.h, sitemap.h).
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QRect>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace meresszim {

// A window type of the help file ("[WINDOWS]" of its project). Empty strings are unset.
struct WindowType {
  QString name;
  QString caption;
  QString contentsFile;
  QString indexFile;
  QString defaultTopic;
  QString home;
  std::optional<std::uint32_t> properties;  // HHWIN_PROP_* bits, when the type sets them
  std::optional<QRect> position;
  int navigationWidth = 0;
};

// The HHWIN_PROP_* bits the viewer honours.
inline constexpr std::uint32_t kWindowOnTop = 1u << 1;
inline constexpr std::uint32_t kWindowTriPane = 1u << 5;
inline constexpr std::uint32_t kWindowNoToolbar = 1u << 15;

// The project's settings in #SYSTEM. Empty strings are unset.
struct SystemSettings {
  QString title;
  QString contentsFile;
  QString indexFile;
  QString defaultTopic;
  QString defaultWindow;
  std::uint32_t lcid = 0;  // the project's Windows locale identifier; 0 when not given
};

SystemSettings ParseSystem(const QByteArray& system);

// The string at offset in #STRINGS, up to its NUL and no longer than a path; empty for
// offset 0, which means "no string", and for an offset outside the object.
QString StringAt(const QByteArray& strings, std::uint32_t offset);

// The window types in #WINDOWS that have a name, their strings looked up in #STRINGS.
std::vector<WindowType> ParseWindows(const QByteArray& windows, const QByteArray& strings);

// #IVB: context number to the #STRINGS offset of its topic's path.
std::map<std::uint32_t, std::uint32_t> ParseContextMap(const QByteArray& ivb);

// The language of a project's locale identifier; the user's locale when lcid is 0 or names a
// language we do not know.
QLocale LanguageOfLcid(std::uint32_t lcid);

}  // namespace meresszim
