#include "app/readers/word_reader.hpp"

namespace orvanta {

std::string read_docx(const std::filesystem::path& path) {
    throw WordReadError("docx の読み込みに失敗しました: not implemented: " + path.string());
}

}  // namespace orvanta
