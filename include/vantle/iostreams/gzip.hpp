// gzip (RFC 1952): the error and its codes, the byte-at-a-time member header
// and footer parsers, and the gzip_compressor / gzip_decompressor filters.
#ifndef VANTLE_IOSTREAMS_GZIP_HPP
#define VANTLE_IOSTREAMS_GZIP_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/zlib.hpp>

#include <vantle/exception/wrapexcept.hpp>

#include <cstdint>
#include <ios>
#include <memory>
#include <new>
#include <string>

namespace vantle {
namespace iostreams {

namespace gzip {

// Error codes carried by gzip_error.
constexpr int zlib_error = 1;          // zlib failed; gzip_error::zlib_error_code() says how
constexpr int bad_crc = 2;             // the footer's CRC-32 differs from the data's
constexpr int bad_length = 3;          // the footer's size differs from the data's
constexpr int wrong_magic = 4;         // not a gzip member
constexpr int bad_header = 5;          // the input ended inside a member header (or held none)
constexpr int unsupported_method = 6;  // a method other than deflate
constexpr int bad_footer = 7;          // the input ended inside the compressed data or footer

// Header flag bits.
namespace flags {
constexpr int text = 0x01;
constexpr int header_crc = 0x02;
constexpr int extra = 0x04;
constexpr int name = 0x08;
// The bits combine: a header with both a name and a comment carries 0x08 | 0x10 = 0x18.
constexpr int comment = 0x10;
}  // namespace flags

// Operating-system byte values.
constexpr int os_fat = 0;
constexpr int os_unix = 3;
constexpr int os_unknown = 255;

}  // namespace gzip

class VANTLE_IOSTREAMS_DECL gzip_error : public detail::failure {
public:
    explicit gzip_error(int error);
    // A zlib failure met while filtering gzip data.
    explicit gzip_error(const zlib_error& e);
    int error() const noexcept { return error_; }
    int zlib_error_code() const noexcept { return zlib_error_code_; }

private:
    int error_;
    int zlib_error_code_;
};

namespace detail {

// Parses a member header one byte at a time; a failing byte leaves the
// parser as it was.
class VANTLE_IOSTREAMS_DECL gzip_header {
public:
    gzip_header() { reset(); }
    // Taking one byte per call lets a header be split over any number of input buffers. The caller
    // must stop once done() is true, since the next byte already belongs to the deflate data.
    void process(unsigned char c);
    bool done() const noexcept { return state_ == s_done; }
    void reset();

    const std::string& file_name() const noexcept { return file_name_; }
    const std::string& comment() const noexcept { return comment_; }
    bool text() const noexcept { return (flags_ & gzip::flags::text) != 0; }
    int os() const noexcept { return os_; }
    std::uint32_t mtime() const noexcept { return mtime_; }
    int flags() const noexcept { return flags_; }

private:
    // The states follow the order of the fields in the format. Those from s_xlen to s_hcrc stand
    // for optional fields, which a member holds only if the matching flag bit is set.
    enum state_type {
        s_id1 = 1,
        s_id2 = 2,
        s_cm = 3,
        s_flg = 4,
        s_mtime = 5,
        s_xfl = 6,
        s_os = 7,
        s_xlen = 8,
        s_extra = 9,
        s_name = 10,
        s_comment = 11,
        s_hcrc = 12,
        s_done = 13
    };
    std::string file_name_;
    std::string comment_;
    int os_;
    std::uint32_t mtime_;
    int flags_;
    int state_;
    int offset_;
    int xlen_;
};

// Collects a member footer: CRC-32 and uncompressed size, little-endian.
class VANTLE_IOSTREAMS_DECL gzip_footer {
public:
    gzip_footer() { reset(); }
    void process(unsigned char c);
    bool done() const noexcept { return state_ == s_done; }
    void reset();

    std::uint32_t crc() const noexcept { return crc_; }
    std::uint32_t uncompressed_size() const noexcept { return isize_; }

private:
    enum state_type { s_crc = 1, s_isize = 2, s_done = 3 };

    std::uint32_t crc_;
    std::uint32_t isize_;
    int state_;
    int offset_;
};

}  // namespace detail

// The level converts implicitly, so a plain int can be passed where gzip_params is wanted. An
// empty name or comment leaves that field out of the header, and 0 is the format's value for no
// time stamp.
struct gzip_params : zlib_params {
    gzip_params(int level_ = zlib::default_compression, const std::string& file_name_ = std::string(),
                const std::string& comment_ = std::string(), std::uint32_t mtime_ = 0)
        : zlib_params(level_), file_name(file_name_), comment(comment_), mtime(mtime_) {}

    std::string file_name;
    std::string comment;
    std::uint32_t mtime;
};

// Writes one gzip member: header (name, comment and time when given), raw
// deflate data, CRC-32 and size footer.
class gzip_compressor {
public:
    using char_type = char;

    gzip_compressor(const gzip_params& p = gzip_params()) : params_(p) { make_header(); }
    // Takes the settings and the header bytes only. Positions and zlib state keep their initial
    // values, so a copy made in mid-stream starts a new member from its first byte.
    gzip_compressor(const gzip_compressor& other) : params_(other.params_), header_(other.header_) {}
    gzip_compressor& operator=(const gzip_compressor& other) {
        if (this != &other) {
            params_ = other.params_;
            header_ = other.header_;
            // Drops the old zlib state, so that base() sets up a new one with the new parameters.
            // This comes before close(), which then finds nothing to reset.
            base_.reset();
            close();
        }
        return *this;
    }
    gzip_compressor(gzip_compressor&&) = default;
    gzip_compressor& operator=(gzip_compressor&&) = default;

    // Runs three stages in order: header, deflate body, footer. Each stage keeps its progress in a
    // field, so when dest fills up the call returns true and the next one resumes there. The
    // result is false only when the last footer byte is out, which takes flush; once flush has
    // been passed, keep passing it until then, as zlib requires after a finish.
    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        while (header_pos_ < header_.size() && dest != dest_end)
            *dest++ = header_[header_pos_++];
        if (header_pos_ < header_.size())
            return true;
        if (!body_done_) {
            detail::zlib_base& b = base();
            b.before(src, src_end, dest, dest_end);
            int r = b.xdeflate(flush ? zlib::finish : zlib::no_flush);
            b.after(src, dest, true);
            // buf_error only says that zlib could not move on, for example because the header has
            // just filled dest. It is kept from check(), and the caller comes back with more input
            // or room.
            if (r != zlib::buf_error)
                zlib_error::check(r);
            if (r != zlib::stream_end)
                return true;
            // Later calls now go straight to the footer and leave the finished zlib stream alone.
            body_done_ = true;
            // The CRC and the count are final only at stream_end, so the footer cannot be built
            // earlier. An input of 5 GiB (5368709120 bytes) is stored as 1073741824.
            put32(footer_, b.crc());
            put32(footer_ + 4, static_cast<std::uint32_t>(b.total_in()));  // the size modulo 2^32
        }
        while (footer_pos_ < sizeof footer_ && dest != dest_end)
            *dest++ = static_cast<char>(footer_[footer_pos_++]);
        return footer_pos_ < sizeof footer_;
    }
    // Ready to write the next member.
    void close() {
        // base_ is null until a body has been started. Both the zlib state and header_ are kept,
        // so the next member begins with the same header bytes.
        if (base_ && base_->initialized())
            base_->reset(true, true);
        header_pos_ = 0;
        footer_pos_ = 0;
        body_done_ = false;
    }

private:
    // Stores the lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02
    // 01.
    static void put32(unsigned char* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    void make_header() {
        int flg = 0;
        if (!params_.file_name.empty())
            flg |= gzip::flags::name;
        if (!params_.comment.empty())
            flg |= gzip::flags::comment;
        // Two magic bytes, method 8 (deflate), the flags, four bytes of time, the extra flags and
        // the system. Time and extra flags are filled in below; the system is os_unix on every
        // host.
        unsigned char fixed[10] = {0x1f, 0x8b, 8, static_cast<unsigned char>(flg), 0, 0, 0, 0, 0, gzip::os_unix};
        put32(fixed + 4, params_.mtime);
        // The format's hint about the effort spent: 2 for the strongest level, 4 for the fastest,
        // 0 for the rest.
        fixed[8] = params_.level == zlib::best_compression ? 2 : params_.level == zlib::best_speed ? 4 : 0;
        header_.assign(reinterpret_cast<const char*>(fixed), sizeof fixed);
        // Names and comments end at their first zero byte in the format.
        if (flg & gzip::flags::name)
            header_.append(params_.file_name.c_str()).push_back('\0');
        // The format fixes this order: the comment follows the name, and a reader relies on the
        // flag bits to know which of them to expect.
        if (flg & gzip::flags::comment)
            header_.append(params_.comment.c_str()).push_back('\0');
    }
    detail::zlib_base& base() {
        if (!base_)
            base_.reset(new detail::zlib_base);
        if (!base_->initialized()) {
            // Copies just the zlib part of params_. The deflate data must be raw because this
            // class writes the wrapper itself, and the CRC is tracked for the footer.
            zlib_params z = params_;
            z.raw_deflate = true;
            z.track_crc = true;
            base_->do_init(z, true);
        }
        return *base_;
    }

    gzip_params params_;
    std::string header_;
    std::size_t header_pos_ = 0;
    unsigned char footer_[8] = {};
    std::size_t footer_pos_ = 0;
    bool body_done_ = false;
    std::unique_ptr<detail::zlib_base> base_;
};

// Reads one or more concatenated gzip members and checks each footer.
class gzip_decompressor {
public:
    using char_type = char;

    explicit gzip_decompressor(int window_bits = zlib::default_window_bits) : window_bits_(window_bits) {}
    // Only the window size is taken over; the copy expects the first header of a new stream.
    gzip_decompressor(const gzip_decompressor& other) : window_bits_(other.window_bits_) {}
    gzip_decompressor& operator=(const gzip_decompressor& other) {
        if (this != &other) {
            window_bits_ = other.window_bits_;
            // If the old zlib state stayed, start_body() would merely reset it and never apply the
            // new window size.
            base_.reset();
            close();
        }
        return *this;
    }
    gzip_decompressor(gzip_decompressor&&) = default;
    gzip_decompressor& operator=(gzip_decompressor&&) = default;

    // A state machine in a loop: break leaves only the switch, and the loop goes on with the state
    // just set, so one call can cross several members. True asks for more input or output room,
    // false means the stream has ended, and failures are thrown.
    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        for (;;) {
            switch (state_) {
                case s_header:
                    while (src != src_end && !header_.done()) {
                        header_.process(static_cast<unsigned char>(*src));
                        // Moves on only after process() returns, so a byte that makes it throw is
                        // not consumed.
                        ++src;
                        ++header_bytes_;
                    }
                    if (!header_.done()) {
                        if (!flush)
                            return true;
                        // The input may end only between members. One whole member and then
                        // nothing gives members_ 1 and header_bytes_ 0, which ends the stream.
                        // Empty input (members_ 0) or three bytes of a second header
                        // (header_bytes_ 3) is an error.
                        if (members_ > 0 && header_bytes_ == 0) {
                            state_ = s_done;
                            return false;
                        }
                        throw_error(gzip::bad_header);
                    }
                    // Copied because header_ is reset after the footer, while the accessors must
                    // still answer for this member.
                    file_name_ = header_.file_name();
                    comment_ = header_.comment();
                    mtime_ = header_.mtime();
                    os_ = header_.os();
                    start_body();
                    state_ = s_body;
                    break;
                case s_body: {
                    detail::zlib_base& b = *base_;
                    b.before(src, src_end, dest, dest_end);
                    int r = b.xinflate(zlib::no_flush);
                    b.after(src, dest, false);
                    if (r == zlib::stream_end) {
                        state_ = s_footer;
                        break;
                    }
                    if (r == zlib::buf_error) {
                        // No input left, yet room in dest: the compressed data was cut short. If
                        // dest is full, zlib may just need room, so the call returns true instead.
                        if (flush && src == src_end && dest != dest_end)
                            throw_error(gzip::bad_footer);
                        return true;
                    }
                    if (r != zlib::okay)
                        throw_zlib(r);
                    // Otherwise zlib runs again. With flush set, a truncated stream may use up its
                    // input with okay in one round and get buf_error in the next, which raises
                    // bad_footer above.
                    if (dest == dest_end || (src == src_end && !flush))
                        return true;
                    break;
                }
                case s_footer:
                    while (src != src_end && !footer_.done()) {
                        footer_.process(static_cast<unsigned char>(*src));
                        ++src;
                    }
                    if (!footer_.done()) {
                        if (flush)
                            throw_error(gzip::bad_footer);
                        return true;
                    }
                    // Compared before the size, so a member wrong in both reports bad_crc. Its
                    // data has already gone to dest by now; a member counts as verified only once
                    // members_ includes it.
                    if (footer_.crc() != base_->crc())
                        throw_error(gzip::bad_crc);
                    if (footer_.uncompressed_size() != static_cast<std::uint32_t>(base_->total_out()))
                        throw_error(gzip::bad_length);
                    ++members_;
                    header_.reset();
                    footer_.reset();
                    header_bytes_ = 0;
                    state_ = s_header;
                    break;
                default:
                    return false;
            }
        }
    }
    // Ready for the next stream.
    void close() {
        // base_ and the last member's name, comment, time and system stay as they are;
        // start_body() resets the zlib state when the next header is complete.
        header_.reset();
        footer_.reset();
        header_bytes_ = 0;
        members_ = 0;
        state_ = s_header;
    }

    // Of the member read last (or being read).
    const std::string& file_name() const noexcept { return file_name_; }
    const std::string& comment() const noexcept { return comment_; }
    std::uint32_t mtime() const noexcept { return mtime_; }
    int os() const noexcept { return os_; }
    // Members read to their end so far.
    std::size_t members() const noexcept { return members_; }

private:
    enum state_type { s_header, s_body, s_footer, s_done };

    [[noreturn]] static void throw_error(int code) { VANTLE_THROW_EXCEPTION(gzip_error(code)); }
    [[noreturn]] static void throw_zlib(int code) {
        // Running out of memory surfaces as std::bad_alloc, not as a gzip_error. In the other case
        // zlib_error is the exception class, not the constant gzip::zlib_error.
        if (code == zlib::mem_error)
            VANTLE_THROW_EXCEPTION(std::bad_alloc());
        VANTLE_THROW_EXCEPTION(gzip_error(zlib_error(code)));
    }

    // Runs once per member, after its header. Each footer covers one member alone, so the CRC and
    // the byte count have to start afresh here.
    void start_body() {
        if (!base_)
            base_.reset(new detail::zlib_base);
        if (base_->initialized()) {
            base_->reset(false, true);
        } else {
            zlib_params z(zlib::default_compression, zlib::deflated, window_bits_);
            z.raw_deflate = true;
            z.track_crc = true;
            base_->do_init(z, false);
        }
    }

    int window_bits_;
    detail::gzip_header header_;
    detail::gzip_footer footer_;
    // Tells a header not yet begun from one cut short; done() is false for both.
    std::size_t header_bytes_ = 0;
    std::size_t members_ = 0;
    int state_ = s_header;
    std::string file_name_;
    std::string comment_;
    std::uint32_t mtime_ = 0;
    int os_ = 0;
    std::unique_ptr<detail::zlib_base> base_;
};

}  // namespace iostreams
}  // namespace vantle

#endif
