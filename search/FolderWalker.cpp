#include "FolderWalker.h"

#include "FolderReader.h"

#include <algorithm>
#include <array>
#include <set>

namespace orvane {

namespace {

std::string joined(const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
#ifdef _WIN32
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
#else
    if (path.empty() || path.back() != '/')
        path += '/';
#endif
    path += name;
    return path;
}

struct PendingFolder {
    std::string path;
    bool followLink;  // the root, or a link's target; a folder met as a folder is never a link
};

}

FolderWalker::FolderWalker(FolderWalkOptions options)
    : m_options(std::move(options))
{
}

FolderWalk FolderWalker::walk(const std::string& root, std::stop_token stop, WalkProgress* progress) const
{
    FolderWalk walk;
    // Every folder entered so far, the ones on the current path among them: none is entered
    // twice, so no loop of links (or of bind mounts) goes round for ever.
    std::set<FolderReader::Identity> entered;
    std::vector<FolderReader::Entry> entries;
    std::vector<std::string> subfolders;
    // Folders reached through links wait for the next round, so that every folder reachable
    // without a link is entered under its own path first.
    std::vector<PendingFolder> round{{root, true}};
    while (!round.empty() && !walk.stopped) {
        std::vector<PendingFolder> linked;
        std::vector<PendingFolder> stack(std::make_move_iterator(round.rbegin()), std::make_move_iterator(round.rend()));
        while (!stack.empty()) {
            if (stop.stop_requested()) {
                walk.stopped = true;
                break;
            }
            const PendingFolder folder = std::move(stack.back());
            stack.pop_back();
            FolderReader reader(folder.path, folder.followLink);
            if (reader.error() != 0) {
                // The root must be there; a folder deeper down may go while we walk.
                if (entered.empty() || !reader.vanished())
                    walk.problems.push_back({folder.path, FolderReader::describe(reader.error())});
                continue;
            }
            if (!entered.insert(reader.identity()).second)
                continue;
            if (progress)
                progress->folders.fetch_add(1, std::memory_order_relaxed);
            if (m_options.onFolder)
                m_options.onFolder(folder.path);

            entries.clear();
            if (!reader.read(entries))
                walk.problems.push_back({folder.path, FolderReader::describe(reader.error())});
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
            subfolders.clear();
            for (const FolderReader::Entry& entry : entries) {
                if (stop.stop_requested()) {
                    walk.stopped = true;
                    break;
                }
                if (entry.link && !m_options.followLinks)
                    continue;
                if (entry.kind == FolderReader::Kind::Folder && !skipsFolder(entry.name)) {
                    if (entry.link)
                        linked.push_back({joined(folder.path, entry.name), true});
                    else
                        subfolders.push_back(joined(folder.path, entry.name));
                } else if (entry.kind == FolderReader::Kind::File && !skipsFile(entry.name)) {
                    int error = 0;
                    const FolderReader::Content content = reader.content(entry.name, entry.link, error);
                    if (content == FolderReader::Content::Text) {
                        walk.files.push_back(joined(folder.path, entry.name));
                        if (progress)
                            progress->files.fetch_add(1, std::memory_order_relaxed);
                    } else if (content == FolderReader::Content::Unreadable) {
                        walk.problems.push_back({joined(folder.path, entry.name), FolderReader::describe(error)});
                    }
                }
            }
            if (walk.stopped)
                break;
            // Depth first, in name order: the first subfolder is taken next.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                stack.push_back({std::move(*it), false});
        }
        round = std::move(linked);
    }
    std::sort(walk.files.begin(), walk.files.end(), pathBefore);
    std::sort(walk.problems.begin(), walk.problems.end(),
              [](const WalkProblem& a, const WalkProblem& b) { return pathBefore(a.path, b.path); });
    return walk;
}

bool FolderWalker::pathBefore(std::string_view a, std::string_view b)
{
    // A separator sorts before every other byte: "a/b" and its files come before "a-b".
#ifdef _WIN32
    const auto rank = [](char c) { return c == '/' || c == '\\' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
#else
    const auto rank = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
#endif
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return rank(a[i]) < rank(b[i]);
    return a.size() < b.size();
}

bool FolderWalker::isVersionControlFolder(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> kNames{".git", ".svn", ".hg", ".bzr", "CVS", "_darcs"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool FolderWalker::skipsFolder(std::string_view name) const
{
    if (!m_options.hidden && (name.front() == '.' || isVersionControlFolder(name)))
        return true;
    return m_options.exclude.matches(name);
}

bool FolderWalker::skipsFile(std::string_view name) const
{
    if (!m_options.hidden && name.front() == '.')
        return true;
    if (m_options.exclude.matches(name))
        return true;
    return !m_options.include.empty() && !m_options.include.matches(name);
}

}
