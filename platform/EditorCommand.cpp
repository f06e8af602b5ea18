#include "EditorCommand.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

namespace orvane::platform {

namespace {

enum class Form {
    PlusLineColon,   // +LINE:COLUMN before the file: gedit, gnome-text-editor, emacs
    PlusLine,        // +LINE before the file: vi, vim, pluma, xed
    PlusLineComma,   // +LINE,COLUMN before the file: nano
    LineColumn,      // --line LINE --column COLUMN before the file: kate, kwrite
    Goto,            // --goto FILE:LINE:COLUMN in place of the file: Visual Studio Code
};

std::optional<Form> formOf(const QString& program)
{
    static const QHash<QString, Form> forms = {
        {QStringLiteral("gedit"), Form::PlusLineColon},
        {QStringLiteral("gnome-text-editor"), Form::PlusLineColon},
        {QStringLiteral("emacs"), Form::PlusLineColon},
        {QStringLiteral("emacsclient"), Form::PlusLineColon},
        {QStringLiteral("vi"), Form::PlusLine},
        {QStringLiteral("vim"), Form::PlusLine},
        {QStringLiteral("gvim"), Form::PlusLine},
        {QStringLiteral("nvim"), Form::PlusLine},
        {QStringLiteral("pluma"), Form::PlusLine},
        {QStringLiteral("xed"), Form::PlusLine},
        {QStringLiteral("nano"), Form::PlusLineComma},
        {QStringLiteral("kate"), Form::LineColumn},
        {QStringLiteral("kwrite"), Form::LineColumn},
        {QStringLiteral("code"), Form::Goto},
        {QStringLiteral("code-oss"), Form::Goto},
        {QStringLiteral("codium"), Form::Goto},
        {QStringLiteral("vscodium"), Form::Goto},
    };
    const auto found = forms.constFind(QFileInfo(program).fileName());
    if (found == forms.constEnd())
        return std::nullopt;
    return *found;
}

// A relative path is made absolute, so that no path can pass for an option ("-x") or for an
// editor's command ("+x").
QString safePath(const QString& path)
{
    return QFileInfo(path).isAbsolute() ? path : QFileInfo(path).absoluteFilePath();
}

// A placeholder inside double quotes is refused, as desktop entries refuse field codes there:
// quoted, it stands inside a text that a program such as sh -c reads as a script, where a
// file named "$(...)" would run.
bool codeInQuotes(const QString& text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted && c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('%') && i + 1 < text.size() && quoted
                 && QStringLiteral("flc").contains(text[i + 1]))
            return true;
        else if (c == QLatin1Char('%') && i + 1 < text.size())
            ++i;
    }
    return false;
}

QString number(qint64 value)
{
    return QString::number(std::max<qint64>(1, value));
}

}

bool EditorCommand::knows(const QString& program)
{
    return formOf(program).has_value();
}

QStringList EditorCommand::atPlace(const QStringList& command, const QString& path, const TextPlace& place)
{
    if (command.isEmpty())
        return command;
    const std::optional<Form> form = formOf(command.constFirst());
    if (!form)
        return command;
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    qsizetype file = -1;
    for (qsizetype i = 1; i < command.size() && file < 0; ++i)
        if (command[i] == path || command[i] == url)
            file = i;
    // The file is an argument of its own, or its place cannot be given without splitting one.
    if (file < 0)
        return command;
    const QString line = number(place.line);
    const QString column = number(place.column);
    QStringList placed = command.mid(0, file);
    const QString target = safePath(path);
    switch (*form) {
    case Form::PlusLineColon:
        placed << QStringLiteral("+%1:%2").arg(line, column) << target;
        break;
    case Form::PlusLine:
        placed << QStringLiteral("+%1").arg(line) << target;
        break;
    case Form::PlusLineComma:
        placed << QStringLiteral("+%1,%2").arg(line, column) << target;
        break;
    case Form::LineColumn:
        placed << QStringLiteral("--line") << line << QStringLiteral("--column") << column << target;
        break;
    case Form::Goto:
        placed << QStringLiteral("--goto") << QStringLiteral("%1:%2:%3").arg(target, line, column);
        break;
    }
    placed += command.mid(file + 1);
    return placed;
}

std::optional<Launch> EditorCommand::custom(const QString& text, const QString& path,
                                            const std::optional<TextPlace>& place)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QString target = safePath(path);
    // A program's own path may hold blanks: the whole text names it when it can.
    const QFileInfo whole(text);
    const bool named = text.contains(QLatin1Char('/')) ? whole.isFile() && whole.isExecutable()
                                                       : !QStandardPaths::findExecutable(text).isEmpty();
    if (!named && codeInQuotes(text))
        return std::nullopt;
    const std::optional<QStringList> words = named ? std::nullopt : splitExecWords(text);
    if (!words || words->isEmpty())
        return Launch{text, {target}, text};

    const QString line = number(place ? place->line : 1);
    const QString column = number(place ? place->column : 1);
    bool fileGiven = false;
    QStringList arguments;
    for (const QString& word : words->mid(1)) {
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
                out += word[i];
                continue;
            }
            switch (word[++i].unicode()) {
            case 'f': out += target; fileGiven = true; break;
            case 'l': out += line; break;
            case 'c': out += column; break;
            case '%': out += QLatin1Char('%'); break;
            default: out += QLatin1Char('%'); out += word[i]; break;
            }
        }
        arguments << out;
    }
    if (!fileGiven)
        arguments << target;
    return Launch{words->constFirst(), arguments, words->constFirst()};
}

}
