#pragma once

// Private to the workbook reader: the package of a .xlsx or .xlsm file. Opens the zip (through
// zip_archive), follows the relationships to workbook.xml, reads the sheet list, the date
// system, the shared strings and which cell formats are dates, and turns a sheet's XML into a
// grid of cell values. Every failure is an ExcelReadError (excel_detail::fail).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/readers/excel_grid.hpp"
#include "app/readers/reader_limits.hpp"
#include "app/readers/zip_archive.hpp"

namespace orvanta::excel_detail {

// What workbook.xml and the parts it refers to say about the whole workbook.
struct Workbook {
    struct Sheet {
        std::string name;
        std::string part;  // empty: no grid (chart sheet, dialog sheet, macro sheet)
    };
    std::vector<Sheet> sheets;  // workbook order
    bool date1904 = false;
    std::vector<std::string> shared_strings;
    std::vector<bool> date_styles;  // by cell format index
};

class ExcelPackage {
public:
    // Opens the zip and reads the workbook part, its relationships, the shared strings and the
    // styles. Sheets are read only when asked for.
    explicit ExcelPackage(const std::filesystem::path& path);

    const std::vector<Workbook::Sheet>& sheets() const { return workbook_.sheets; }

    // The non-blank cells of a sheet; an empty grid for a sheet without one. Each cell's text
    // (and the tab or line feed after it) is counted against `budget` as it is read.
    Grid read_grid(const Workbook::Sheet& sheet, TextBudget& budget) const;

private:
    std::unique_ptr<ZipArchive> zip_;
    Workbook workbook_;
};

}  // namespace orvanta::excel_detail
