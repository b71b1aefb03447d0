/*
 * Turns a reader's output, or the exception it threw, into one byte answer and back, and builds
 * and parses the reader's command-line request. An answer is MAGIC, a u32 protocol version and a
 * u64 body length, then a record tag and the record's fields. Encoder and Decoder both walk the
 * same `fields` overloads, so wire order is written once for both sides. encode_answer and
 * write_answer first run the body through CountingSink to learn its length for the header, then
 * encode it again for real. declared_answer_size needs only the header, so a caller can refuse an
 * oversized answer early; decode_answer then checks length, tag and trailing bytes before
 * returning or rethrowing.
 */
#include "app/readers/reader_protocol.hpp"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

#include "app/base/errors.hpp"
#include "app/base/file_util.hpp"

namespace orvanta {

namespace {

constexpr std::string_view MAGIC = "OZRA";

// Record tags: the three outputs, and an error.
enum class Record : std::uint8_t { Text = 1, Excel = 2, Pdf = 3, Error = 0x45 };

// The error types an answer can carry. A derived type comes before its base.
enum class ErrorType : std::uint8_t {
    // Values run from 1 up to Other without gaps; decode_answer accepts exactly the range
    // TextRead..Other, so a new type must go before Other.
    TextRead = 1,
    WordRead,
    PdfRead,
    ExcelRead,
    ReadCancelled,
    RuleLoad,
    ReportWrite,
    Base,
    InvalidArgument,
    Other,
};

// A pointer dynamic_cast yields null instead of throwing, so this is true for E and for every type
// derived from E.
template <typename E>
bool is(const std::exception& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}

// Tests run top down and the first match wins; an exception derived from none of the listed types,
// such as a plain std::runtime_error, maps to Other.
ErrorType error_type_of(const std::exception& e) {
    if (is<TextReadError>(e)) return ErrorType::TextRead;
    if (is<WordReadError>(e)) return ErrorType::WordRead;
    if (is<PdfReadError>(e)) return ErrorType::PdfRead;
    if (is<ExcelReadError>(e)) return ErrorType::ExcelRead;
    if (is<ReadCancelledError>(e)) return ErrorType::ReadCancelled;
    if (is<RuleLoadError>(e)) return ErrorType::RuleLoad;
    if (is<ReportWriteError>(e)) return ErrorType::ReportWrite;
    if (is<Error>(e)) return ErrorType::Base;
    if (is<std::invalid_argument>(e)) return ErrorType::InvalidArgument;
    return ErrorType::Other;
}

// Other names no type that can be rebuilt, so it falls through to throw_reader_failure, which
// throws the kind's own error with the kind's prefix on the message.
[[noreturn]] void throw_error(ErrorType type, const std::string& message, ReaderKind kind) {
    switch (type) {
        case ErrorType::TextRead:
            throw TextReadError(message);
        case ErrorType::WordRead:
            throw WordReadError(message);
        case ErrorType::PdfRead:
            throw PdfReadError(message);
        case ErrorType::ExcelRead:
            throw ExcelReadError(message);
        case ErrorType::ReadCancelled:
            throw ReadCancelledError(message);
        case ErrorType::RuleLoad:
            throw RuleLoadError(message);
        case ErrorType::ReportWrite:
            throw ReportWriteError(message);
        case ErrorType::Base:
            throw Error(message);
        case ErrorType::InvalidArgument:
            throw std::invalid_argument(message);
        case ErrorType::Other:
            break;
    }
    throw_reader_failure(kind, message);
}

// Where encoded bytes go: counted (for the header's length), kept, or written to a descriptor.
struct CountingSink {
    // Lets encode_body run once only to learn the body's length, without allocating the bytes.
    std::uint64_t size = 0;
    void put(std::string_view bytes) { size += bytes.size(); }
};

// Holds a reference, so the string must outlive the sink.
struct StringSink {
    std::string& out;
    void put(std::string_view bytes) { out.append(bytes); }
};

// Does not close the descriptor; copying is deleted because the buffer and the failure state
// belong to one stream.
class FdSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    FdSink(const FdSink&) = delete;
    FdSink& operator=(const FdSink&) = delete;
    ~FdSink() = default;

    // Small fields gather in the buffer; a long text goes out as it is.
    void put(std::string_view bytes) {
        // The buffer is flushed first so bytes keep their order, then a large text is written
        // directly instead of being copied into the buffer.
        if (bytes.size() >= BUFFER_SIZE) {
            flush();
            write_all(bytes);
            return;
        }
        // Keeps the buffer at most BUFFER_SIZE: with 65,530 bytes buffered, a 10-byte put makes
        // 65,540, over 65,536, so the buffer is flushed before appending.
        if (buffer_.size() + bytes.size() > BUFFER_SIZE) flush();
        buffer_.append(bytes);
    }
    // The destructor does not flush, so bytes not yet written are lost unless this is called;
    // false means some write failed.
    bool finish() {
        flush();
        return ok_;
    }

private:
    static constexpr std::size_t BUFFER_SIZE = std::size_t{64} * 1024;

    void flush() {
        write_all(buffer_);
        buffer_.clear();
    }
    // After the first failed write ok_ stays false and every later write is skipped, so no bytes
    // follow a gap in the stream.
    void write_all(std::string_view bytes) {
        if (ok_) ok_ = orvanta::write_all(fd_, bytes);
    }

    int fd_;
    std::string buffer_;
    bool ok_ = true;
};

// Matches X whether or not it is const, so one `fields` overload serves the encoder (const
// records) and the decoder (mutable ones).
template <typename X, typename T>
concept Is = std::same_as<std::remove_const_t<X>, T>;

// Each record's fields, in wire order, for the encoder and the decoder alike.
template <typename Io, Is<ExcelDateTime> X>
void fields(Io& io, X& d) {
    // Reordering or adding a field changes the wire format for both sides at once; the header's
    // protocol version is what tells mismatched builds apart.
    io(d.year), io(d.month), io(d.day), io(d.hour), io(d.minute), io(d.second), io(d.has_date), io(d.has_time);
}
template <typename Io, Is<CellRef> X>
void fields(Io& io, X& c) {
    io(c.sheet), io(c.address), io(c.value), io(c.label);
}
template <typename Io, Is<DetectedTable> X>
void fields(Io& io, X& t) {
    io(t.sheet), io(t.header_row), io(t.header_columns), io(t.data_rows);
}
template <typename Io, Is<ExcelExtract> X>
void fields(Io& io, X& e) {
    io(e.text), io(e.sheet_names), io(e.title_candidates), io(e.detected_tables), io(e.total_amount_cells);
    io(e.subtotal_cells), io(e.tax_amount_cells), io(e.unit_price_cells), io(e.quantity_cells);
    io(e.acceptance_cells), io(e.recommended_primary_label), io(e.recommended_primary_value);
    io(e.recommended_primary_source), io(e.recommended_primary_note), io(e.recommended_primary_status);
}
template <typename Io, Is<PdfPage> X>
void fields(Io& io, X& p) {
    io(p.page_no), io(p.text), io(p.lines), io(p.char_count);
}
template <typename Io, Is<PdfExtract> X>
void fields(Io& io, X& e) {
    io(e.text), io(e.full_text), io(e.search_text), io(e.pages), io(e.page_count), io(e.is_extractable);
    io(e.char_count), io(e.extraction_note), io(e.line_count), io(e.short_line_ratio), io(e.avg_chars_per_page);
    io(e.quality);
}

// Only types with a `fields` overload; the generic record overloads below are limited to these so
// they never catch strings, vectors or numbers.
template <typename T>
concept Fielded = requires(CountingSink& io, const T& t) {
    fields(io, t);
};

template <typename Sink>
class Encoder {
public:
    explicit Encoder(Sink& sink) : sink_(sink) {}

    void byte(std::uint8_t b) { sink_.put(std::string_view(reinterpret_cast<const char*>(&b), 1)); }
    void u32(std::uint32_t v) { fixed<4>(v); }
    void u64(std::uint64_t v) { fixed<8>(v); }

    void operator()(bool b) { byte(b ? 1 : 0); }
    // An int is sign-extended to 64 bits: -1 goes out as eight 0xFF bytes and the decoder reads it
    // back as -1, inside int's range.
    void operator()(int v) { u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    void operator()(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    // The raw bit pattern is sent, so NaN, infinities and the sign of zero come back exactly.
    void operator()(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void operator()(AmountStatus s) { byte(static_cast<std::uint8_t>(s)); }
    // A length prefix and the raw bytes, with no terminator, so the text may hold any byte, NUL
    // included.
    void operator()(const std::string& s) {
        u64(s.size());
        sink_.put(s);
    }
    // The variant's index byte, then the alternative; monostate writes nothing. The decoder's
    // cases 0 to 5 must follow the variant's alternative order.
    void operator()(const CellValue& v) {
        byte(static_cast<std::uint8_t>(v.index()));
        std::visit(
            [this](const auto& x) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) (*this)(x);
            },
            v);
    }
    template <typename T>
    void operator()(const std::vector<T>& items) {
        u64(items.size());
        for (const auto& item : items) (*this)(item);
    }
    template <typename T>
    void operator()(const std::optional<T>& v) {
        (*this)(v.has_value());
        if (v) (*this)(*v);
    }
    template <typename A, typename B>
    void operator()(const std::pair<A, B>& p) {
        (*this)(p.first);
        (*this)(p.second);
    }
    template <Fielded T>
    void operator()(const T& record) {
        fields(*this, record);
    }

private:
    template <int N, typename U>
    void fixed(U v) {
        std::array<char, N> bytes{};
        // Little-endian whatever the host: the u32 0x01020304 goes out as bytes 04 03 02 01.
        for (int i = 0; i < N; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        sink_.put(std::string_view(bytes.data(), bytes.size()));
    }

    Sink& sink_;
};

// The body: the record tag and the output's fields.
template <typename Sink>
void encode_body(Sink& sink, const ReaderOutput& output) {
    // Any output that is neither a string nor an ExcelExtract gets the Pdf tag.
    Encoder enc(sink);
    std::visit(
        [&enc](const auto& out) {
            using T = std::decay_t<decltype(out)>;
            if constexpr (std::is_same_v<T, std::string>) {
                enc.byte(static_cast<std::uint8_t>(Record::Text));
                enc(out);
            } else if constexpr (std::is_same_v<T, ExcelExtract>) {
                enc.byte(static_cast<std::uint8_t>(Record::Excel));
                enc(out);
            } else {
                enc.byte(static_cast<std::uint8_t>(Record::Pdf));
                enc(out);
            }
        },
        output);
}

// MAGIC, the u32 version and the u64 length together must come to ANSWER_HEADER_SIZE, since the
// decoder skips exactly that many bytes to reach the body.
template <typename Sink>
void encode_header(Sink& sink, std::uint64_t body_size) {
    sink.put(MAGIC);
    Encoder enc(sink);
    enc.u32(READER_PROTOCOL_VERSION);
    enc.u64(body_size);
}

// Reads a view it does not own, so the bytes must outlive it; every read checks what is left and
// throws MalformedAnswer instead of reading past the end.
class Decoder {
public:
    explicit Decoder(std::string_view bytes) : in_(bytes) {}

    bool at_end() const { return pos_ == in_.size(); }

    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
    std::uint64_t u64() { return fixed(8); }

    // Only 0 and 1 are booleans; any other byte means a corrupt answer.
    void operator()(bool& b) {
        const std::uint8_t v = byte();
        if (v > 1) fail("not a boolean");
        b = v == 1;
    }
    // A value that fits in 64 bits but not in int, such as 2^31, is refused rather than truncated.
    void operator()(int& v) {
        const auto wide = static_cast<std::int64_t>(u64());
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) fail("int out of range");
        v = static_cast<int>(wide);
    }
    void operator()(std::int64_t& v) { v = static_cast<std::int64_t>(u64()); }
    void operator()(double& v) { v = std::bit_cast<double>(u64()); }
    // Values above Unknown are refused, so Unknown must stay the largest enumerator.
    void operator()(AmountStatus& s) {
        const std::uint8_t v = byte();
        if (v > static_cast<std::uint8_t>(AmountStatus::Unknown)) fail("unknown amount status");
        s = static_cast<AmountStatus>(v);
    }
    // length() has already checked that n bytes remain, so substr never comes back short.
    void operator()(std::string& s) {
        const std::size_t n = length();
        s.assign(in_.substr(pos_, n));
        pos_ += n;
    }
    void operator()(CellValue& v) {
        switch (byte()) {
            case 0:
                v = std::monostate{};
                return;
            case 1:
                v = take<std::string>();
                return;
            case 2:
                v = take<std::int64_t>();
                return;
            case 3:
                v = take<double>();
                return;
            case 4:
                v = take<bool>();
                return;
            case 5:
                v = take<ExcelDateTime>();
                return;
            default:
                fail("unknown cell value type");
        }
    }
    // Every item takes at least one byte, so a count beyond the bytes left is malformed before
    // anything is allocated for it.
    template <typename T>
    void operator()(std::vector<T>& items) {
        const std::uint64_t n = u64();
        if (n > in_.size() - pos_) fail("count beyond the answer");
        // Decoding into a vector that already holds items replaces them rather than appending.
        items.clear();
        for (std::uint64_t i = 0; i < n; ++i) items.push_back(take<T>());
    }
    template <typename T>
    void operator()(std::optional<T>& v) {
        if (take<bool>()) {
            v = take<T>();
        } else {
            v.reset();
        }
    }
    template <typename A, typename B>
    void operator()(std::pair<A, B>& p) {
        (*this)(p.first);
        (*this)(p.second);
    }
    template <Fielded T>
    void operator()(T& record) {
        fields(*this, record);
    }

    // Builds a value-initialised T and fills it, so variant alternatives and vector items can be
    // decoded as expressions.
    template <typename T>
    T take() {
        T value{};
        (*this)(value);
        return value;
    }

    // Static so declared_answer_size can refuse a header without building a decoder.
    [[noreturn]] static void fail(const std::string& why) { throw MalformedAnswer("malformed reader answer: " + why); }

private:
    void need(std::uint64_t n) const {
        // Compares with the bytes left rather than adding n to pos_, so a length near 2^64 cannot
        // overflow past the check.
        if (n > in_.size() - pos_) fail("truncated");
    }
    std::size_t length() {
        const std::uint64_t n = u64();
        need(n);
        return static_cast<std::size_t>(n);
    }
    std::uint64_t fixed(int n) {
        need(static_cast<std::uint64_t>(n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(in_[pos_++])} << (8 * i);
        return v;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
};

// The Pdf case breaks to the return after the switch, so a value outside the enum also yields Pdf
// instead of falling off the end.
Record expected_record(ReaderKind kind) {
    switch (kind) {
        case ReaderKind::Word:
            return Record::Text;
        case ReaderKind::Excel:
            return Record::Excel;
        case ReaderKind::Pdf:
            break;
    }
    return Record::Pdf;
}

// One table for both request_arguments and parse_request, so the spelling of each kind stays the
// same on both sides.
constexpr std::array<std::pair<ReaderKind, std::string_view>, 3> KIND_ARGUMENTS{{
    {ReaderKind::Word, "docx"},
    {ReaderKind::Excel, "excel"},
    {ReaderKind::Pdf, "pdf"},
}};

// The whole string must be the number: "", "12a", " 12" and, for an unsigned type, "-1" all give
// nullopt.
template <typename U>
std::optional<U> parse_number(const std::string& text) {
    U value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

// Exactly five arguments in the order parse_request expects: version, kind, address-space bytes,
// CPU seconds, path. A kind missing from the table gives an empty argument, which the parser
// refuses.
std::vector<std::string> request_arguments(const ReaderRequest& request) {
    std::string kind;
    for (const auto& [k, arg] : KIND_ARGUMENTS) {
        if (k == request.kind) kind = arg;
    }
    return {std::to_string(READER_PROTOCOL_VERSION), kind, std::to_string(request.limits.address_space_bytes),
            std::to_string(request.limits.cpu_seconds), request.path.string()};
}

std::optional<ReaderRequest> parse_request(const std::vector<std::string>& arguments) {
    if (arguments.size() != 5) return std::nullopt;
    // A version that does not parse gives nullopt, which never equals the version, so it is
    // refused too.
    if (parse_number<std::uint32_t>(arguments[0]) != READER_PROTOCOL_VERSION) return std::nullopt;
    ReaderRequest request;
    bool known_kind = false;
    for (const auto& [k, arg] : KIND_ARGUMENTS) {
        if (arg == arguments[1]) {
            request.kind = k;
            known_kind = true;
        }
    }
    const auto address_space = parse_number<std::uint64_t>(arguments[2]);
    const auto cpu = parse_number<std::uint32_t>(arguments[3]);
    if (!known_kind || !address_space || !cpu || arguments[4].empty()) return std::nullopt;
    request.limits = {*address_space, *cpu};
    request.path = arguments[4];
    return request;
}

std::string_view reader_name(ReaderKind kind) {
    switch (kind) {
        case ReaderKind::Word:
            return "docx";
        case ReaderKind::Excel:
            return "Excel";
        case ReaderKind::Pdf:
            break;
    }
    return "PDF";
}

// Always throws; the message puts the kind's name before the detail, and the exception type is
// chosen by kind.
void throw_reader_failure(ReaderKind kind, const std::string& detail) {
    const std::string message = std::string(reader_name(kind)) + " の読み込みに失敗しました: " + detail;
    switch (kind) {
        case ReaderKind::Word:
            throw WordReadError(message);
        case ReaderKind::Excel:
            throw ExcelReadError(message);
        case ReaderKind::Pdf:
            break;
    }
    throw PdfReadError(message);
}

// Two passes, counting then writing, so the header carries the body's length and the string is
// reserved exactly once.
std::string encode_answer(const ReaderOutput& output) {
    CountingSink counter;
    encode_body(counter, output);
    std::string out;
    out.reserve(ANSWER_HEADER_SIZE + counter.size);
    StringSink sink{out};
    encode_header(sink, counter.size);
    encode_body(sink, output);
    return out;
}

// The body is only a tag, a type byte and a message, so it is built in a string and measured
// directly instead of counted first.
std::string encode_error_answer(const std::exception& error) {
    std::string body;
    StringSink body_sink{body};
    Encoder enc(body_sink);
    enc.byte(static_cast<std::uint8_t>(Record::Error));
    enc.byte(static_cast<std::uint8_t>(error_type_of(error)));
    enc(std::string(error.what()));
    std::string out;
    StringSink sink{out};
    encode_header(sink, body.size());
    out += body;
    return out;
}

// Encodes the body twice, once to count it and once to write it, so the header goes out first
// without holding the whole answer in memory.
bool write_answer(int fd, const ReaderOutput& output) {
    CountingSink counter;
    encode_body(counter, output);
    FdSink sink(fd);
    encode_header(sink, counter.size);
    encode_body(sink, output);
    return sink.finish();
}

std::uint64_t declared_answer_size(std::string_view header) {
    if (header.size() < ANSWER_HEADER_SIZE || header.substr(0, MAGIC.size()) != MAGIC) {
        Decoder::fail("no answer header");
    }
    Decoder dec(header.substr(MAGIC.size()));
    if (dec.u32() != READER_PROTOCOL_VERSION) Decoder::fail("another protocol version");
    const std::uint64_t body = dec.u64();
    // Refuses a body length so large that adding the header would wrap around 2^64.
    if (body > std::numeric_limits<std::uint64_t>::max() - ANSWER_HEADER_SIZE) Decoder::fail("impossible length");
    return ANSWER_HEADER_SIZE + body;
}

ReaderOutput decode_answer(std::string_view answer, ReaderKind kind) {
    // The whole answer must be exactly as long as the header says, neither truncated nor padded.
    if (declared_answer_size(answer) != answer.size()) Decoder::fail("length differs from the header");
    Decoder dec(answer.substr(ANSWER_HEADER_SIZE));
    const auto record = static_cast<Record>(dec.byte());
    if (record == Record::Error) {
        const std::uint8_t type = dec.byte();
        // A type byte outside the enum's range is refused before it is cast to ErrorType.
        if (type < static_cast<std::uint8_t>(ErrorType::TextRead) ||
            type > static_cast<std::uint8_t>(ErrorType::Other)) {
            Decoder::fail("unknown error type");
        }
        auto message = dec.take<std::string>();
        if (!dec.at_end()) Decoder::fail("bytes after the record");
        throw_error(static_cast<ErrorType>(type), message, kind);
    }
    // A well-formed answer of the wrong kind, such as a Pdf record for a Word request, is refused
    // instead of returned.
    if (record != expected_record(kind)) Decoder::fail("another record than the request's");
    ReaderOutput output;
    switch (record) {
        case Record::Excel:
            output = dec.take<ExcelExtract>();
            break;
        case Record::Pdf:
            output = dec.take<PdfExtract>();
            break;
        // Only a Text record reaches here, since any tag but the request's was refused above.
        default:
            output = dec.take<std::string>();
            break;
    }
    if (!dec.at_end()) Decoder::fail("bytes after the record");
    return output;
}

}  // namespace orvanta
