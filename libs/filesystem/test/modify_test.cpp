// Copying, creation and removal in temporary trees: the copy_file matrix,
// self-copies through every alias, special files, recursive copies compared
// with cp -r, directory creation and the race-safe remove_all.
#include "temp_tree.hpp"

#include <vantle/filesystem.hpp>
#include <vantle/filesystem/modify.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

namespace fs = vantle::filesystem;
namespace vs = vantle::system;
using fs::copy_options;
using temp_tree::TempTree;

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, just as an
// empty file does, so callers that must tell the two apart need a further check.
std::string content(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the access time to the same value, because utimensat takes the two as a pair. A failed
// assertion here ends this helper but not the test that called it.
void set_mtime(const std::string& p, long sec, long nsec) {
    struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

class Modify : public TempTree {};

TEST_F(Modify, CopyFileMatrix) {
    struct row {
        const char* name;
        bool dest_exists;
        copy_options options;
        // Zero in src_sec leaves both files with the times they got when written.
        long src_sec, dst_sec;  // modification times when both exist
        bool result;
        int error;               // 0: none
        const char* dest_after;  // expected destination content
    };
    const row rows[] = {
        {"missing destination", false, copy_options::none, 0, 0, true, 0, "source"},
        {"existing, no option", true, copy_options::none, 0, 0, false, EEXIST, "old"},
        {"existing, skip", true, copy_options::skip_existing, 0, 0, false, 0, "old"},
        {"existing, overwrite", true, copy_options::overwrite_existing, 0, 0, true, 0, "source"},
        {"update, source newer", true, copy_options::update_existing, 2000, 1000, true, 0, "source"},
        {"update, source older", true, copy_options::update_existing, 1000, 2000, false, 0, "old"},
        {"update, same time", true, copy_options::update_existing, 1000, 1000, false, 0, "old"},
        {"update, missing destination", false, copy_options::update_existing, 0, 0, true, 0, "source"},
    };
    int i = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string from = file("from" + std::to_string(i), "source");
        // The counter moves on here, after both names are built: row 0 uses from0 and to0, row 1
        // uses from1 and to1, so no row finds files left by another.
        const std::string to = at("to" + std::to_string(i++));
        // The helper takes a path relative to the root, while at() gave a full one. With a root of
        // /tmp/x, six characters long, substr(7) turns /tmp/x/to1 into to1.
        if (r.dest_exists)
            file(to.substr(root_.size() + 1), "old");
        // Set after both files are written, since writing would renew the times.
        if (r.src_sec) {
            set_mtime(from, r.src_sec, 0);
            set_mtime(to, r.dst_sec, 0);
        }
        vs::error_code ec;
        EXPECT_EQ(fs::copy_file(from, to, r.options, ec), r.result);
        // The error tells two kinds of false apart: with 0 the copy was skipped because the
        // options asked for it, with EEXIST it was refused.
        EXPECT_EQ(ec.value(), r.error) << ec.message();
        EXPECT_EQ(content(to), r.dest_after);
    }
}

// The seconds are equal and just the nanoseconds differ, 600 against 500. A comparison of whole
// seconds would take the files for equally old and skip the copy.
TEST_F(Modify, UpdateComparesNanoseconds) {
    const std::string from = file("a", "new"), to = file("b", "old");
    set_mtime(from, 1000, 600);
    set_mtime(to, 1000, 500);
    EXPECT_TRUE(fs::copy_file(from, to, copy_options::update_existing));
    EXPECT_EQ(content(to), "new");
}

// Every way of naming the source as its own destination keeps its data.
TEST_F(Modify, CopyFileOntoItselfKeepsTheData) {
    const std::string src = file("data", "precious");
    ASSERT_EQ(::link(src.c_str(), at("hard").c_str()), 0);
    link(src, "soft");
    // The alias "./data" is relative, so it names the source only from inside the root.
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    const std::string aliases[] = {src, at("hard"), at("soft"), "./data", root_ + "/./data"};
    for (const std::string& alias : aliases) {
        // With overwriting allowed, a copy that truncated its destination first would empty the
        // source before reading it. Comparing names cannot prevent that, as the hard link has a
        // different path to the same file, so EEXIST is expected whatever the options.
        for (copy_options o : {copy_options::none, copy_options::overwrite_existing,
                               copy_options::overwrite_existing | copy_options::update_existing}) {
            SCOPED_TRACE(alias + " options " + std::to_string(static_cast<unsigned>(o)));
            vs::error_code ec;
            EXPECT_FALSE(fs::copy_file(src, alias, o, ec));
            EXPECT_EQ(ec.value(), EEXIST);
            EXPECT_EQ(content(src), "precious");
        }
    }
}

TEST_F(Modify, SpecialFilesAreRefusedWithoutBlocking) {
    const std::string fifo_path = fifo("pipe");
    const std::string plain = file("plain", "x");
    struct row {
        const char* name;
        std::string from, to;
        int error;
    };
    const row rows[] = {
        {"directory source", dir("d"), at("out1"), ENOSYS},
        {"fifo source", fifo_path, at("out2"), ENOSYS},
        // No reader: the non-blocking open fails at once instead of waiting.
        {"fifo destination", plain, fifo_path, ENXIO},
        {"terminal destination", plain, "/dev/null", ENOSYS},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Runs in a child process, because opening a fifo in blocking mode waits for the other end
        // and would hold up the whole test program. The child hands its error value back as text.
        const std::string verdict = temp_tree::in_child(
            [&] {
                vs::error_code ec;
                // Overwriting is allowed so that the existing fifo and device are judged by their
                // kind; without it, an existing destination would already be refused with EEXIST.
                fs::copy_file(r.from, r.to, copy_options::overwrite_existing, ec);
                return std::to_string(ec.value());
            },
            false, 10);
        EXPECT_EQ(verdict, std::to_string(r.error));
    }
}

TEST_F(Modify, ProcFilesWithZeroSizeAreCopiedWhole) {
    const std::string to = at("version");
    // Files in /proc report a size of 0 although reading them yields text, so a copy that trusted
    // the reported size would write nothing.
    ASSERT_TRUE(fs::copy_file("/proc/version", to));
    const std::string copied = content(to);
    // Needed besides the comparison below, which would also hold if both reads gave an empty
    // string.
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, content("/proc/version"));
}

TEST_F(Modify, CopyKeepsDataAndPermissions) {
    // Larger than any copy buffer, with a tail that fills no whole block.
    std::string data;
    // The pattern repeats after 23 bytes, which divides no power of two, so a block written twice
    // or at the wrong offset changes the content. The 300000 bytes make 73 blocks of 4096 with 992
    // left over.
    for (int i = 0; i < 300000; ++i)
        data.push_back(static_cast<char>('a' + i % 23));
    const std::string from = file("big", data);
    ::chmod(from.c_str(), 0640);
    const std::string to = at("big.copy");
    ASSERT_TRUE(fs::copy_file(from, to));
    EXPECT_EQ(content(to), data);
    struct stat st;
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so an extra bit on the
    // copy would also show.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(CopyBuffer, SizedFromTheSourceWithinBounds) {
    struct row {
        std::uintmax_t size;
        std::size_t block, expected;
    };
    // The expected size is the next power of two strictly above the file size, between 8192 and
    // 262144: 8191 gives 8192, but 8192 gives 16384. A larger block raises the lower bound, hence
    // 65536 for 100 bytes. For UINTMAX_MAX, adding one would wrap to zero, so the upper bound has
    // to apply first.
    const row rows[] = {{0, 4096, 8192},     {1 << 20, 4096, 262144}, {10000, 4096, 16384},       {8191, 4096, 8192},
                        {8192, 4096, 16384}, {100, 65536, 65536},     {UINTMAX_MAX, 4096, 262144}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.size);
        EXPECT_EQ(fs::detail::copy_buffer_size(r.size, r.block), r.expected);
    }
    // This kernel is newer than 4.5.
    EXPECT_NE(fs::detail::current_copy_routine(), fs::detail::copy_routine::read_write);
}

// One line per entry with its type, path and size. The change into the root makes the paths
// relative, so two trees in different places give equal sets. Sizes are compared but contents are
// not.
std::set<std::string> listing(const std::string& root) {
    std::set<std::string> out;
    for (const std::string& line :
         temp_tree::run_tool("cd " + temp_tree::shell_quote(root) + " && find . -printf '%y %p %s\\n' | sort", '\n'))
        out.insert(line);
    return out;
}

TEST_F(Modify, CopyTreesAsCpDoes) {
    dir("src");
    file("src/a", "alpha");
    dir("src/sub");
    file("src/sub/b", "beta");
    dir("src/sub/deeper");
    file("src/sub/deeper/c", "gamma");

    fs::copy(at("src"), at("flat"));
    // Options 0 copies the entries of the top directory and creates, but
    // does not fill, its subdirectories.
    EXPECT_TRUE(fs::exists(at("flat/a")));
    EXPECT_TRUE(fs::is_directory(at("flat/sub")));
    EXPECT_TRUE(fs::is_empty(at("flat/sub")));

    // Made before the check for cp; the test of the option-less copy above has then already run,
    // even where cp is not installed.
    fs::copy(at("src"), at("deep"), copy_options::recursive);
    if (!temp_tree::tool_available("cp"))
        GTEST_SKIP() << "cp not found";
    int rc = 0;
    // The folder by_cp does not exist yet, so cp makes it a copy of src itself. Had it existed,
    // the tree would land in by_cp/src and the listings would differ.
    temp_tree::run_tool("cp -r " + temp_tree::shell_quote(at("src")) + " " + temp_tree::shell_quote(at("by_cp")), '\n',
                        &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(listing(at("deep")), listing(at("by_cp")));
    EXPECT_EQ(content(at("deep/sub/deeper/c")), "gamma");

    // A file onto an existing directory lands inside it.
    fs::copy(at("src/a"), at("deep/sub"));
    EXPECT_EQ(content(at("deep/sub/a")), "alpha");
}

TEST_F(Modify, CopyLinksByOption) {
    file("target", "t");
    link("target", "ln");
    fs::copy(at("ln"), at("copied_link"), copy_options::copy_symlinks);
    // The link text is taken over as it stands, not resolved to the full path of the target.
    EXPECT_EQ(fs::read_symlink(at("copied_link")), fs::path("target"));
    fs::copy(at("ln"), at("skipped"), copy_options::skip_symlinks);
    // Asks about the link itself, since a plain exists() would follow it and miss a link that
    // leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("skipped"))));
    fs::copy(at("ln"), at("followed"));
    EXPECT_EQ(content(at("followed")), "t");
    fs::copy(at("target"), at("hard"), copy_options::create_hard_links);
    EXPECT_EQ(fs::hard_link_count(at("target")), 2u);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    dir("d");
    fs::copy("target", "d/rel", copy_options::create_symlinks);
    // A link is resolved from its own folder, so the relative source has to be rewritten: from d,
    // the file target is ../target. The unchanged text would mean d/target, which does not exist.
    EXPECT_EQ(fs::read_symlink(at("d/rel")), fs::path("../target"));
    EXPECT_EQ(content(at("d/rel")), "t");
}

TEST_F(Modify, CreateDirectories) {
    dir("a");
    file("f");
    struct row {
        const char* name;
        std::string p;
        bool result;
        int error;
    };
    // The order matters: the first row creates a/b/c, which the second then finds in place and
    // answers with false and no error.
    const row rows[] = {
        {"two levels below an existing one", at("a/b/c"), true, 0},
        {"existing", at("a/b/c"), false, 0},
        {"trailing separator", at("a/x/y/"), true, 0},
        {"with dot elements", at("a/./m/../n"), true, 0},
        // The walk forward meets the file where a directory must be.
        {"below a file", at("f/g"), false, EEXIST},
        {"empty", "", false, EINVAL},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vs::error_code ec;
        EXPECT_EQ(fs::create_directories(r.p, ec), r.result);
        EXPECT_EQ(ec.value(), r.error) << ec.message();
        if (!r.error) {
            EXPECT_TRUE(fs::is_directory(r.p));
        }
    }
    // The path a/./m/../n passes through m, and m/.. resolves only when m exists, so m is created
    // on the way although the result is a/n.
    EXPECT_TRUE(fs::is_directory(at("a/m")));
}

TEST_F(Modify, CreateDirectoryAndLinks) {
    vs::error_code ec;
    EXPECT_TRUE(fs::create_directory(at("d"), ec));
    EXPECT_FALSE(fs::create_directory(at("d"), ec));
    EXPECT_FALSE(ec);
    file("f");
    // Unlike the existing directory above, which gives false without an error, a file under that
    // name is an error.
    EXPECT_FALSE(fs::create_directory(at("f"), ec));
    EXPECT_EQ(ec.value(), EEXIST);
    ::chmod(at("d").c_str(), 0711);
    // The second argument is a model whose permissions the new directory takes, here 0711.
    EXPECT_TRUE(fs::create_directory(at("e"), at("d")));
    struct stat st;
    ASSERT_EQ(::stat(at("e").c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process, so no other thread should be creating files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 the mode stays 0711; with 077 it becomes 0700.
    EXPECT_EQ(st.st_mode & 0777, 0711u & ~mask) << "the existing directory's mode";
    fs::create_directory(at("g"), at("f"), ec);
    EXPECT_EQ(ec.value(), ENOTDIR);

    fs::create_directory_symlink("d", at("dl"));
    EXPECT_TRUE(fs::is_directory(at("dl")));
    // A symbolic link may name something that does not exist, so this succeeds, while the hard
    // link to a missing file further down fails.
    fs::create_symlink(at("missing"), at("dangling"), ec);
    EXPECT_FALSE(ec);
    fs::create_hard_link(at("f"), at("f2"));
    EXPECT_EQ(fs::hard_link_count(at("f")), 2u);
    fs::create_hard_link(at("nothing"), at("f3"), ec);
    EXPECT_EQ(ec.value(), ENOENT);

    fs::rename(at("f2"), at("f4"));
    EXPECT_TRUE(fs::exists(at("f4")));
    std::error_code std_ec;
    // The name f2 went away with the rename to f4. This call also goes through the overload that
    // takes a std::error_code.
    fs::rename(at("f2"), at("f5"), std_ec);
    EXPECT_EQ(std_ec, std::errc::no_such_file_or_directory);
}

TEST_F(Modify, RemoveAndCounts) {
    vs::error_code ec;
    EXPECT_FALSE(fs::remove(at("missing"), ec));
    EXPECT_FALSE(ec);
    file("f");
    EXPECT_TRUE(fs::remove(at("f")));
    dir("d");
    EXPECT_TRUE(fs::remove(at("d")));
    dir("full");
    file("full/x");
    EXPECT_FALSE(fs::remove(at("full"), ec));
    EXPECT_EQ(ec.value(), ENOTEMPTY);
    link("nowhere", "dangling");
    // Removal acts on the link, not on its target, so a link that leads nowhere still counts as
    // removed.
    EXPECT_TRUE(fs::remove(at("dangling")));

    EXPECT_EQ(fs::remove_all(at("missing")), 0u);
    file("one");
    EXPECT_EQ(fs::remove_all(at("one")), 1u);
    dir("two");
    file("two/a");
    file("two/b");
    // The count includes the folder itself: a, b and two.
    EXPECT_EQ(fs::remove_all(at("two")), 3u);
    dir("tree");
    dir("tree/x");
    dir("tree/x/y");
    file("tree/x/y/z");
    link("/", "tree/root_link");  // removed as a link, never followed
    // Five are z, y, x, root_link and tree. Following the link to the root directory would give
    // another count and delete far more.
    EXPECT_EQ(fs::remove_all(at("tree")), 5u);
    EXPECT_FALSE(fs::exists(at("tree")));
}

// A subdirectory swapped for a link to an outside folder while the walk
// runs: whatever the interleaving, the outside folder keeps its files.
TEST_F(Modify, RemoveAllNeverFollowsASwappedLink) {
    dir("outside");
    for (int i = 0; i < 20; ++i)
        file("outside/keep" + std::to_string(i), "k");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        dir("victim");
        for (int d = 0; d < 20; ++d) {
            dir("victim/d" + std::to_string(d));
            for (int f = 0; f < 5; ++f)
                file("victim/d" + std::to_string(d) + "/f" + std::to_string(f));
        }
        // Each subdirectory trades places atomically with a link to the
        // outside folder, back and forth, for as long as the removal runs.
        std::atomic<bool> stop{false}, swapping{false};
        std::thread swapper([&] {
            std::vector<std::string> links;
            for (int d = 0; d < 20; ++d) {
                // The names carry the round, as in swap3_7, because entries from earlier rounds
                // are still in the root.
                links.push_back(at("swap" + std::to_string(round) + "_" + std::to_string(d)));
                (void)::symlink(at("outside").c_str(), links.back().c_str());
            }
            while (!stop) {
                for (int d = 0; d < 20 && !stop; ++d) {
                    // The exchange may fail once the removal has taken this entry away; the result
                    // is ignored and the loop goes on with the next one.
                    const std::string p = at("victim/d" + std::to_string(d));
                    (void)::renameat2(AT_FDCWD, links[d].c_str(), AT_FDCWD, p.c_str(), RENAME_EXCHANGE);
                }
                // Set after a full pass, so the main thread starts removing when the swapper has
                // tried all twenty places and is still at work.
                swapping = true;
            }
        });
        while (!swapping)
            std::this_thread::yield();
        vs::error_code ec;
        // The error is not checked, because a removal racing with the swaps may fail in various
        // ways; what counts is that the outside files survive.
        fs::remove_all(at("victim"), ec);
        stop = true;
        // Joined before any assertion, since leaving the test with a running thread would
        // terminate the program, and the thread uses locals of this round by reference. The second
        // removal then works on a tree that stands still and clears it for the next round.
        swapper.join();
        fs::remove_all(at("victim"), ec);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(fs::exists(at("outside/keep" + std::to_string(i))));
    }
}

TEST_F(Modify, ResizeFile) {
    const std::string f = file("f", "abcdef");
    fs::resize_file(f, 3);
    EXPECT_EQ(content(f), "abc");
    // This is 2147483648 bytes, one more than a signed 32-bit size can hold. Growing a file this
    // way writes no data, so file systems with sparse files use hardly any space.
    fs::resize_file(f, std::uintmax_t(1) << 31);
    EXPECT_EQ(fs::file_size(f), std::uintmax_t(1) << 31);
    vs::error_code ec;
    // As a signed offset this value would turn into -1, which the system call rejects with EINVAL,
    // so EFBIG shows that the range is checked before the conversion.
    fs::resize_file(f, UINTMAX_MAX, ec);
    EXPECT_EQ(ec.value(), EFBIG);
    fs::resize_file(at("missing"), 1, ec);
    EXPECT_EQ(ec.value(), ENOENT);
}

TEST_F(Modify, ThrowingFormsNameTheirPaths) {
    try {
        fs::copy_file(at("missing"), at("out"));
        FAIL() << "no exception";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_EQ(e.path1(), fs::path(at("missing")));
        // The destination is reported too, although the missing source alone caused the failure.
        EXPECT_EQ(e.path2(), fs::path(at("out")));
        EXPECT_NE(std::string(e.what()).find("vantle::filesystem::copy_file"), std::string::npos);
    }
}

}  // namespace
