// Saving a file so that it stays the file it was: same bytes on any failure, new bytes with the
// same inode links, owner, group, mode and extended attributes (ACLs included) on success.
#pragma once

#include <string>
#include <string_view>

namespace framework {

// Replaces the contents of the file at `path` with `bytes`. A symbolic link keeps pointing at
// the file it names, which is the one written. One of four ways is taken, and each keeps its
// own promises:
//
// - Replaced by a rename: an existing regular file with one link, not a mount point, whose
//   folder takes new files and whose owner, group, mode and every extended attribute can be set
//   on a new file. The bytes go to an unnamed file in the same folder (a hidden
//   ".tagpad-save-XXXXXX" one where the file system has no unnamed files), which takes the old
//   file's identity, is synced, gets a name and is renamed over the file; then the folder is
//   synced. The file is at every moment entirely old or entirely new, after a kill or a power
//   cut too; any failure leaves it untouched and nothing beside it (a hidden file that can't
//   be removed even on a second try is named in the box). Only a kill in the
//   microseconds between naming the new file and renaming it (or any kill, where the file
//   system has no unnamed files) leaves a hidden file behind; where the file system has no
//   unnamed files, the next save into that folder removes it (HiddenSaveFiles.h). The inode
//   is a new one.
//
// - Written in place: every other regular file (hard links, a folder that takes no new files, an
//   owner or group the user can't give away, attributes the new file can't take, a file
//   mounted over the name). The inode and so everything about the file is kept. First the old
//   bytes are copied, synced, to the user's cache folder ($XDG_CACHE_HOME/tagpad, else
//   ~/.cache/tagpad, see SaveCopies.h); then the new size is reserved, so that a full disk or the
//   file-size limit fails before any old byte changes; then the bytes are written, the file cut to
//   their length and synced, and the copy removed, the removal synced. A write that fails after
//   that puts the old bytes back and removes the copy; if even that fails, the copy stays and
//   the box names it. A kill or a power cut during the
//   write leaves the file mixed, with its old bytes complete in the cache folder; opening the
//   file then says so (RaiseIfLastSaveCut). Copies left by such saves are kept or removed as
//   SaveCopies.h says.
//
// - A new file: made unnamed as above with the mode that creating it would give, named only once
//   complete and synced; the folder is synced. A failure or a kill leaves no file. Where the
//   file system has neither unnamed files nor renames that keep an existing name nor hard links
//   (many FUSE file systems), the file is made under its own name with an exclusive create,
//   written and synced, and removed again when that fails; only a kill leaves it, part written.
//
// - Not a regular file (a device, a pipe): opened without waiting and written in place, as it
//   takes bytes. A pipe that nobody reads fails at once.
//
// Every outcome is told as it is. Raises EFCreateError ("Cannot create file "%s". %s") when
// the file can't be opened or made, or when the copy of its old bytes can't be made (with the
// copy's path), and EWriteError ("Stream write error") when a write or sync stops short: in
// both the file holds its old bytes. When the new bytes are in place but the folder could not
// be synced, EWriteError ("File "%s" saved, but may not survive a power cut. %s"); when a write
// in place stopped short and the old bytes could not be put back, EWriteError ("File "%s" is
// damaged; its old bytes are in "%s". %s", the copy's path). A file the save made and could
// not remove, after a second try, is named at the end (". Cannot remove file "%s". %s"), after
// "File "%s" saved" when the save itself succeeded. Calls that a signal interrupts are made
// again.
void WriteFileReplacing(const std::string& path, std::string_view bytes);

// Raises EFOpenError ("Cannot open file "%s". Its last save was cut short and may have left it
// damaged; its old bytes are in "%s"") for a file whose last save in place never ended (killed,
// a power cut, or a failure that left it damaged): a copy in the copies' folder has a record
// that names this same file (any of its names) and the file doesn't hold the copy's bytes.
// With several such copies, the oldest, which holds the bytes from before the first cut, is
// named. Returns when there is none, or when the folders can't be read.
void RaiseIfLastSaveCut(const std::string& path);

}  // namespace framework
