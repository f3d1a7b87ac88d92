// pdftopxl: the CUPS filter from application/vnd.cups-pdf, the PDF that
// cups-filters' pdftopdf makes of PDF, text, image and banner jobs, to
// PJL + PCL XL (filter_run.h).
#include "filter_run.h"

int main(int argc, char** argv) {
    return dravlin::cups::filter_main(argc, argv, "pdftopxl", dravlin::cups::FilterInput::LaidOut);
}
