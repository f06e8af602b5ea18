#pragma once

#include "CodePage.h"

#include <string>
#include <string_view>

namespace orvane {

// The longest run of plain characters that every match of a regular expression must contain,
// read from the pattern's text: `_lock(` in `\w+_lock\(`. The fast literal search then finds
// the lines worth matching. Empty when the pattern gives none for sure (an alternation at its
// top, options set inside it, a quoted part): the reading errs only towards giving nothing.
class RequiredLiteral {
public:
    static std::string of(std::string_view pattern, CodePage codePage);
};

}
