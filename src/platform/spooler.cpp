#include "platform/spooler.h"

#include <cups/cups.h>
#include <cups/ipp.h>
#include <dlfcn.h>

#include <string>

#include "platform/text.h"

namespace dravlin::platform {

namespace {

constexpr int kConnectMillis = 2000;  // an unreachable or silent scheduler gives 0 after this

// The libcups calls of the query. libcups is loaded the first time the
// spooler is asked, not with the program: most jobs never ask, and the
// library with all it loads in turn costs every process some MiB.
#define DRAVLIN_CUPS_CALLS(X)                                                                                 \
    X(cupsDoRequest) X(cupsEncryption) X(cupsLastError) X(cupsServer) X(cupsSetPasswordCB2) X(cupsUser)      \
    X(httpAssembleURIf) X(httpClose) X(httpConnect2) X(httpSetTimeout) X(ippAddInteger) X(ippAddString)      \
    X(ippAddStrings) X(ippDelete) X(ippFindAttribute) X(ippGetCount) X(ippGetInteger) X(ippGetString)        \
    X(ippNewRequest) X(ippPort)

struct Cups {
#define DRAVLIN_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    DRAVLIN_CUPS_CALLS(DRAVLIN_CUPS_POINTER)
#undef DRAVLIN_CUPS_POINTER
};

// libcups' calls, loaded once for the process and kept; null when the
// library or one of its calls cannot be had.
const Cups* cups() {
    static const Cups* const loaded = [] () -> const Cups* {
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static Cups calls;
#define DRAVLIN_CUPS_FIND(name)                                                                 \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                    \
    if (!calls.name) return nullptr;
        DRAVLIN_CUPS_CALLS(DRAVLIN_CUPS_FIND)
#undef DRAVLIN_CUPS_FIND
        return &calls;
    }();
    return loaded;
}

uint32_t status_of(const Cups& c, ipp_t* answer) {
    ipp_attribute_t* reasons = c.ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD);
    for (int i = 0; i < c.ippGetCount(reasons); ++i) {
        const char* reason = c.ippGetString(reasons, i, nullptr);
        if (reason && std::string(reason) == "processing-to-stop-point") return JOB_STATUS_DELETING;
    }
    switch (c.ippGetInteger(c.ippFindAttribute(answer, "job-state", IPP_TAG_ENUM), 0)) {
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
    const Cups* loaded = cups();
    if (!loaded) return 0;
    const Cups& c = *loaded;
    std::string queue = utf16_to_utf8(lpszPrinterName);
    char uri[HTTP_MAX_URI];
    if (c.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                           "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
        return 0;
    }
    c.cupsSetPasswordCB2(no_password, nullptr);
    http_t* http = c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1,
                                  kConnectMillis, nullptr);
    if (!http) return 0;
    c.httpSetTimeout(http, kConnectMillis / 1000.0, nullptr, nullptr);  // a scheduler that stops answering

    ipp_t* request = c.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    c.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    c.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(dwJobID));
    c.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, c.cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons"};
    c.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* answer = c.cupsDoRequest(http, request, "/");  // frees the request
    uint32_t status = 0;
    if (answer && c.cupsLastError() <= IPP_STATUS_OK_CONFLICTING) status = status_of(c, answer);
    c.ippDelete(answer);
    c.httpClose(http);
    return status;
}

}  // namespace dravlin::platform
