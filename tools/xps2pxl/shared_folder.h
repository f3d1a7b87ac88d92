// Outputs in folders that every account may write to and whose sticky bit
// keeps each entry its owner's (/tmp, /var/tmp): there another account can
// plant a link or a FIFO under the name a user is about to write. Such an
// entry is not followed nor written, whatever the kernel's fs.protected_*
// settings say.
#pragma once

#include <string>

namespace dravlin::xps2pxl {

// Why `path` must not be written: it, a link on the way to the file it
// leads to, or the folder it names is a link, or anything but a regular
// file, owned by an account other than this process's and root, in such a
// shared folder. Empty when nothing of the kind is found.
std::string foreign_entry_refusal(const std::string& path);

// The folder part of `path`: "." without one, "/" at the root.
std::string folder_of(const std::string& path);

}  // namespace dravlin::xps2pxl
