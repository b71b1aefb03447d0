// A package module of another build: the entry is there, the version is not the program's. The
// program must refuse it without calling its reader.

#include <cstdlib>

#include "app/readers/package_module.hpp"

extern "C" __attribute__((visibility("default"))) const orvanta::PackageReaders* orvanta_package_readers() {
    static const orvanta::PackageReaders readers = [] {
        orvanta::PackageReaders r = orvanta::package_readers_of_this_build();
        r.version = "0.0.0-other";
        r.read = [](orvanta::ReaderKind, const std::filesystem::path&, orvanta::ReaderOutput&,
                    std::string&) noexcept -> orvanta::PackageReadStatus { std::abort(); };
        return r;
    }();
    return &readers;
}
