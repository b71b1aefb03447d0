#include "app/readers/text_reader.hpp"

#include <fstream>
#include <sstream>

namespace orvanta {

std::string read_text(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw TextReadError("ファイルが見つかりません: " + path.string());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

}  // namespace orvanta
