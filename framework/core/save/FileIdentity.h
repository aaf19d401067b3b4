// A file's identity beyond its bytes and inode: owner, group, mode and extended attributes
// (ACLs among them), given to the new file that a rename puts in its place. Used by the save's
// own files only.
#pragma once

#include <sys/stat.h>

#include "SaveCalls.h"

namespace framework::save {

// Gives the new file `to` all of the identity of `from`, the old file as `old` describes it,
// that a rename would otherwise lose; fails when some of it can't be given.
Result TakeIdentity(int from, const struct stat& old, int to);

}  // namespace framework::save
