// The info file's job and page records for a conversion.
#pragma once

#include <string>
#include <vector>

#include "jobinfo/info_writer.h"
#include "convert/conversion_request.h"
#include "jobinfo/probe_record.h"

namespace dravlin {

// The job record from the options and one page record for every page of
// the document. The document name defaults to the input's file name, the
// owner to the user's login name.
JobSettings build_job_settings(const JobOptions& job, const std::string& input_path,
                               const std::vector<PageSize>& pages);

// The user's login name; empty when none can be found.
std::string login_name();

}  // namespace dravlin
