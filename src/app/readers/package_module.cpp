#include "app/readers/package_module.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/base/file_util.hpp"
#include "app/config.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

bool matches_this_build(const PackageReaders& module) {
    const PackageReaders here = package_readers_of_this_build();
    return module.protocol_version == here.protocol_version && module.version != nullptr &&
           std::strcmp(module.version, here.version) == 0 && module.output_size == here.output_size &&
           module.excel_size == here.excel_size && module.pdf_size == here.pdf_size &&
           module.call_version == here.call_version && module.read != nullptr;
}

// The module's readers; the module stays loaded for the rest of the process. dlopen counts the
// loads of one file, so a second call costs a lookup, not a second load.
const PackageReaders& load(ReaderKind kind, const fs::path& module) {
    const auto where = "（" + module.string() + "）";
    std::error_code ec;
    if (!fs::exists(module, ec)) throw_reader_failure(kind, "読み込み用のモジュールが見つかりません" + where);
    // Only a regular file is opened (a FIFO would block dlopen), and always by a path with a
    // folder in it, so that dlopen never searches the library path. RTLD_NOW: a symbol the module
    // cannot resolve fails here, with a message, not in the middle of a read.
    const fs::path file = fs::absolute(module, ec);
    void* handle = !ec && fs::is_regular_file(file, ec) ? ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (handle == nullptr) throw_reader_failure(kind, "読み込み用のモジュールを読み込めません" + where);
    const PackageReaders* readers = nullptr;
    if (void* symbol = ::dlsym(handle, PACKAGE_MODULE_ENTRY); symbol != nullptr) {
        PackageReadersEntry entry = nullptr;
        std::memcpy(&entry, &symbol, sizeof entry);  // dlsym's object pointer as the function it is
        readers = entry();
    }
    if (readers == nullptr || !matches_this_build(*readers)) {
        ::dlclose(handle);
        throw_reader_failure(kind, "読み込み用のモジュールの版が合いません" + where);
    }
    return *readers;
}

}  // namespace

PackageReaders package_readers_of_this_build() {
    PackageReaders r;
    r.protocol_version = READER_PROTOCOL_VERSION;
    r.version = config::APP_VERSION.data();  // a literal, so terminated
    r.output_size = sizeof(ReaderOutput);
    r.excel_size = sizeof(ExcelExtract);
    r.pdf_size = sizeof(PdfExtract);
    r.call_version = PACKAGE_READ_CALL_VERSION;
    return r;
}

PackageReadStatus read_for_program(ReaderOutput (*reader)(ReaderKind, const fs::path&), ReaderKind kind,
                                   const fs::path& path, ReaderOutput& output, std::string& error) noexcept {
    try {
        output = reader(kind, path);
        return PackageReadStatus::Read;
    } catch (const std::bad_alloc&) {
        return PackageReadStatus::OutOfMemory;
    } catch (const std::exception& e) {
        try {
            error = encode_error_answer(e);
        } catch (const std::bad_alloc&) {
            return PackageReadStatus::OutOfMemory;
        }
    } catch (...) {
        try {
            error = encode_error_answer(std::runtime_error("不明な例外が発生しました"));
        } catch (const std::bad_alloc&) {
            return PackageReadStatus::OutOfMemory;
        }
    }
    return PackageReadStatus::Failed;
}

fs::path default_package_module_path() {
    return companion_path(PACKAGE_MODULE_PATH_VARIABLE, PACKAGE_MODULE_FILE);
}

ReaderOutput read_with_package_module(ReaderKind kind, const fs::path& path, const fs::path& module_path) {
    const fs::path module = module_path.empty() ? default_package_module_path() : module_path;
    ReaderOutput output;
    std::string error;
    switch (load(kind, module).read(kind, path, output, error)) {
        case PackageReadStatus::Read:
            return output;
        case PackageReadStatus::OutOfMemory:
            throw std::bad_alloc();
        case PackageReadStatus::Failed:
            break;
    }
    // Thrown here, under the program's runtime, as the reader raised it.
    return decode_answer(error, kind);
}

}  // namespace orvanta
