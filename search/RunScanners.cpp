/*
 * Keeps one scanner, replacement and replace text for the run's code page. When that code page is
 * not UTF-8, it keeps a second set built from a copy whose find and replace texts are converted to
 * UTF-8. kindFor gives the second set to text with a byte-order mark and the first to everything
 * else. m_findsInUtf16 records whether the UTF-8 find text is Unicode text at all; without it,
 * scanner gives UTF-16 files nothing to match. requestFor makes the same choice for a bare
 * request.
 */
#include "RunScanners.h"

namespace orvane {

namespace {

// The run without its entries, which a scanner does not need and which may be many.
RunRequest withoutEntries(const RunRequest& run)
{
    // entries and undoLimit keep their defaults.
    RunRequest copy;
    copy.findText = run.findText;
    copy.replaceText = run.replaceText;
    copy.wholeWords = run.wholeWords;
    copy.matchCase = run.matchCase;
    copy.backup = run.backup;
    copy.regex = run.regex;
    copy.dryRun = run.dryRun;
    copy.codePage = run.codePage;
    return copy;
}

RunRequest inUnicode(const RunRequest& run)
{
    RunRequest unicode = withoutEntries(run);
    // Every windows-1252 text has a UTF-8 form.
    unicode.findText = convertText(run.findText, run.codePage, CodePage::Utf8).value_or(run.findText);
    unicode.replaceText = convertText(run.replaceText, run.codePage, CodePage::Utf8).value_or(run.replaceText);
    unicode.codePage = CodePage::Utf8;
    return unicode;
}

}

RunScanners::RunScanners(const RunRequest& request)
    : m_plain(request)
{
    if (request.codePage != CodePage::Utf8)
        m_unicode.emplace(inUnicode(request));
    // Taken from the converted find text under every code page.
    m_findsInUtf16 = TextEncoding::isUnicodeText(inUnicode(request).findText);
}

RunScanners::Kind& RunScanners::kindFor(TextEncoding encoding)
{
    // Under a UTF-8 code page m_unicode is empty, so marked text falls back to m_plain.
    return encoding.marked() && m_unicode ? *m_unicode : m_plain;
}

const RunScanners::Kind& RunScanners::kindFor(TextEncoding encoding) const
{
    return encoding.marked() && m_unicode ? *m_unicode : m_plain;
}

const LineScanner* RunScanners::scanner(TextEncoding encoding) const
{
    if (encoding.utf16() && !m_findsInUtf16)
        return nullptr;
    return &kindFor(encoding).scanner;
}

ReplacementText& RunScanners::replacement(TextEncoding encoding)
{
    return kindFor(encoding).replacement;
}

std::optional<std::string> RunScanners::unwritable(TextEncoding encoding) const
{
    // The replace text is the chosen kind's, so for marked text it is the converted one whenever a
    // converted set exists.
    if (encoding.utf16() && !TextEncoding::isUnicodeText(kindFor(encoding).replaceText))
        return "The Replace Text holds bytes that are no UTF-8 text, which a " + std::string(encoding.name())
            + " file cannot hold";
    return std::nullopt;
}

std::optional<RunRequest> RunScanners::requestFor(const RunRequest& run, TextEncoding encoding)
{
    if (!encoding.marked())
        return withoutEntries(run);
    RunRequest unicode = inUnicode(run);
    // The same test that sets m_findsInUtf16, so callers and scanner() agree on which files can
    // match.
    if (encoding.utf16() && !TextEncoding::isUnicodeText(unicode.findText))
        return std::nullopt;
    return unicode;
}

}
