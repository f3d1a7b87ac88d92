/*
 * Builds the named seed inputs, each a one-page XPS package made from a page width, a page height
 * and a piece of page markup. The constants hold the markup, and the function pairs them with page
 * sizes.
 */
#include <string>

#include "seeds.h"
#include "xps_package.h"

namespace dravlin::fuzz {
namespace {

// The last path reaches y = 900, so on the 816-high landscape page it runs past the lower edge.
const char* const kShapes =
    "  <Path Fill=\"#FF000000\" Data=\"M 10,10 L 300,10 L 300,90 L 10,90 Z\"/>\n"
    "  <Path Stroke=\"#FF404040\" StrokeThickness=\"3\" Data=\"M 20,400 C 100,300 300,500 500,400\"/>\n"
    "  <Path Fill=\"#80000000\" Data=\"F 1 M 400,600 L 700,600 L 550,900 Z M 450,650 L 650,650 L 550,850 Z\"/>\n";

const char* const kGradient =
    "  <Path Data=\"M 0,0 L 816,0 L 816,200 L 0,200 Z\"><Path.Fill>\n"
    "    <LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" EndPoint=\"816,0\">\n"
    "      <LinearGradientBrush.GradientStops><GradientStop Color=\"#FF000000\" Offset=\"0\"/>"
    "<GradientStop Color=\"#FFFFFFFF\" Offset=\"1\"/></LinearGradientBrush.GradientStops>\n"
    "    </LinearGradientBrush></Path.Fill></Path>\n";

const char* const kClipped =
    "  <Canvas Clip=\"M 100,100 L 400,100 L 400,400 Z\" Opacity=\"0.5\">\n"
    "    <Path Fill=\"#FF000000\" Data=\"M 0,0 L 816,0 L 816,1056 L 0,1056 Z\"/>\n"
    "  </Canvas>\n";

}  // namespace

std::vector<Seed> xps_band_seeds() {
    // The page markup and the package part must use the same name, or the page's image would not
    // be found in the package.
    const std::string image = "Resources/noise.tif";
    return {
        {"shapes", xps::package({{"816", "1056", kShapes}})},
        {"gradient", xps::package({{"816", "1056", kGradient}})},
        {"clipped-group", xps::package({{"816", "1056", kClipped}})},
        {"landscape", xps::package({{"1056", "816", kShapes}})},
        {"image", xps::package({xps::image_page("816", "1056", "200", "100", image, 40, 20)},
                               {{image, xps::noise_tiff(40, 20)}})},
    };
}

}  // namespace dravlin::fuzz
