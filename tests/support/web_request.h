// A page fetched from a web server as a browser fetches it, by curl: by GET,
// or by POST of a form's fields (application/x-www-form-urlencoded), as a
// click on the form's button sends them.
#pragma once

#include <string>

#include "support/html_form.h"

namespace dravlin::test {

struct WebResponse {
    int code = 0;         // HTTP status; 0 when there was no answer
    std::string headers;  // the response's header lines
    std::string body;
    std::string error;  // curl's, when it failed
};

// curl's path, found when the tests were built; empty when it was not.
std::string curl_program();

// GET of `url`; curl's files go into `folder`.
WebResponse web_get(const std::string& url, const std::string& folder);
// POST of `fields` (at least one) to `url`.
WebResponse web_post(const std::string& url, const FormFields& fields, const std::string& folder);

}  // namespace dravlin::test
