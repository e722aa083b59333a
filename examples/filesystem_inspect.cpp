// Takes a path apart, then inspects a file it creates in a temporary folder:
// type, size, permissions and modification time, in both error styles.
#include <vantle/filesystem.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace fs = vantle::filesystem;

int main() {
    // The ".." and the double extension make the results differ: the stem is app.log, the
    // extension .gz, and the normal form /srv/logs/app.log.gz. These operations work on the text
    // alone, so the path need not exist.
    const fs::path p("/srv/data/../logs/app.log.gz");
    std::cout << "path        " << p << '\n'
              << "parent      " << p.parent_path() << '\n'
              << "filename    " << p.filename() << '\n'
              << "stem        " << p.stem() << '\n'
              << "extension   " << p.extension() << '\n'
              << "normal      " << p.lexically_normal() << '\n'
              << "relative    " << p.lexically_relative("/srv/data") << '\n'
              << "elements   ";
    for (const fs::path& e : p)
        std::cout << ' ' << e;
    std::cout << '\n';

    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so the name
    // must be in a writable string.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantle-example-XXXXXX";
    if (!::mkdtemp(&dir[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path file = fs::path(dir) / "notes.txt";
    // O_EXCL makes the call fail if the name already exists, and mode 0600 gives access to the
    // owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The write is attempted only after a successful open, and a short write counts as a failure.
    if (fd < 0 || ::write(fd, "hello\n", 6) != 6) {
        std::perror("write");
        return 1;
    }
    ::close(fd);

    int rc = 0;
    try {
        // perms_add keeps the bits already set, so 0600 becomes 0640.
        fs::permissions(file, fs::perms_add | fs::group_read);
        fs::last_write_time(file, 1700000000);
        // Read after the permission change so the printed mode includes it.
        const fs::file_status st = fs::status(file);
        // The mode is printed in octal, then std::dec is restored because the base setting sticks
        // to the stream. The folder is reported as not empty, since it holds notes.txt.
        std::cout << "regular     " << std::boolalpha << fs::is_regular_file(st) << '\n'
                  << "size        " << fs::file_size(file) << '\n'
                  << "perms       0" << std::oct << static_cast<unsigned>(st.permissions()) << std::dec << '\n'
                  << "written at  " << fs::last_write_time(file) << '\n'
                  << "dir empty   " << fs::is_empty(dir) << '\n';
    } catch (const fs::filesystem_error& e) {
        std::cerr << e.what() << '\n';
        // Recording the failure instead of returning lets the cleanup below still run.
        rc = 1;
    }

    // The error_code form reports instead of throwing.
    vantle::system::error_code ec;
    fs::file_size(fs::path(dir) / "missing", ec);
    std::cout << "missing     " << ec.message() << '\n';

    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
    return rc;
}
