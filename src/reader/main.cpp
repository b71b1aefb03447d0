// orvanta-reader: reads one Word, workbook or PDF file for orvanta-cli and the window, in a process
// of its own under memory and CPU limits, and writes the extract to standard output.

#include <iostream>

#include "app/readers/reader_child.hpp"

int main(int argc, char** argv) {
    const int status = orvanta::run_reader_child(argc, argv, orvanta::read_with_readers);
    if (status == orvanta::READER_EXIT_BAD_REQUEST) {
        std::cerr << "orvanta-reader: started by orvanta-cli and the window, not by hand (request of protocol version "
                  << orvanta::READER_PROTOCOL_VERSION << " expected)\n";
    }
    return status;
}
