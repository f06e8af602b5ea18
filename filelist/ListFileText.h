#pragma once

#include "Crypt.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A list file: the line "ORL File Format", then one entry a line, every line ended by CR LF, in
// the system's code page; on disk it is scrambled by the file cipher.
inline constexpr std::string_view ListFileHeader = "ORL File Format";

// The build's values of the list files' cipher settings; the preference store may hold others
// (section "Settings", values "ListKey" and "ListSeed").
inline constexpr std::int32_t ListFileIntKey = 0x2B7E1516;
inline constexpr std::uint32_t ListFileSeed = TCryptFile::EmptyPasswordSeed;

std::string formatListFile(const std::vector<std::string>& entries);

// The lines of a list file's text: a line ends at a CR, an LF right after it is skipped, a
// lone LF stays part of its line; Ctrl+Z or the end of the text ends the text.
std::vector<std::string> listFileLines(std::string_view text);

// The entries of a list file's text; nothing when its first line is not the header.
std::optional<std::vector<std::string>> parseListFile(std::string_view text);

// The most a list file may hold. An entry is a path, at most 4 KiB and some 60 bytes as a rule:
// 64 MiB is about a million entries, more than a list box is of any use with, while a file
// named by mistake (a disk image, a log) is refused before it costs more than a few times this
// much memory.
inline constexpr std::size_t MaxListFileSize = std::size_t(64) << 20;

struct ListFileContent {
    enum class Status { Loaded, Missing, NotAListFile, Failed };
    Status status = Status::Missing;
    std::vector<std::string> entries;  // exactly as their bytes stand in the file
    bool scrambled = false;  // false: a list kept as plain text
    std::string plainText;   // a plain list's text byte for byte, to scramble it as it was
    struct stat facts {};    // of the file as it was read
    std::string error;       // why it could not be read
};

// Reads a list file, scrambled with the cipher's settings or plain, leaving the file itself
// untouched: a list on a medium that may not be written still loads. Only a regular file of at
// most MaxListFileSize bytes is read; a folder, device, pipe or larger file fails with the reason.
ListFileContent readListFile(const std::string& path, const TCryptFile& cipher);

// Whether loading may keep the plain list at `path` scrambled: the file read is still the one
// there, its owner-write bit is set, the user may write it and it has no other name.
bool mayScrambleInPlace(const std::string& path, const ListFileContent& content);

}
