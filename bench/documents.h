// The documents the benchmarks make for themselves, and the pages of those
// they are given.
#pragma once

#include <string>

namespace dravlin::bench {

// A PDF file of `pages` Letter pages, each the same: text, rules, boxes of
// grey and a frame.
std::string letter_pdf(int pages);

// Long documents of `pages` Letter pages, each the same few black boxes,
// as a PDF file and as an XPS package: pages that cost little to draw, for
// what the length of a document costs.
std::string boxes_letter_pdf(int pages);
std::string boxes_letter_xps(int pages);

// An XPS package of one blank Letter page.
std::string blank_letter_xps();

// An XPS package of one Letter page of text: forty lines set in the
// system's DejaVu Sans, which the package carries; empty when that font is
// not installed.
std::string text_letter_xps();

// The pages of the document at `path`; -1 when MuPDF cannot open it.
int page_count(const std::string& path);

}  // namespace dravlin::bench
