/*
 * Runs curl as a child process and builds the response from the files it leaves in the caller's
 * folder. GET and POST share one helper and differ in whether there is form data. The file names
 * are fixed, so requests running at the same time need separate folders.
 */
#include "support/web_request.h"

#include <sys/wait.h>

#include <vector>

#include "support/command_run.h"
#include "support/test_files.h"

namespace dravlin::test {

namespace {

WebResponse request(const std::string& url, const std::vector<std::string>& data, const std::string& folder) {
    const std::string headers = folder + "/curl.headers";
    const std::string body = folder + "/curl.body";
    std::vector<std::string> args = {curl_program(), "-sS", "-D", headers, "-o", body, "-w", "%{http_code}"};
    for (const std::string& d : data) {
        // This option makes curl send a POST and encode what follows the first equals sign.
        args.push_back("--data-urlencode");
        args.push_back(d);
    }
    args.push_back(url);
    Child curl(args, folder, folder + "/curl.out", folder + "/curl.err");
    const std::optional<int> status = curl.wait(60000);
    WebResponse response;
    response.error = read_file(folder + "/curl.err");
    // An HTTP error such as 404 still exits with 0; here the code stays 0.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return response;
    // The leading zero keeps stoi from throwing on empty output; "0200" still reads as 200.
    response.code = std::stoi("0" + read_file(folder + "/curl.out"));
    response.headers = read_file(headers);
    response.body = read_file(body);
    return response;
}

}  // namespace

std::string curl_program() { return CURL_BIN; }

WebResponse web_get(const std::string& url, const std::string& folder) { return request(url, {}, folder); }

WebResponse web_post(const std::string& url, const FormFields& fields, const std::string& folder) {
    // Each field as NAME=VALUE with the value encoded; the names of a form
    // are plain words.
    std::vector<std::string> data;
    for (const auto& [name, value] : fields) data.push_back(name + "=" + value);
    return request(url, data, folder);
}

}  // namespace dravlin::test
