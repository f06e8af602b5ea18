#include "Crypt.h"

#include "FileReader.h"
#include "FileReplacement.h"
#include "SafeFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// Keystream: one generator step per body byte, never restarted within a file.
class KeyStream {
public:
    explicit KeyStream(std::uint32_t seed) : m_state(seed) {}
    unsigned char next()
    {
        m_state = m_state * 134775813u + 1u;
        return static_cast<unsigned char>((static_cast<std::uint64_t>(m_state) * 10u) >> 32);
    }

private:
    std::uint32_t m_state;
};

std::string folderPart(const std::string& path)
{
#ifdef _WIN32
    const auto end = path.find_last_of("\\/:");
#else
    const auto end = path.find_last_of('/');
#endif
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string fileNamePart(const std::string& path)
{
    return path.substr(folderPart(path).size());
}

bool readFully(int fd, unsigned char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes what it holds on every way out of a run.
struct FileHandle {
    int fd = -1;
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool close()
    {
        const int owned = fd;
        fd = -1;
        return ::close(owned) == 0;
    }
};

std::uint32_t readHeader(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}

bool TCryptFile::setPassword(const std::string& password)
{
    if (password.size() > 4) {
        if (showMessage)
            showMessage("Max. length 4 characters");
        return false;
    }
    m_password = password;
    return true;
}

bool TCryptFile::setIntKey(std::int32_t key)
{
    if (key == 0 || key == -1) {
        if (showMessage)
            showMessage("Value not allowed");
        return false;
    }
    m_intKey = key;
    return true;
}

std::uint32_t TCryptFile::seed() const
{
    if (m_password.empty())
        return m_emptyPasswordSeed;
    std::uint32_t seed = 0;
    for (std::size_t i = 0; i < m_password.size(); ++i)
        seed |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_password[i])) << (8 * i);
    return seed;
}

bool TCryptFile::Encrypt()
{
    return run(true);
}

bool TCryptFile::Decrypt()
{
    return run(false);
}

bool TCryptFile::run(bool encrypt)
{
    m_lastError.clear();
    const auto fail = [this](std::string why) {
        m_lastError = std::move(why);
        return false;
    };

    FileHandle in;
    // Not blocking: a FIFO named as the input is refused below instead of waiting for a writer.
    in.fd = ::open(Infile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0)
        return fail(systemErrorText(errno));
    struct stat inInfo {};
    if (::fstat(in.fd, &inInfo) != 0)
        return fail(systemErrorText(errno));
    if (!S_ISREG(inInfo.st_mode))
        return fail(S_ISDIR(inInfo.st_mode) ? systemErrorText(EISDIR) : "Not a regular file");
    // One file under two spellings (or through a link) is still one file: writing it as a
    // second file would empty the input before it is read.
    struct stat outInfo {};
    const bool outExists = ::stat(Outfile.c_str(), &outInfo) == 0;
    const bool inPlace = Infile == Outfile
        || (outExists && outInfo.st_dev == inInfo.st_dev && outInfo.st_ino == inInfo.st_ino);

    const std::uint32_t start = seed();
    const auto key = static_cast<std::uint32_t>(m_intKey);
    if (!encrypt) {
        // Checked before any output is touched: a file scrambled otherwise leaves everything as it was.
        unsigned char header[4];
        std::size_t got = 0;
        if (!readFully(in.fd, header, 4, got))
            return fail(systemErrorText(errno));
        if (got < 4 || readHeader(header) - key != start)
            return fail("Header does not match");
    }
    if (!inPlace && outExists) {
        const std::string question = "The target file : " + fileNamePart(Outfile) + "\ralready exists.\r"
                                     "Any data will be lost.\r\rProceed ?";
        if (!confirmOverwrite || !confirmOverwrite(question))
            return fail("Overwrite refused");
    }

    // The result streams into a file beside the one it replaces and takes its name, owner,
    // group and mode only once it is on disk whole; a link named stays a link.
    FileReplacement output(inPlace ? Infile : Outfile, *m_ops, TemporaryName);
    if (inPlace) {
        // An in-place run leaves the temporary name in Outfile; callers set both paths each run.
        Outfile = folderPart(Outfile) + TemporaryName;
        // A file under the bare name, left by an earlier run, goes (unlink removes a planted
        // link, not its target); the result never passes through it, so one that cannot be
        // removed changes nothing. Leftovers with six more characters go in begin().
        const std::string leftover = folderPart(SafeFileWriter::resolved(Infile)) + TemporaryName;
        ::unlink(leftover.c_str());
    }
    if (!output.begin())
        return fail(output.error());
    if (encrypt) {
        const std::uint32_t header = start + key;
        const char bytes[4] = {static_cast<char>(header), static_cast<char>(header >> 8),
                               static_cast<char>(header >> 16), static_cast<char>(header >> 24)};
        if (!output.write({bytes, 4}))
            return fail(output.error());
    }

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[BlockSize]);
    KeyStream stream(start);
    for (;;) {
        std::size_t got = 0;
        if (!readFully(in.fd, buffer.get(), BlockSize, got))
            return fail(systemErrorText(errno));
        if (got == 0)
            break;
        for (std::size_t i = 0; i < got; ++i)
            buffer[i] = static_cast<unsigned char>(encrypt ? buffer[i] + stream.next() : buffer[i] - stream.next());
        if (!output.write({reinterpret_cast<const char*>(buffer.get()), got}))
            return fail(output.error());
        if (got < BlockSize)
            break;
    }
    buffer.reset();
    in.close();
    if (!output.commit())
        return fail(output.error());
    return true;
}

std::string TCryptFile::scramble(std::string_view plain) const
{
    const std::uint32_t start = seed();
    const std::uint32_t header = start + static_cast<std::uint32_t>(m_intKey);
    std::string out;
    out.reserve(plain.size() + 4);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(header >> (8 * i));
    KeyStream stream(start);
    for (char c : plain)
        out += static_cast<char>(static_cast<unsigned char>(c) + stream.next());
    return out;
}

std::optional<std::string> TCryptFile::unscramble(std::string_view scrambled) const
{
    const std::uint32_t start = seed();
    if (scrambled.size() < 4
        || readHeader(reinterpret_cast<const unsigned char*>(scrambled.data())) - static_cast<std::uint32_t>(m_intKey)
            != start)
        return std::nullopt;
    std::string plain;
    plain.reserve(scrambled.size() - 4);
    KeyStream stream(start);
    for (char c : scrambled.substr(4))
        plain += static_cast<char>(static_cast<unsigned char>(c) - stream.next());
    return plain;
}

std::optional<std::string> TCryptFile::decryptToMemory(const std::string& path) const
{
    FileHandle in;
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return std::nullopt;
    std::string content;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[BlockSize]);
    for (;;) {
        std::size_t got = 0;
        if (!readFully(in.fd, buffer.get(), BlockSize, got))
            return std::nullopt;
        content.append(reinterpret_cast<const char*>(buffer.get()), got);
        if (got < BlockSize)
            break;
    }
    return unscramble(content);
}

}
