#pragma once

#include "RunRequest.h"

#include <optional>
#include <string>

namespace orvane {

// What is wrong with a run's regular expression or with the groups its replace text names, and
// where in the text the trouble is. Its parts apart, so that the window can say it in the
// user's language.
struct PatternTrouble {
    bool inReplaceText = false;  // otherwise in the find text
    std::string reason;          // the pattern's own words
    std::size_t character = 1;   // counted from 1, as the user sees the text
    // The whole sentence, as orvane-cli says it.
    std::string sentence() const;
};

// Nothing when the run may start, or when its find text is no regular expression.
std::optional<PatternTrouble> patternTrouble(const RunRequest& request, bool replacing);

}
