// The entry of orvanta-package-readers.so: the readers of Word, workbook and PDF files for a read in
// the program's own process. Everything else in the module stays hidden (see src/app/CMakeLists.txt).

#include "app/readers/package_module.hpp"
#include "app/readers/reader_child.hpp"

extern "C" __attribute__((visibility("default"))) const orvanta::PackageReaders* orvanta_package_readers() {
    static const orvanta::PackageReaders readers = [] {
        orvanta::PackageReaders r = orvanta::package_readers_of_this_build();
        r.read = [](orvanta::ReaderKind kind, const std::filesystem::path& path, orvanta::ReaderOutput& output,
                    std::string& error) noexcept {
            return orvanta::read_for_program(orvanta::read_with_readers, kind, path, output, error);
        };
        return r;
    }();
    return &readers;
}
