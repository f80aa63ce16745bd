# One place for the language level, warnings and Qt strictness; every target links it.
add_library(project_settings INTERFACE)
target_compile_features(project_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC OFF)
target_compile_options(project_settings INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 at -O3 reports overlapping copies inside std::string's operator+ that cannot happen
# (GCC bug 105329), on lines as plain as "." + name; the warning is kept for other compilers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(project_settings INTERFACE -Wno-restrict)
endif()
target_compile_definitions(project_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_KEYWORDS)
if(MERESSZIM_SANITIZE)
  target_compile_options(project_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(project_settings INTERFACE -fsanitize=address,undefined)
endif()
if(CMAKE_CROSSCOMPILING)
  # The host's rcc compresses with zstd, which the cross-built Qt does not read.
  set(CMAKE_AUTORCC_OPTIONS --no-zstd)
endif()
if(WIN32)
  # Windows 10 and later; <windows.h> without its min and max macros.
  target_compile_definitions(project_settings INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
endif()
