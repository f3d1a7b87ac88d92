// The seed corpora of the fuzz targets, made by the project itself:
// make_fuzz_seeds writes each target's seeds into a folder of its own.
#pragma once

#include <string>
#include <vector>

namespace dravlin::fuzz {

struct Seed {
    std::string name;   // the seed's file name
    std::string bytes;  // the input as the target receives it
};

// Info files built by info_file_bytes, each after the 4-byte document page
// count that info_loader_fuzz takes first.
std::vector<Seed> info_loader_seeds();

// Pairs of rows, a seed and a row of its length: equal, changed in
// stretches, changed after long unchanged ones.
std::vector<Seed> deltarow_seeds();

// Rows of runs, literals and both.
std::vector<Seed> packbits_seeds();

// PJL + PCL XL streams built byte by byte, valid ones and some that break off.
std::vector<Seed> pxl_stream_seeds();

// XPS packages built by dravlin::xps::package.
std::vector<Seed> xps_probe_seeds();

// PDF files: the project's PDF writer's pages, one of them cut in half,
// and the first pages of the corpus's documents written as PDF by mutool.
std::vector<Seed> pdf_seeds();

// A CUPS option text, then xps2pxl's argv words, each part NUL-ended.
std::vector<Seed> options_seeds();

// XPS packages of one page with paths, strokes, a gradient, a clipped
// group and an image, built by dravlin::xps::package.
std::vector<Seed> xps_band_seeds();

}  // namespace dravlin::fuzz
