// Where an output is made, found against what other accounts can do to
// the path meanwhile. In folders that every account may write to and whose
// sticky bit keeps each entry its owner's (/tmp, /var/tmp), another account
// can plant a link or a FIFO under the name a user is about to write, or
// own the folders below, where it can swap a folder for a link while the
// job runs. The output's folder is therefore opened one entry at a time
// from the root and held: the file is made and named relative to that
// descriptor, so nothing changed on the path later can redirect it.
#pragma once

#include <string>

#include <sys/stat.h>

#include "convert/output_file.h"

namespace dravlin {

// The folder an output goes in, held open, and the output's entry in it.
struct OutputPlace {
    FileDescriptor folder;    // an O_PATH descriptor of the folder
    std::string folder_name;  // its path as walked (links resolved), for messages
    std::string base;         // the entry's name in the folder
    bool exists = false;      // the entry is there; `entry` is then its lstat
    struct stat entry {};
};

// Finds the place of the output `path`, following the links of the caller
// and root on the way (a link that is the output itself leads to the file
// it names, whose place this is). False, with *error set ("cannot write
// PATH: ..."), when the path cannot be walked, leads to a link to a missing
// file, or meets one of the traps of a shared folder: a link, or anything
// but a regular file or a folder, owned by an account other than this
// process's and root, in a shared folder or below one; or a folder below a
// shared folder owned by such an account.
bool find_output_place(const std::string& path, OutputPlace* place, std::string* error);

// Why `path` must not be written, for paths that are walked by name rather
// than held (/dev/..., /proc/...): it, a link on the way to the file it
// leads to, or the folder it names is a link, or anything but a regular
// file, owned by another account in a shared folder. Empty when nothing of
// the kind is found.
std::string foreign_entry_refusal(const std::string& path);

// The folder part of `path`: "." without one, "/" at the root; and the
// part after the last slash.
std::string folder_of(const std::string& path);
std::string base_of(const std::string& path);

}  // namespace dravlin
