# The Windows build (cmake/mingw-w64-x86_64.cmake): the engine, the file cipher, list files and
# orvane-cli.exe, statically linked. The window needs Qt for Windows, which is not built here.
find_package(Threads REQUIRED)
set(CMAKE_AUTOMOC OFF)
include(GNUInstallDirs)
enable_testing()

# PCRE2 built for Windows (tools/windows-deps.sh puts it there). pkg-config looks nowhere else,
# so that no Linux library is taken for a Windows one.
set(ORVANE_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build-win-deps" CACHE PATH "Where tools/windows-deps.sh put PCRE2")
set(ENV{PKG_CONFIG_LIBDIR} "${ORVANE_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH ${ORVANE_WINDOWS_DEPS})

add_subdirectory(search)
add_subdirectory(cipher)

# The preferences orvane-cli reads, without Qt: on Windows from the registry,
# HKEY_CURRENT_USER\Software\Orvane (or the INI file ORVANE_SETTINGS_FILE names).
add_library(orvane_prefreader STATIC
    platform/IniFile.cpp platform/PreferenceSource.cpp platform/PreferenceReader.cpp platform/UndoLimit.cpp)
target_include_directories(orvane_prefreader PUBLIC platform)
target_link_libraries(orvane_prefreader PRIVATE orvane_search)

# List files without widgets, as on Linux.
add_library(orvane_listfile STATIC filelist/ListFileText.cpp filelist/ListFileCipher.cpp)
target_include_directories(orvane_listfile PUBLIC filelist)
target_link_libraries(orvane_listfile PUBLIC orvane_cipher orvane_prefreader)

add_subdirectory(cli)
