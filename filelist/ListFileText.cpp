#include "ListFileText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>

namespace orvane {

std::string formatListFile(const std::vector<std::string>& entries)
{
    std::string text(ListFileHeader);
    text += "\r\n";
    for (const std::string& entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> listFileLines(std::string_view text)
{
    const auto stop = text.find('\x1A');
    if (stop != std::string_view::npos)
        text = text.substr(0, stop);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, cr - start));
        start = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    return lines;
}

std::optional<std::vector<std::string>> parseListFile(std::string_view text)
{
    std::vector<std::string> lines = listFileLines(text);
    if (lines.empty() || lines.front() != ListFileHeader)
        return std::nullopt;
    lines.erase(lines.begin());
    return lines;
}

ListFileContent readListFile(const std::string& path, const TCryptFile& cipher)
{
    ListFileContent content;
    std::error_code error;
    if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error)) {
        content.status = ListFileContent::Status::Missing;
        return content;
    }
    std::string text;
    if (auto plain = cipher.decryptToMemory(path)) {
        text = std::move(*plain);
        content.scrambled = true;
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            content.status = ListFileContent::Status::Failed;
            content.error = std::strerror(errno);
            return content;
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            content.status = ListFileContent::Status::Failed;
            content.error = "Read error";
            return content;
        }
    }
    auto entries = parseListFile(text);
    if (!entries) {
        content.status = ListFileContent::Status::NotAListFile;
        return content;
    }
    content.status = ListFileContent::Status::Loaded;
    content.entries = std::move(*entries);
    return content;
}

}
