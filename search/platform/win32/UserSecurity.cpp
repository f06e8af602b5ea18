#include "UserSecurity.h"

#include <memory>
#include <windows.h>

#include <sddl.h>

namespace orvane::win32 {

std::wstring ownerOnlySecurity(bool folder)
{
    // The user's own SID, not OWNER RIGHTS: access lists that other systems map to file modes
    // (Wine's) know users, not that stand-in.
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size ? size : 1);
    const bool got = size && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    ::CloseHandle(token);
    wchar_t* sid = nullptr;
    if (!got || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid))
        return {};
    const std::wstring inherit = folder ? L"OICI" : L"";
    std::wstring text = L"D:P(A;" + inherit + L";FA;;;" + sid + L")(A;" + inherit + L";FA;;;SY)";
    ::LocalFree(sid);
    return text;
}

}
