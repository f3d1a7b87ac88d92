// xpspeer: plays the driver's side of the program's pipe from the command
// line. Connects to PIPENAME, asks for rendering, acknowledges the print
// data and writes the stream to a file or stdout; misbehaves on request.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "peer/peer.h"

namespace {

const char kUsage[] =
    "usage: xpspeer [options] PIPENAME\n"
    "Connects to the pipe PIPENAME, asks for rendering, acknowledges every data\n"
    "message and writes the print stream. A pipe served by a process of another\n"
    "account than this one or root is refused. Exit status 0 only when\n"
    "\"RenderJobFinish\" arrived.\n"
    "\n"
    "  -o FILE           write the print stream to FILE (default: stdout)\n"
    "  --first TEXT      first message: TEXT as UTF-16LE (default: RenderJobStart)\n"
    "  --first-hex HEX   first message: these bytes (\"\" for an empty message)\n"
    "  --no-first        close without writing a first message\n"
    "  --refuse-ack N    answer data message N (from 0) with a refusal\n"
    "  --reply N HEX     answer data message N with these bytes\n"
    "  --close-after N   close after receiving N messages\n"
    "  --silent          never answer; wait until the time-out\n"
    "  --timeout MS      time-out for connecting and for each message (default 60000)\n"
    "  --list            print each message's index and size to stderr\n"
    "  --help            show this text\n";

// Accepts a text made up entirely of decimal digits: "12" gives 12, while null, "", "-1", " 5" and
// "12x" are refused. The test of the first character is needed because strtoull itself skips
// leading blanks and takes a sign. On failure `out` stays as it was.
bool parse_count(const char* text, size_t* out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    // strtoull reports overflow through errno and leaves errno alone on success, so an old value
    // has to be cleared first.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = static_cast<size_t>(v);
    return true;
}

// The result -1 marks a character that is no hex digit, which keeps it apart from the digit 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex bytes, blanks between them allowed: "5200 6500" or "52006500".
bool parse_hex(const char* text, std::string* out) {
    // Null stands for a missing argument and fails, whereas an empty text succeeds and gives an
    // empty message.
    if (text == nullptr) return false;
    out->clear();
    // The first digit of a pair waits here for its second; -1 means none is waiting. For "52", 5
    // is kept, then 5 * 16 + 2 = 82 (0x52) is appended.
    int high = -1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ' ') continue;
        const int d = hex_digit(*p);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            *out += static_cast<char>(high * 16 + d);
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte waiting, which is an error.
    return high < 0;
}

// Returns the exit status so that main can report and leave in one statement; 2 keeps wrong usage
// apart from a failed conversation, which ends with 1.
int usage_error(const char* what) {
    std::fprintf(stderr, "xpspeer: %s\n%s", what, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using dravlin::peer::wire_text;
    dravlin::peer::PeerOptions options;
    // Set before the options are read, so that --first, --first-hex and --no-first replace it; the
    // last of them given wins.
    options.first_message = wire_text("RenderJobStart");
    const char* output = nullptr;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when `arg` is the last argument. parse_count and parse_hex refuse null, and the
        // branches that test `next` themselves let the option fall through to the "incomplete
        // option" error.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        size_t n = 0;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-o" && next) {
            output = next;
            ++i;
        } else if (arg == "--first" && next) {
            options.first_message = wire_text(next);
            ++i;
        } else if (arg == "--first-hex") {
            std::string bytes;
            if (!parse_hex(next, &bytes)) return usage_error("--first-hex needs hex bytes");
            options.first_message = bytes;
            ++i;
        } else if (arg == "--no-first") {
            // An absent message differs from the empty one of --first-hex "": here nothing is
            // written at all.
            options.first_message.reset();
        } else if (arg == "--refuse-ack") {
            if (!parse_count(next, &n)) return usage_error("--refuse-ack needs a message number");
            options.replies[n] = wire_text("ReceiveDataRefused");
            ++i;
        } else if (arg == "--reply") {
            std::string bytes;
            // The order matters: argv[i + 2] may be read only once the index is known to lie below
            // argc.
            if (!parse_count(next, &n) || i + 2 >= argc || !parse_hex(argv[i + 2], &bytes)) {
                return usage_error("--reply needs a message number and hex bytes");
            }
            // Shares the map with --refuse-ack, so the later option wins for the same message
            // number.
            options.replies[n] = bytes;
            i += 2;
        } else if (arg == "--close-after") {
            if (!parse_count(next, &n)) return usage_error("--close-after needs a count");
            options.close_after = n;
            ++i;
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--timeout") {
            // The upper limit keeps the value within int for the two casts below.
            if (!parse_count(next, &n) || n > 86400000) {
                return usage_error("--timeout needs milliseconds");
            }
            options.connect_timeout_ms = static_cast<int>(n);
            options.receive_timeout_ms = static_cast<int>(n);
            ++i;
        } else if (arg == "--list") {
            list = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage_error(("unknown or incomplete option " + arg).c_str());
        } else if (options.pipe_name.empty()) {
            options.pipe_name = arg;
        } else {
            return usage_error("more than one pipe name");
        }
    }
    if (options.pipe_name.empty()) return usage_error("no pipe name");
    if (list) {
        // Goes to stderr because stdout may be carrying the print stream.
        options.on_message = [](size_t index, const std::string& message) {
            std::fprintf(stderr, "message %zu: %zu bytes\n", index, message.size());
        };
    }

    const dravlin::peer::PeerResult result = dravlin::peer::run_peer(options);
    // Tested before the output is opened, so a refused server leaves an existing FILE untouched.
    if (result.refused_server) {
        std::fprintf(stderr,
                     "xpspeer: refused the server of %s: process %ld runs as user %ld, neither this "
                     "account nor root\n",
                     options.pipe_name.c_str(), static_cast<long>(result.server.pid),
                     static_cast<long>(result.server.uid));
        return 1;
    }

    // Opened only after the conversation has ended. A stream that broke off is written too; the
    // exit status tells that it is incomplete.
    FILE* out = output ? std::fopen(output, "wb") : stdout;
    if (out == nullptr) {
        std::fprintf(stderr, "xpspeer: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    const std::string stream = result.stream();
    const bool written = std::fwrite(stream.data(), 1, stream.size(), out) == stream.size();
    // Buffered bytes may fail only when they are flushed, so this result counts as much as that of
    // fwrite.
    const bool closed = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "xpspeer: writing the stream failed\n");
        return 1;
    }
    if (list) {
        std::fprintf(stderr, "%s\n",
                     !result.connected ? "not connected"
                     : result.finished ? "finished"
                     : result.timed_out ? "timed out"
                                        : "pipe closed");
    }
    return result.finished ? 0 : 1;
}
