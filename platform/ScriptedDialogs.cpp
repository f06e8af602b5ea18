/*
 * Test version of the dialog seam. Every call is appended to `shown`, so a test can check each box
 * and dialog in the order it appeared. Confirm, open, save and folder calls then take the next
 * answer from their own queue. An empty queue gives the answer a user gets by choosing No or
 * cancelling.
 */
#include "ScriptedDialogs.h"

namespace orvane::platform {

void ScriptedDialogs::information(QWidget*, const QString& text)
{
    shown.append({Shown::Information, text, {}});
}

bool ScriptedDialogs::confirm(QWidget*, const QString& text)
{
    shown.append({Shown::Confirm, text, {}});
    // The box is recorded even when no answer is queued, and the answer is then false.
    return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
}

void ScriptedDialogs::refusal(QWidget*, const QString& text)
{
    shown.append({Shown::Refusal, text, {}});
}

void ScriptedDialogs::error(QWidget*, const QString& text)
{
    shown.append({Shown::Error, text, {}});
}

QStringList ScriptedDialogs::openFiles(QWidget*, const FileDialogSetup& setup)
{
    // File dialogs record their setup and leave the text empty.
    shown.append({Shown::OpenFiles, {}, setup});
    return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
}

QString ScriptedDialogs::saveFile(QWidget*, const FileDialogSetup& setup)
{
    shown.append({Shown::SaveFile, {}, setup});
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

QString ScriptedDialogs::chooseFolder(QWidget*, const QString& title, const QString& folder)
{
    // Only the title and initial folder are filled in; every other field keeps its default.
    FileDialogSetup setup;
    setup.title = title;
    setup.initialFolder = folder;
    shown.append({Shown::ChooseFolder, {}, setup});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

QStringList ScriptedDialogs::boxes() const
{
    QStringList texts;
    for (const Shown& s : shown) {
        switch (s.kind) {
        case Shown::Information: texts << QStringLiteral("info: ") + s.text; break;
        case Shown::Confirm: texts << QStringLiteral("confirm: ") + s.text; break;
        case Shown::Refusal: texts << QStringLiteral("refusal: ") + s.text; break;
        case Shown::Error: texts << QStringLiteral("error: ") + s.text; break;
        // File dialogs have no text and are left out.
        default: break;
        }
    }
    return texts;
}

void ScriptedDialogs::clear()
{
    shown.clear();
    // Answers that were queued but never used are dropped too, so they cannot answer a later
    // test's boxes.
    confirmAnswers.clear();
    openAnswers.clear();
    saveAnswers.clear();
    folderAnswers.clear();
}

}
