#pragma once

#include <string>

namespace orvane::win32 {

// A security descriptor, as text (SDDL), that lets the current user (and the system) alone in,
// nothing inherited from the folder above; `folder`: what is made inside inherits it.
// Empty when the user cannot be told.
std::wstring ownerOnlySecurity(bool folder);

}
