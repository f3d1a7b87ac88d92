// xpstopxl: the CUPS filter from XPS documents to PJL + PCL XL
// (filter_run.h).
#include "filter_run.h"

int main(int argc, char** argv) {
    return dravlin::cups::filter_main(argc, argv, "xpstopxl", dravlin::cups::FilterInput::Xps);
}
