// errc: the portable errno values of the generic category, with helpers that
// make codes and conditions from them.
#ifndef VANTLE_SYSTEM_ERRC_HPP
#define VANTLE_SYSTEM_ERRC_HPP

#include <vantle/system/error_category.hpp>
#include <vantle/system/error_condition.hpp>

#include <cerrno>

namespace vantle {
namespace system {

// Gives portable names to the platform's errno values and turns them into error conditions. Each
// enumerator takes its number from a <cerrno> macro, so the names are stable while the numbers can
// differ between platforms; compare by name and do not store the number as a portable value.
// make_error_condition carries the number over unchanged.
enum class errc : int {
    success = 0,
    address_family_not_supported = EAFNOSUPPORT,
    address_in_use = EADDRINUSE,
    address_not_available = EADDRNOTAVAIL,
    // EISCONN means the connection is already established; an attempt still under way is EALREADY,
    // named connection_already_in_progress below.
    already_connected = EISCONN,
    argument_list_too_long = E2BIG,
    // EDOM concerns the input of a function, whereas ERANGE, named result_out_of_range below,
    // concerns a result that cannot be represented.
    argument_out_of_domain = EDOM,
    bad_address = EFAULT,
    bad_file_descriptor = EBADF,
    bad_message = EBADMSG,
    broken_pipe = EPIPE,
    connection_aborted = ECONNABORTED,
    connection_already_in_progress = EALREADY,
    connection_refused = ECONNREFUSED,
    connection_reset = ECONNRESET,
    cross_device_link = EXDEV,
    destination_address_required = EDESTADDRREQ,
    device_or_resource_busy = EBUSY,
    directory_not_empty = ENOTEMPTY,
    executable_format_error = ENOEXEC,
    file_exists = EEXIST,
    file_too_large = EFBIG,
    filename_too_long = ENAMETOOLONG,
    function_not_supported = ENOSYS,
    host_unreachable = EHOSTUNREACH,
    identifier_removed = EIDRM,
    illegal_byte_sequence = EILSEQ,
    // ENOTTY is reported for any ioctl the descriptor does not support, not just for terminals.
    inappropriate_io_control_operation = ENOTTY,
    interrupted = EINTR,
    invalid_argument = EINVAL,
    invalid_seek = ESPIPE,
    io_error = EIO,
    is_a_directory = EISDIR,
    message_size = EMSGSIZE,
    network_down = ENETDOWN,
    network_reset = ENETRESET,
    network_unreachable = ENETUNREACH,
    no_buffer_space = ENOBUFS,
    no_child_process = ECHILD,
    no_link = ENOLINK,
    no_lock_available = ENOLCK,
    no_message_available = ENODATA,
    no_message = ENOMSG,
    no_protocol_option = ENOPROTOOPT,
    no_space_on_device = ENOSPC,
    no_stream_resources = ENOSR,
    no_such_device_or_address = ENXIO,
    no_such_device = ENODEV,
    no_such_file_or_directory = ENOENT,
    no_such_process = ESRCH,
    not_a_directory = ENOTDIR,
    not_a_socket = ENOTSOCK,
    not_a_stream = ENOSTR,
    not_connected = ENOTCONN,
    not_enough_memory = ENOMEM,
    not_supported = ENOTSUP,
    operation_canceled = ECANCELED,
    operation_in_progress = EINPROGRESS,
    operation_not_permitted = EPERM,
    // On Linux this has the same value as not_supported, so a switch naming both fails to compile
    // with a duplicate case.
    operation_not_supported = EOPNOTSUPP,
    // Equal to resource_unavailable_try_again on Linux, where EWOULDBLOCK and EAGAIN are one
    // number; the two cannot be told apart there.
    operation_would_block = EWOULDBLOCK,
    owner_dead = EOWNERDEAD,
    permission_denied = EACCES,
    protocol_error = EPROTO,
    protocol_not_supported = EPROTONOSUPPORT,
    read_only_file_system = EROFS,
    resource_deadlock_would_occur = EDEADLK,
    resource_unavailable_try_again = EAGAIN,
    result_out_of_range = ERANGE,
    state_not_recoverable = ENOTRECOVERABLE,
    stream_timeout = ETIME,
    text_file_busy = ETXTBSY,
    timed_out = ETIMEDOUT,
    // The system-wide limit on open files; the per-process limit is EMFILE, the next enumerator.
    too_many_files_open_in_system = ENFILE,
    too_many_files_open = EMFILE,
    too_many_links = EMLINK,
    too_many_symbolic_link_levels = ELOOP,
    value_too_large = EOVERFLOW,
    wrong_protocol_type = EPROTOTYPE,
};

// The condition carries a null category (the generic one) so comparing with
// errc needs no category object.
constexpr error_condition make_error_condition(errc e) noexcept {
    // A scoped enum does not convert to int by itself, hence the first cast. The second gives the
    // null a definite pointer type for choosing the constructor. For errc::invalid_argument the
    // result holds EINVAL and a null category.
    return error_condition(static_cast<int>(e), static_cast<const error_category*>(nullptr));
}

}  // namespace system
}  // namespace vantle

#endif
