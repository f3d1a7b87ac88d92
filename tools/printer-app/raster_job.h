// Pictures and rasters PAPPL draws (JPEG, PNG, PWG raster, Apple raster):
// the driver's raster callbacks, which write the grey lines PAPPL hands
// them as the program's own kind of stream.
#pragma once

#include <pappl/pappl.h>

namespace dravlin::printer_app {

bool raster_start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool raster_write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                       const unsigned char* line);
bool raster_end_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool raster_end_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// The filter callback for PWG and Apple raster: PAPPL streams those from
// their client into the raster callbacks on the client's thread, so any
// other start of such a job is a second start, which waits for the first
// and prints nothing.
bool raster_started_again(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace dravlin::printer_app
