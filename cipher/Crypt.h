#pragma once

#include "FileOps.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Scrambles a file into bytes that no longer read as text, and back. A scrambled file is a
// 4-byte header, (seed + IntKey) mod 2^32 little-endian, then every byte of the plain file
// shifted up by 0 to 9, drawn from a linear congruential generator started at the seed.
// The seed is the password's bytes read little-endian, or a fixed value without a password.
//
// When Infile and Outfile name the same file the file is scrambled in place. Either way the
// result is written as a FileReplacement: it takes the name, with the owner, group and mode of
// the file it replaces, only once it is on disk whole. A failure, a refused overwrite or a
// header that does not match leaves every file as it was; a temporary file that needs a name
// is called "___.~--" and six more characters, and one a killed run left goes at the next run
// in its folder.
class TCryptFile {
public:
    static constexpr std::int32_t DefaultIntKey = 0x1F3A5C7E;
    static constexpr std::uint32_t EmptyPasswordSeed = 0x6D2B79F5u;
    static constexpr std::size_t BlockSize = 16384;
    static constexpr const char* TemporaryName = "___.~--";

    std::string Infile;
    std::string Outfile;

    // Plain message box with an OK button, for refused settings.
    std::function<void(const std::string& message)> showMessage;
    // Warning box with Yes and No before an existing Outfile is overwritten; true for Yes.
    std::function<bool(const std::string& message)> confirmOverwrite;

    const std::string& Password() const { return m_password; }
    // At most four characters; a longer value is refused with a message and the old one stays.
    bool setPassword(const std::string& password);

    // The seed used without a password; the build's value unless set otherwise.
    std::uint32_t emptyPasswordSeed() const { return m_emptyPasswordSeed; }
    void setEmptyPasswordSeed(std::uint32_t seed) { m_emptyPasswordSeed = seed; }

    std::int32_t IntKey() const { return m_intKey; }
    // Any value but 0 and -1; those are refused with a message and the old key stays.
    bool setIntKey(std::int32_t key);

    // Each returns whether Outfile (or Infile, in place) now holds the result. A refused
    // overwrite or a header that does not match leaves every file as it was.
    bool Encrypt();
    bool Decrypt();

    // The plain content of a scrambled file, leaving the file alone; nothing when its header
    // does not match these settings or it cannot be read.
    std::optional<std::string> decryptToMemory(const std::string& path) const;

    // The same transform on bytes in memory: header and body, and back (nothing when the header
    // does not match these settings).
    std::string scramble(std::string_view plain) const;
    std::optional<std::string> unscramble(std::string_view scrambled) const;

    // Why the last Encrypt or Decrypt did nothing, in the system's words for a failed read or
    // write ("No space left on device"); empty after success.
    const std::string& lastError() const { return m_lastError; }

    // The file-system calls the output goes through; tests make them fail.
    void setFileOps(FileOps& ops) { m_ops = &ops; }

private:
    bool run(bool encrypt);
    std::uint32_t seed() const;

    std::string m_password;
    std::int32_t m_intKey = DefaultIntKey;
    std::uint32_t m_emptyPasswordSeed = EmptyPasswordSeed;
    std::string m_lastError;
    FileOps* m_ops = &FileOps::system();
};

}
