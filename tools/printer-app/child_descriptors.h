// The server's descriptors kept from the programs it starts: PAPPL opens
// its sockets, spool files and devices without close-on-exec, and a
// dravlin started for a job would hold them (a listening socket, another
// job's device) for as long as it runs.
#pragma once

namespace dravlin::printer_app {

// Marks every descriptor of the process above standard error
// close-on-exec; a program started afterwards gets only those handed to
// it on purpose.
void keep_descriptors_from_children();

}  // namespace dravlin::printer_app
