// Writes the fully populated example reports of the report tests as HTML pages, for looking at
// the layout in a browser (scripts/render-report.sh --example renders them).
//
//   orvanta_report_examples OUTDIR    writes OUTDIR/example-single.html and OUTDIR/example-multi.html

#include <exception>
#include <filesystem>
#include <iostream>

#include "app/reports/html_report.hpp"
#include "report_fixtures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orvanta_report_examples OUTDIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    try {
        // The fixed clock keeps the pages the same from run to run.
        std::cout << orvanta::save_html_report(orvanta::test::full_result(), dir / "example-single.html",
                                               orvanta::test::fixed_clock())
                         .string()
                  << '\n';
        std::cout << orvanta::save_multi_html_report(orvanta::test::full_multi_result(), dir / "example-multi.html",
                                                     orvanta::test::fixed_clock())
                         .string()
                  << '\n';
    } catch (const std::exception& e) {
        std::cerr << "orvanta_report_examples: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
