#pragma once

#include "RunRequest.h"

#include <optional>
#include <string>

namespace orvane {

// What is wrong with a run's regular expression or with the groups its replace text names,
// said for the user, with where in the text the trouble is; nothing when the run may start.
// Nothing either when the run's find text is no regular expression.
std::optional<std::string> patternTrouble(const RunRequest& request, bool replacing);

}
