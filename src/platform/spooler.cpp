#include "platform/spooler.h"

#include <cups/cups.h>
#include <cups/ipp.h>

#include <string>

#include "platform/text.h"

namespace dravlin::platform {

namespace {

constexpr int kConnectMillis = 2000;  // an unreachable or silent scheduler gives 0 after this

uint32_t status_of(ipp_t* answer) {
    ipp_attribute_t* reasons = ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD);
    for (int i = 0; i < ippGetCount(reasons); ++i) {
        const char* reason = ippGetString(reasons, i, nullptr);
        if (reason && std::string(reason) == "processing-to-stop-point") return JOB_STATUS_DELETING;
    }
    switch (ippGetInteger(ippFindAttribute(answer, "job-state", IPP_TAG_ENUM), 0)) {
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        return JOB_STATUS_DELETING;
    case IPP_JSTATE_HELD:
    case IPP_JSTATE_STOPPED:
        return JOB_STATUS_PAUSED;
    default:
        return 0;
    }
}

// The query never asks anyone for a password: libcups' own prompt would read
// the terminal and wait without limit.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

}  // namespace

uint32_t spooler_job_status(const char16_t* lpszPrinterName, uint32_t dwJobID) {
    if (!lpszPrinterName || lpszPrinterName[0] == u'\0') return 0;
    std::string queue = utf16_to_utf8(lpszPrinterName);
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
        return 0;
    }
    cupsSetPasswordCB2(no_password, nullptr);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kConnectMillis, nullptr);
    if (!http) return 0;
    httpSetTimeout(http, kConnectMillis / 1000.0, nullptr, nullptr);  // a scheduler that stops answering

    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(dwJobID));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* answer = cupsDoRequest(http, request, "/");  // frees the request
    uint32_t status = 0;
    if (answer && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) status = status_of(answer);
    ippDelete(answer);
    httpClose(http);
    return status;
}

}  // namespace dravlin::platform
