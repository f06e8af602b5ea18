/*
 * Converts between Qt text and code-page bytes, with UTF-8 as the step between them, through
 * convertText.
 */
#include "CodePageBridge.h"

namespace orvane::platform {

std::optional<std::string> toCodePage(const QString& text, CodePage codePage)
{
    const QByteArray utf8 = text.toUtf8();
    return convertText(std::string_view(utf8.constData(), std::size_t(utf8.size())), CodePage::Utf8, codePage);
}

QString fromCodePage(std::string_view bytes, CodePage codePage)
{
    // UTF-8 bytes need no conversion.
    if (codePage == CodePage::Utf8)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const auto utf8 = convertText(bytes, codePage, CodePage::Utf8);
    // When conversion fails, the bytes show as Latin-1, one character each.
    return utf8 ? QString::fromStdString(*utf8) : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

}
