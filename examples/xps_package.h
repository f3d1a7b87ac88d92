// Writing XPS packages: a ZIP archive of stored parts holding one fixed
// document sequence with one fixed document. Used by the sample generator
// and by tests that need a document of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin::xps {

struct Part {
    std::string name;  // without the leading "/"
    std::string data;
};

// A ZIP archive of stored entries, dated 1 January 2024.
std::string zip_archive(const std::vector<Part>& parts);

struct Page {
    std::string width, height;  // XPS units (1/96 inch), as written in the markup
    std::string body;           // the FixedPage's content
};

// The package of one fixed document of `pages` (none: a document with no
// page), "/Documents/1/Pages/N.fpage" for page N from 1, with `resources`
// (images, for instance "Resources/noise.tif") added as they are.
std::string package(const std::vector<Page>& pages, const std::vector<Part>& resources = {});

// The parts of that package, in archive order, for packages that are made
// to be damaged.
std::vector<Part> package_parts(const std::vector<Page>& pages, const std::vector<Part>& resources = {});

// A page of `width` x `height` XPS units whose rectangle `area_width` x
// `area_height` units from its top-left corner is filled with the image part
// `image` (for instance "Resources/noise.tif") of `image_width` x
// `image_height` pixels.
Page image_page(const std::string& width, const std::string& height, const std::string& area_width,
                const std::string& area_height, const std::string& image, uint32_t image_width,
                uint32_t image_height);

// An uncompressed 8-bit grey TIFF of w x h pseudo-random bytes at 96 dpi
// (one pixel per XPS unit): no row of it codes shorter than itself.
std::string noise_tiff(uint32_t w, uint32_t h);

}  // namespace dravlin::xps
