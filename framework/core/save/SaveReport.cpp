/*
 * Turns the outcome of a save into the one message the user sees, thrown as an exception. Clean-up
 * steps that fail are gathered in a Leftovers list; Report then joins the sentence for the outcome
 * with the list's text. It returns without throwing only when that sentence is empty.
 */
#include "SaveReport.h"

#include "Errors.h"
#include "Files.h"

namespace framework::save {
namespace {

std::string Quoted(const std::string& path) {
    return "\"" + AbsolutePath(path) + "\"";
}

// The sentence that says how the save ended, without its final period; empty for a save that
// has nothing to say.
std::string Ending(const std::string& path, const Outcome& outcome, bool leftovers) {
    const std::string cause = SystemErrorText(outcome.cause.error());
    switch (outcome.kind) {
        case Outcome::kSaved:
            return leftovers ? "File " + Quoted(path) + " saved" : "";
        case Outcome::kUnsynced:
            return "File " + Quoted(path) + " saved, but may not survive a power cut. " + cause;
        case Outcome::kNotCreated:
            return FileErrorMessage("Cannot create file", outcome.path, outcome.cause.error());
        case Outcome::kNotWritten:
            return "Stream write error";
        case Outcome::kDamaged:
            return "File " + Quoted(path) + " is damaged; its old bytes are in " +
                   Quoted(outcome.path) + ". " + cause;
    }
    return {};
}

}  // namespace

void Leftovers::NoteUnremoved(const std::string& path, Result cause) {
    // Left keeps just the pointer to this text, so it must be a literal or otherwise outlive the
    // list.
    left_.push_back({"Cannot remove file", path, cause});
}

void Leftovers::NoteUnsynced(const std::string& folder, Result cause) {
    left_.push_back({"Cannot sync folder", folder, cause});
}

void Leftovers::NoteUnread(const std::string& folder, Result cause) {
    left_.push_back({"Cannot read folder", folder, cause});
}

void Leftovers::Forget(const std::string& path) {
    // Drops every note with this path, whichever of the three kinds it is.
    std::erase_if(left_, [&](const Left& left) { return left.path == path; });
}

std::string Leftovers::Text() const {
    std::string text;
    for (const Left& left : left_)
        text += ". " + FileErrorMessage(left.what, left.path, left.cause.error());
    return text;
}

void Report(const std::string& path, const Outcome& outcome, const Leftovers& left) {
    const std::string ending = Ending(path, outcome, !left.empty());
    if (ending.empty())
        return;
    // Each leftover brings its own leading period, as in: File "/a/b" saved. Cannot remove file
    // "/a/x".
    const std::string message = ending + left.Text();
    if (outcome.kind == Outcome::kNotCreated)
        throw EFCreateError(message);
    // A completed save with leftovers ends here too, so EWriteError alone doesn't mean the file
    // kept its old bytes.
    throw EWriteError(message);
}

}  // namespace framework::save
