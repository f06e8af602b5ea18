#pragma once

#include "LineScanner.h"
#include "ReplacementText.h"
#include "RunRequest.h"
#include "TextEncoding.h"

#include <optional>
#include <string>

namespace orvane {

// The scanners of a run, one for each kind of text its files hold: bytes in the run's code page
// (files without a byte-order mark), and Unicode text (files with one), which is matched as
// UTF-8 with the find and replace texts converted to UTF-8. Under a UTF-8 code page the two
// are one.
class RunScanners {
public:
    explicit RunScanners(const RunRequest& request);
    RunScanners(const RunScanners&) = delete;
    RunScanners& operator=(const RunScanners&) = delete;

    // The scanner for text in `encoding`; nullptr when the find text has no place in such text
    // (bytes that are no UTF-8 text, sought in UTF-16): there it matches nothing.
    const LineScanner* scanner(TextEncoding encoding) const;
    // What hits of scanner(encoding) are replaced with.
    ReplacementText& replacement(TextEncoding encoding);
    // Why hits in text in `encoding` cannot be replaced: the replace text has no place there.
    std::optional<std::string> unwritable(TextEncoding encoding) const;

    // The run as it applies to text in `encoding`: for marked text, its find and replace texts
    // in UTF-8 and its code page UTF-8; without its entries. Nothing when the find text has no
    // place in such text.
    static std::optional<RunRequest> requestFor(const RunRequest& run, TextEncoding encoding);

private:
    struct Kind {
        Kind(const RunRequest& request)
            : scanner(request)
            , replacement(request.replaceText, scanner)
            , replaceText(request.replaceText)
        {
        }
        LineScanner scanner;
        ReplacementText replacement;
        std::string replaceText;
    };
    Kind& kindFor(TextEncoding encoding);
    const Kind& kindFor(TextEncoding encoding) const;

    Kind m_plain;
    std::optional<Kind> m_unicode;  // when the code page is not UTF-8
    bool m_findsInUtf16;
};

}
