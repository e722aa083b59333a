// Everything a user of libvantle_filesystem needs: paths, file status and
// the file-system operations.
#ifndef VANTLE_FILESYSTEM_HPP
#define VANTLE_FILESYSTEM_HPP

#include <vantle/filesystem/codecvt_error_category.hpp>
#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/directory.hpp>
#include <vantle/filesystem/exception.hpp>
#include <vantle/filesystem/file_status.hpp>
#include <vantle/filesystem/modify.hpp>
#include <vantle/filesystem/operations.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/filesystem/portability.hpp>
#include <vantle/filesystem/resolution.hpp>

#endif
