# The engine on Windows: its POSIX file calls are made with the wide Win32 calls, through
# orvane-posix.h, which every file of the engine and of its users includes first.
set(ORVANE_WIN32_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(orvane_search PRIVATE
    ${ORVANE_WIN32_DIR}/WidePath.cpp
    ${ORVANE_WIN32_DIR}/UserSecurity.cpp
    ${ORVANE_WIN32_DIR}/PosixCalls.cpp
    ${ORVANE_WIN32_DIR}/FileOpsWin32.cpp
    ${ORVANE_WIN32_DIR}/LocaleWin32.cpp
    ${ORVANE_WIN32_DIR}/EntryLockWin32.cpp
)
# Their Win32 counterparts above stand in for them.
set_source_files_properties(FileOps.cpp EntryLock.cpp PROPERTIES HEADER_FILE_ONLY ON)
target_include_directories(orvane_search PUBLIC ${ORVANE_WIN32_DIR}/include ${ORVANE_WIN32_DIR})
target_compile_options(orvane_search PUBLIC "SHELL:-include ${ORVANE_WIN32_DIR}/include/orvane-posix.h")
# Windows 10's calls (POSIX delete and rename semantics); 64-bit offsets.
target_compile_definitions(orvane_search PUBLIC
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX _FILE_OFFSET_BITS=64
    PRIVATE PCRE2_STATIC)
target_link_libraries(orvane_search PUBLIC advapi32)
