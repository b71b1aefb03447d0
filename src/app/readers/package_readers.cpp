// The readers that need libzip, pugixml or poppler, dispatched by kind: what orvanta-reader and the
// package module run. Kept out of reader_child so that the programs' own library links none of them.

#include "app/readers/excel_reader.hpp"
#include "app/readers/pdf_reader.hpp"
#include "app/readers/reader_child.hpp"
#include "app/readers/word_reader.hpp"

namespace orvanta {

ReaderOutput read_with_readers(ReaderKind kind, const std::filesystem::path& path) {
    switch (kind) {
        case ReaderKind::Word:
            return read_docx(path);
        case ReaderKind::Excel:
            return read_excel(path);
        case ReaderKind::Pdf:
            break;
    }
    return read_pdf(path);
}

}  // namespace orvanta
