// Writes the sample XPS document: a package of two fixed pages (A4 upright
// and A4 turned) drawn with paths only: a gradient heading with lettering
// made of strokes, a grey scale, overlapping translucent shapes, a radial
// gradient, a fan of lines and a bar chart. The package is a ZIP archive
// whose parts are stored uncompressed (xps_package.h).
//
//   make_sample [--no-pages] OUTPUT.xps
//
// With --no-pages the package's fixed document lists no page at all (a
// document that has nothing to print, for tests).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decimal.h"
#include "xps_package.h"

namespace dravlin {
namespace {

// A closed rectangle as path data.
std::string rect(double x, double y, double w, double h) {
    return "M " + decimal(x) + "," + decimal(y) + " L " + decimal(x + w) + "," + decimal(y) + " L " +
           decimal(x + w) + "," + decimal(y + h) + " L " + decimal(x) + "," + decimal(y + h) + " Z";
}

// A circle as two arcs.
std::string circle(double cx, double cy, double r) {
    const std::string radius = decimal(r) + "," + decimal(r);
    return "M " + decimal(cx - r) + "," + decimal(cy) + " A " + radius + " 0 1 0 " + decimal(cx + r) + "," +
           decimal(cy) + " A " + radius + " 0 1 0 " + decimal(cx - r) + "," + decimal(cy) + " Z";
}

std::string grey(int level) {
    char text[16];
    std::snprintf(text, sizeof text, "#FF%02X%02X%02X", level, level, level);
    return text;
}

xps::Page first_page() {
    std::string b;
    // Frame.
    b += "  <Path Stroke=\"#FF000000\" StrokeThickness=\"2\" Data=\"" + rect(40, 40, 713.76, 1042.56) + "\"/>\n";
    // Heading: a gradient bar with the letters X, P and S drawn as strokes.
    b += "  <Path Data=\"" + rect(60, 60, 673.76, 110) + "\">\n"
         "    <Path.Fill>\n"
         "      <LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"60,0\" EndPoint=\"733.76,0\">\n"
         "        <LinearGradientBrush.GradientStops>\n"
         "          <GradientStop Color=\"#FF000000\" Offset=\"0\"/>\n"
         "          <GradientStop Color=\"#FF2050B0\" Offset=\"0.5\"/>\n"
         "          <GradientStop Color=\"#FFFFFFFF\" Offset=\"1\"/>\n"
         "        </LinearGradientBrush.GradientStops>\n"
         "      </LinearGradientBrush>\n"
         "    </Path.Fill>\n"
         "  </Path>\n";
    b += "  <Path Stroke=\"#FFFFFFFF\" StrokeThickness=\"12\" StrokeStartLineCap=\"Round\" "
         "StrokeEndLineCap=\"Round\" StrokeLineJoin=\"Round\" Data=\""
         "M 90,80 L 150,150 M 150,80 L 90,150 "
         "M 180,150 L 180,80 L 215,80 A 20,20 0 0 1 215,120 L 180,120 "
         "M 305,88 C 290,74 250,76 250,98 C 250,118 305,112 305,134 C 305,156 262,158 248,142\"/>\n";
    // Grey scale, black to white in eleven steps.
    for (int i = 0; i <= 10; ++i)
        b += "  <Path Fill=\"" + grey(255 - i * 255 / 10) + "\" Data=\"" + rect(60 + i * 61.25, 210, 61.25, 60) + "\"/>\n";
    b += "  <Path Stroke=\"#FF000000\" StrokeThickness=\"1\" Data=\"" + rect(60, 210, 673.75, 60) + "\"/>\n";
    // Overlapping translucent shapes: a square, a circle and a star.
    b += "  <Path Fill=\"#802060E0\" Data=\"" + rect(90, 330, 220, 220) + "\"/>\n";
    b += "  <Path Fill=\"#80E02020\" Data=\"" + circle(320, 470, 120) + "\"/>\n";
    b += "  <Path Fill=\"#FF208020\" Opacity=\"0.6\" Data=\"M 200,600 L 229,690 L 324,690 L 247,746 "
         "L 276,836 L 200,780 L 124,836 L 153,746 L 76,690 L 171,690 Z\"/>\n";
    // A ball: radial gradient with a highlight.
    b += "  <Path Data=\"" + circle(590, 470, 130) + "\">\n"
         "    <Path.Fill>\n"
         "      <RadialGradientBrush MappingMode=\"Absolute\" Center=\"590,470\" GradientOrigin=\"550,420\" "
         "RadiusX=\"130\" RadiusY=\"130\">\n"
         "        <RadialGradientBrush.GradientStops>\n"
         "          <GradientStop Color=\"#FFFFFFFF\" Offset=\"0\"/>\n"
         "          <GradientStop Color=\"#FF808080\" Offset=\"0.6\"/>\n"
         "          <GradientStop Color=\"#FF101010\" Offset=\"1\"/>\n"
         "        </RadialGradientBrush.GradientStops>\n"
         "      </RadialGradientBrush>\n"
         "    </Path.Fill>\n"
         "  </Path>\n";
    // A fan of lines, thin to thick.
    for (int i = 0; i < 12; ++i) {
        const double x = 420 + i * 27.0;
        b += "  <Path Stroke=\"#FF000000\" StrokeThickness=\"" + decimal(0.25 + i * 0.5) + "\" Data=\"M 580,1040 L " +
             decimal(x) + ",680\"/>\n";
    }
    // A dashed rounded box at the foot of the page.
    b += "  <Path Stroke=\"#FF404040\" StrokeThickness=\"3\" StrokeDashArray=\"4 2\" Data=\"M 80,900 "
         "L 330,900 A 20,20 0 0 1 350,920 L 350,1020 A 20,20 0 0 1 330,1040 L 80,1040 A 20,20 0 0 1 60,1020 "
         "L 60,920 A 20,20 0 0 1 80,900 Z\"/>\n";
    return {"793.76", "1122.56", b};
}

xps::Page second_page() {
    std::string b;
    b += "  <Path Stroke=\"#FF000000\" StrokeThickness=\"2\" Data=\"" + rect(40, 40, 1042.56, 713.76) + "\"/>\n";
    // Grid and axes of a chart.
    for (int i = 0; i <= 5; ++i)
        b += "  <Path Stroke=\"#FFA0A0A0\" StrokeThickness=\"1\" StrokeDashArray=\"3 3\" Data=\"M 120," +
             decimal(660 - i * 100.0) + " L 1040," + decimal(660 - i * 100.0) + "\"/>\n";
    b += "  <Path Stroke=\"#FF000000\" StrokeThickness=\"3\" Data=\"M 120,120 L 120,660 L 1040,660\"/>\n";
    // Bars, each filled with a vertical gradient.
    const int heights[] = {320, 450, 210, 500, 380, 270, 430};
    for (int i = 0; i < 7; ++i) {
        const double x = 150 + i * 125.0;
        const double top = 660 - heights[i];
        b += "  <Path Stroke=\"#FF000000\" StrokeThickness=\"1\" Data=\"" + rect(x, top, 80, heights[i]) + "\">\n"
             "    <Path.Fill>\n"
             "      <LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0," + decimal(top) +
             "\" EndPoint=\"0,660\">\n"
             "        <LinearGradientBrush.GradientStops>\n"
             "          <GradientStop Color=\"#FF4070D0\" Offset=\"0\"/>\n"
             "          <GradientStop Color=\"#FF102040\" Offset=\"1\"/>\n"
             "        </LinearGradientBrush.GradientStops>\n"
             "      </LinearGradientBrush>\n"
             "    </Path.Fill>\n"
             "  </Path>\n";
    }
    // A trend line through the bar tops, with round markers.
    std::string line;
    for (int i = 0; i < 7; ++i)
        line += (i == 0 ? "M " : " L ") + decimal(190 + i * 125.0) + "," + decimal(660 - heights[i] - 30.0);
    b += "  <Path Stroke=\"#FFE03020\" StrokeThickness=\"5\" StrokeLineJoin=\"Round\" Data=\"" + line + "\"/>\n";
    for (int i = 0; i < 7; ++i)
        b += "  <Path Fill=\"#FFFFFFFF\" Stroke=\"#FFE03020\" StrokeThickness=\"3\" Data=\"" +
             circle(190 + i * 125.0, 660 - heights[i] - 30.0, 9) + "\"/>\n";
    return {"1122.56", "793.76", b};
}

}  // namespace
}  // namespace dravlin

int main(int argc, char** argv) {
    using namespace dravlin;
    const bool no_pages = argc == 3 && std::string(argv[1]) == "--no-pages";
    if (argc != 2 && !no_pages) {
        std::fprintf(stderr, "usage: make_sample [--no-pages] OUTPUT.xps\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::vector<xps::Page> pages;
    if (!no_pages) pages = {first_page(), second_page()};
    const std::string archive = xps::package(pages);
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    const bool written = std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(path);
        return 1;
    }
    return 0;
}
