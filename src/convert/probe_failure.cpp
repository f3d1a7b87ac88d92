// The probe's findings in words, for xps2pxl's and the filters' messages.

#include "convert/input_probe.h"

namespace dravlin {

std::string probe_failure(const XpsProbe& probe, const std::string& name) {
    if (probe.over_time) return name + " cannot be checked: " + probe.error;
    if (probe.locked) return name + " needs a password to be read: it cannot be printed";
    if (!probe.opened) {
        switch (probe.format) {
            case InputFormat::Empty: return name + " is empty";
            case InputFormat::Unknown:
                // Without a reason the file was read and is of another kind;
                // with one, it could not be read at all.
                if (probe.error.empty()) return name + " is neither an XPS document nor a PDF file";
                return name + " cannot be read (" + probe.error + ")";
            case InputFormat::Xps: return name + " is not a readable XPS document (" + probe.error + ")";
            case InputFormat::Pdf: return name + " is not a readable PDF file (" + probe.error + ")";
        }
    }
    if (probe.bad_page) {
        return "page " + std::to_string(probe.bad_page) + " of " + name + " cannot be used (" + probe.error + ")";
    }
    if (probe.pages.empty()) return name + " has no pages";
    return {};
}

std::string probe_warning(const XpsProbe& probe, const std::string& name) {
    if (!probe.repaired) return {};
    return name + " is damaged or cut short: MuPDF had to repair it to read it, and pages may be missing or blank";
}

}  // namespace dravlin
