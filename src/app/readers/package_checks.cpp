// The path checks of the Word, workbook and PDF readers. read_any runs them in the program before
// any reader starts, so they live here, apart from the readers and the libraries those need.

#include <filesystem>
#include <string>

#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"
#include "app/readers/excel_reader.hpp"
#include "app/readers/input_file.hpp"
#include "app/readers/pdf_reader.hpp"
#include "app/readers/reader_protocol.hpp"
#include "app/readers/word_reader.hpp"

namespace orvanta {

namespace fs = std::filesystem;

void check_docx_file(const fs::path& path) {
    const auto problem = input_file_problem(path);
    if (problem == InputFileProblem::missing) throw WordReadError("ファイルが見つかりません: " + path.string());
    std::string suffix = path.filename().extension().string();
    if (suffix == ".") suffix.clear();  // "name." has no suffix
    if (ascii_lower(suffix) != ".docx") throw WordReadError("対応していない拡張子です: " + suffix);
    if (problem) throw_reader_failure(ReaderKind::Word, std::string(describe(*problem)));
}

void check_excel_file(const fs::path& path) {
    const auto problem = input_file_problem(path);
    if (problem == InputFileProblem::missing) throw ExcelReadError("ファイルが見つかりません: " + path.string());
    const std::string ext = lower_extension(path);
    if (ext != ".xlsx" && ext != ".xlsm") {
        throw ExcelReadError("対応していない拡張子です: " + path.filename().extension().string());
    }
    // libzip would block on a FIFO and call a folder "Operation not supported".
    if (problem) throw_reader_failure(ReaderKind::Excel, std::string(describe(*problem)));
}

void check_pdf_file(const fs::path& path) {
    const auto problem = input_file_problem(path);
    if (problem == InputFileProblem::missing) throw PdfReadError("ファイルが見つかりません: " + path.string());
    if (lower_extension(path) != ".pdf") {
        throw PdfReadError("対応していない拡張子です: " + path.filename().extension().string());
    }
    // poppler would block on a FIFO and read a folder as a damaged PDF.
    if (problem) throw_reader_failure(ReaderKind::Pdf, std::string(describe(*problem)));
}

}  // namespace orvanta
