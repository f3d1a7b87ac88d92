// A job set up for its conversion as every front end sets it up from its
// request (conversion_request.h), once the input is open: the layout
// options read and checked, the pages chosen checked against the
// document, the paper of every page, the sheet plan when the pages are
// laid out anew, and the info file written from the job's settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/conversion_request.h"
#include "jobinfo/info_writer.h"
#include "jobinfo/probe_record.h"

namespace dravlin {

struct JobSetup {
    // Why the job cannot be converted; each front end says it in its own
    // words, the reason in `error` where there is one.
    enum class Failure {
        None,
        LayoutOptions,  // a layout option's value is refused: `error`
        NoPageChosen,   // the request's pages name no page of the document
        NoPageLaidOut,  // the layout options (page-ranges, page-set) choose no page
        Files,          // the sheet plan or the info file cannot be written: `error`
    } failure = Failure::None;
    std::string error;
    // Once the pages' papers are chosen: the paper each page of the
    // document goes on, and whether pages larger than theirs are shrunk
    // onto it (else cut to it).
    std::vector<PageSize> page_papers;
    bool shrinks = false;
    // The sheets of the plan; 0 when every page prints as it is.
    size_t sheets = 0;
    // The info file's records, once they are made.
    std::optional<JobSettings> settings;
};

// Sets up `conversion` (its input open) for `request`: on success
// conversion.run() converts it as asked.
JobSetup set_up_job(Conversion& conversion, const ConversionRequest& request);

}  // namespace dravlin
