/*
 * Packs word lists into single inputs; the target reads the first word as the option text and the
 * others as command-line arguments.
 */
#include <string>
#include <vector>

#include "seeds.h"

namespace dravlin::fuzz {
namespace {

// The parts joined, each NUL-ended.
std::string parts(const std::vector<std::string>& words) {
    std::string bytes;
    // The NUL is added as a char, since a "\0" literal would append nothing. The last word gets
    // one too, so the target's split ends with an extra empty part: {"", "doc.xps"} comes back as
    // "", "doc.xps" and "".
    for (const std::string& w : words) bytes += w + '\0';
    return bytes;
}

}  // namespace

std::vector<Seed> options_seeds() {
    return {
        {"plain", parts({"", "doc.xps"})},
        {"duplex-collate",
         parts({"sides=two-sided-long-edge Collate=True media=iso_a4_210x297mm", "--copies", "3", "--collate",
                "--duplex", "long", "doc.xps", "-o", "out.pxl"})},
        {"custom-size", parts({"PageSize=Custom.100x150mm MediaType=Thick", "--paper", "100x150mm", "doc.xps"})},
        {"quoted", parts({"job-name='a b' InputSlot=Tray2 Resolution=1200dpi EconoMode=True", "-qv", "--title",
                          "a\r\nb", "doc.xps"})},
        {"cluster", parts({"media=Letter", "-hq", "doc.xps"})},
        {"bad-values", parts({"copies=0 PageSize=Custom.0.06x0.06mm", "--screen", "300", "--gray-adjust",
                              "1,2", "doc.xps"})},
    };
}

}  // namespace dravlin::fuzz
