// The file:// device, in place of PAPPL's own, which follows links: it
// opens a folder's file by the job's name with O_CREAT|O_TRUNC and appends
// to a named file through whatever link stands at its name, so an account
// that can write in the folder could have the server, as root, write a
// job over any file. This one writes
// - into a folder: a file made new for the job (O_CREAT|O_EXCL|O_NOFOLLOW
//   in the folder opened once, itself not a link), mode 0600, named after
//   the job in safe characters ("NAME.prn", "NAME-2.prn" when that name is
//   taken, up to "NAME-99.prn"); a folder that accounts other than its
//   owner may write in and that is not sticky is refused (any of them could
//   swap the job's file for another);
// - to a file: appended to when it is a regular file of the server's
//   account and of no other name (no hard link), or a character device
//   (/dev/null); created (0600) when it is missing; never through a link.
// Opening the device makes nothing: the file is made at the device's
// first write, or at once by open_file_device(). PAPPL opens the printer's
// device when a job starts and, when that fails, stops the printer and
// tries again every 5 seconds; a job whose file is refused is aborted
// instead, saying why, and the printer goes on with the next job.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace dravlin::printer_app {

// Whether PAPPL's file:// URIs open this device. PAPPL adds its devices
// when it first needs one; this asks for them.
bool file_device_in_use();

// Opens the job's printer's file:// device for the job and makes its file:
// null, with `why` telling why, when it cannot.
pappl_device_t* open_file_device(pappl_job_t* job, std::string* why);

// The name a job called `name` gives its file, before the number that
// makes it unique and the extension: letters, digits and " ()+,-.=@_",
// every other byte "_", none of ". -" first, at most 100 bytes; "job" for
// an empty name.
std::string job_file_name(const std::string& name);

}  // namespace dravlin::printer_app
