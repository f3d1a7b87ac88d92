// The printer driver: a generic PCL XL mono laser printer of 600 dpi, its
// papers those of xps2pxl's table, three trays, the duplex unit an
// installable option ("duplexer-installed" on the printer's defaults
// page), and auto-added for any device whose IEEE 1284 device ID names
// PCLXL among its command sets (CMD:).
#pragma once

#include <pappl/pappl.h>

namespace dravlin::printer_app {

constexpr char kDriverName[] = "pclxl_mono";

// The drivers the server offers, for papplMainloop.
pappl_pr_driver_t* printer_drivers(int* count);

// Whether an IEEE 1284 device ID ("MFG:...;CMD:PJL,PCLXL;") names PCL XL
// among its command sets.
bool device_id_speaks_pclxl(const char* device_id);

// pappl_pr_autoadd_cb_t: the driver for a device that speaks PCL XL, else
// none.
const char* autoadd_driver(const char* device_info, const char* device_uri, const char* device_id, void* data);

// pappl_pr_driver_cb_t: the driver's data and attributes.
bool fill_driver(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                 pappl_pr_driver_data_t* data, ipp_t** attrs, void* cbdata);

// Keeps the printer's state as the driver has it: its sides follow its
// duplexer-installed default (two-sided printing offered only with the
// unit fitted), its toner is listed (its level unknown), and its
// "offline" reason tells whether it answers (printer_reach.h).
void tend_printer(pappl_printer_t* printer);

}  // namespace dravlin::printer_app
