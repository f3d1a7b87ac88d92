// The option parsers on any words: the first NUL-ended part of the input is
// a CUPS filter's option text (argv[5]), taken through the filter's mapping,
// xps2pxl's job record and the PJL job header; the other parts are
// xps2pxl's argv, parsed twice in a row, which must give the same result.
// Every call of the header is one line that begins with "@PJL" and ends
// with its only line end, the stream header line and the escape sequence
// aside.

#include <cups/cups.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cups/cups_options.h"
#include "jobinfo/info_writer.h"
#include "jobinfo/job_info.h"
#include "pjl/pjl_header.h"
#include "sink/print_sink.h"
#include "convert/job_settings.h"
#include "xps2pxl/options.h"

namespace {

std::vector<std::string> calls;

int32_t keep(const void* msg, int32_t len) {
    calls.emplace_back(static_cast<const char*>(msg), static_cast<size_t>(len));
    return 1;
}

void check_header_call(const std::string& call) {
    if (call == "\x1B%-12345X" || call == std::string("\0\n", 2) || call.rfind(") HP-PCL XL;", 0) == 0) return;
    if (call.rfind("@PJL ", 0) != 0 || call.size() < 7) std::abort();
    if (call.find_first_of("\r\n") != call.size() - 2 || call.compare(call.size() - 2, 2, "\r\n") != 0)
        std::abort();
}

void header_of(const std::string& option_text) {
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(option_text.c_str(), 0, &parsed);
    dravlin::cups::FilterJob job;
    job.job_id = 1;
    job.user = "fuzz";
    job.title = "fuzz";
    job.copies = "1";
    for (int i = 0; i < count; ++i) job.options[parsed[i].name] = parsed[i].value;
    cupsFreeOptions(count, parsed);
    std::string error;
    const auto settings = dravlin::cups::filter_settings(job, &error);
    if (!settings) return;
    const std::vector<dravlin::PageSize> pages = {{2100, 2970}};
    const dravlin::JobSettings record = dravlin::build_job_settings(settings->request.job, "doc.xps", pages);
    const std::string bytes = dravlin::info_file_bytes(record);
    if (bytes.size() < sizeof(dravlin::_PRINTJOB_INFO)) std::abort();
    dravlin::_PRINTJOB_INFO info;
    std::memcpy(&info, bytes.data(), sizeof info);
    calls.clear();
    const dravlin::PrintSink replaced = dravlin::set_print_sink(keep);
    dravlin::PCLXL_WriteHeaderAt(info.szDocName, info.szOwnerName, &info, record.pages[0].mediaType,
                                 {2026, 1, 2, 3, 4, 5});
    dravlin::set_print_sink(replaced);
    for (const std::string& call : calls) check_header_call(call);
}

// What one parse gave, as text to compare.
std::string parsed_text(std::vector<std::string> words) {
    words.insert(words.begin(), "xps2pxl");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string error;
    const auto options = dravlin::xps2pxl::parse_options(static_cast<int>(words.size()), argv.data(), &error);
    if (!options) return "error: " + error;
    return std::to_string(static_cast<int>(options->action)) + "|" + options->input + "|" +
           options->output.value_or("") + "|" + std::to_string(options->request.job.copies) + "|" +
           std::to_string(static_cast<int>(options->verbosity));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= input.size()) {
        const size_t end = std::min(input.find('\0', at), input.size());
        parts.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    header_of(parts[0]);
    const std::vector<std::string> words(parts.begin() + 1, parts.end());
    if (parsed_text(words) != parsed_text(words)) std::abort();
    return 0;
}
