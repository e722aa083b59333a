// Directory iteration over trees built in a temporary folder: listings
// compared with find(1) as sets, cached entry types, options, pop and the
// no-push bit, symbolic-link loops, unreadable subtrees, entries removed
// while iterating, and descriptors never left open.
#include <vantle/filesystem/directory.hpp>
#include <vantle/filesystem/exception.hpp>
#include <vantle/filesystem/operations.hpp>

#include "temp_tree.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = vantle::filesystem;
namespace sys = vantle::system;
using temp_tree::TempTree;

namespace {

// Directory streams promise no order, so listings are compared as sets.
typedef std::set<std::string> name_set;

class Directory : public TempTree {
protected:
    // A tree with every kind of entry, two levels of subfolders, names that
    // begin with dots, links to files and folders, and a dangling link.
    void build_mixed_tree() {
        // This puts sixteen entries under t, a number DepthMatchesTheEntryPath relies on. The
        // folder "outside" is a sibling of t, so a walk of t reaches o1 only by following
        // t/sub/out_link.
        dir("t");
        file("t/plain");
        file("t/.hidden");
        file("t/..a");
        file("t/with space");
        fifo("t/pipe");
        dir("t/empty");
        dir("t/sub");
        file("t/sub/f1");
        dir("t/sub/deeper");
        file("t/sub/deeper/f2");
        dir("t/sub/deeper/deepest");
        file("t/sub/deeper/deepest/f3");
        link("plain", "t/file_link");
        link("sub", "t/dir_link");
        link("nowhere", "t/dangling");
        dir("outside");
        file("outside/o1");
        link("../outside", "t/sub/out_link");
    }

    // The mode, -P or -L, must stand before the starting point on find's command line. -mindepth 1
    // drops the starting folder itself, which the iterators don't list either, and -print0 keeps
    // names with spaces or line breaks whole.
    name_set find_set(const std::string& top, const char* mode, bool recursive) {
        std::string cmd = std::string("find ") + mode + " " + temp_tree::shell_quote(top) + " -mindepth 1";
        if (!recursive)
            cmd += " -maxdepth 1";
        cmd += " -print0 2>/dev/null";
        std::vector<std::string> v = temp_tree::run_tool(cmd);
        return name_set(v.begin(), v.end());
    }
};

template <class It>
name_set listing(It it) {
    name_set out;
    // The iterator serves as its own range, running from its current entry to the end. A set would
    // hide an entry delivered twice, so each insertion is checked.
    for (const fs::directory_entry& e : it)
        EXPECT_TRUE(out.insert(e.path().native()).second) << "listed twice: " << e.path().native();
    return out;
}

TEST_F(Directory, FlatListingMatchesFind) {
    if (!temp_tree::tool_available("find"))
        GTEST_SKIP() << "find not installed";
    build_mixed_tree();
    EXPECT_EQ(listing(fs::directory_iterator(at("t"))), find_set(at("t"), "-P", false));
    // A trailing separator on the folder gives the same entries.
    name_set with_slash = listing(fs::directory_iterator(at("t") + "/"));
    // find is given the folder without the slash, so equality also shows that entry paths get one
    // separator, not two.
    EXPECT_EQ(with_slash, find_set(at("t"), "-P", false));
}

TEST_F(Directory, RecursiveListingMatchesFind) {
    if (!temp_tree::tool_available("find"))
        GTEST_SKIP() << "find not installed";
    build_mixed_tree();
    // Each row pairs walk options with the find mode that must give the same set. With -L, find
    // still prints the dangling link itself, so skip_broken_symlinks must keep the link in the
    // listing and only suppress the error. Following also brings in outside/o1 under the name
    // t/sub/out_link/o1.
    struct Case {
        const char* name;
        fs::directory_options opts;
        const char* find_mode;
    } cases[] = {
        {"links not followed", fs::directory_options::none, "-P"},
        {"links followed, dangling skipped",
         fs::directory_options::follow_directory_symlink | fs::directory_options::skip_broken_symlinks, "-L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listing(fs::recursive_directory_iterator(at("t"), c.opts)), find_set(at("t"), c.find_mode, true));
    }
}

TEST_F(Directory, FollowingADanglingLinkIsAnErrorUnlessSkipped) {
    dir("t");
    link("nowhere", "t/dangling");
    sys::error_code ec;
    fs::recursive_directory_iterator it(at("t"), fs::directory_options::follow_directory_symlink, ec);
    ASSERT_FALSE(ec);
    ASSERT_NE(it, fs::recursive_directory_iterator());
    // Construction succeeds, because reading the folder doesn't need the link's target. The
    // increment does, as it must decide whether to descend, and that is where ENOENT appears.
    // Without pop_after_error the failed step leaves the iterator at the end.
    it.increment(ec);
    EXPECT_EQ(ec, sys::error_code(ENOENT, sys::system_category()));
    EXPECT_EQ(it, fs::recursive_directory_iterator());

    fs::recursive_directory_iterator skip(
        at("t"), fs::directory_options::follow_directory_symlink | fs::directory_options::skip_broken_symlinks, ec);
    ASSERT_FALSE(ec);
    // The link is the only entry, so once its missing target is ignored the walk ends normally.
    skip.increment(ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(skip, fs::recursive_directory_iterator());
}

TEST_F(Directory, DepthMatchesTheEntryPath) {
    build_mixed_tree();
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator it(at("t")), end; it != end; ++it, ++seen) {
        // Cuts off the path of t and the separator after it. What remains has one separator per
        // level: "sub/deeper/f2" has two, so its depth is 2.
        const std::string rel = it->path().native().substr(at("t").size() + 1);
        int separators = 0;
        for (char ch : rel)
            separators += ch == '/';
        EXPECT_EQ(it.depth(), separators) << rel;
    }
    // The count guards against a walk that ends early, which the depth checks alone would not
    // notice.
    EXPECT_EQ(seen, 16u);
}

TEST_F(Directory, CachedStatusComesFromTheStreamOnly) {
    dir("t");
    file("t/f");
    dir("t/d");
    fifo("t/p");
    link("f", "t/l");
    std::map<std::string, fs::directory_entry> by_name;
    // The entries are copied out of the iterator, so their cached types can be read after the
    // folder is gone.
    for (const fs::directory_entry& e : fs::directory_iterator(at("t")))
        by_name[e.path().filename().native()] = e;
    ASSERT_EQ(by_name.size(), 4u);
    // A stream tells that "l" is a link but nothing about its target. Its status is therefore
    // marked ft_status_failed here, meaning not known yet, and the loop leaves that query out.
    struct Case {
        const char* name;
        fs::file_type status;
        fs::file_type symlink_status;
    } cases[] = {
        {"f", fs::ft_regular, fs::ft_regular},
        {"d", fs::ft_directory, fs::ft_directory},
        {"p", fs::ft_fifo, fs::ft_fifo},
        {"l", fs::ft_status_failed, fs::ft_symlink},
    };
    // Removing the files shows that reading the cache asks nothing of the system.
    temp_tree::remove_tree(at("t"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::directory_entry& e = by_name[c.name];
        // The private cache, seen through the statuses that need no refresh.
        if (c.status != fs::ft_status_failed) {
            EXPECT_EQ(e.status().type(), c.status);
            // The stream supplies a type but no mode bits. Known permissions would mean the file
            // had been queried.
            EXPECT_EQ(e.status().permissions(), fs::perms_unknown);
        }
        EXPECT_EQ(e.symlink_status().type(), c.symlink_status);
    }
    // The link's status is undetermined until asked, then fetched: its target
    // is gone now.
    sys::error_code ec;
    // This call has to ask the system, since only the link's own type was cached. The result is
    // ft_not_found because the whole tree has been removed.
    EXPECT_EQ(by_name["l"].status(ec).type(), fs::ft_not_found);
}

TEST_F(Directory, RefreshFollowsTheLink) {
    dir("t");
    dir("t/target");
    link("target", "t/l");
    fs::directory_iterator it(at("t"));
    // The order of entries is not fixed, so the link has to be searched for.
    while (it != fs::directory_iterator() && it->path().filename().native() != "l")
        ++it;
    ASSERT_NE(it, fs::directory_iterator());
    fs::directory_entry e = *it;
    // Works on a copy of the entry and fills in both statuses: the target's, which is a folder,
    // and the link's own.
    e.refresh();
    EXPECT_EQ(e.status().type(), fs::ft_directory);
    EXPECT_EQ(e.symlink_status().type(), fs::ft_symlink);
    // Real mode bits show that the refresh queried the file, in contrast to the unknown
    // permissions a stream leaves.
    EXPECT_NE(e.status().permissions(), fs::perms_unknown);
    EXPECT_TRUE(e.is_directory());
    EXPECT_TRUE(e.is_symlink());
    std::error_code sec;
    // Constructing an entry for a missing path is fine; the absence shows when the entry is
    // queried.
    fs::directory_entry gone(at("t/missing"));
    // The answer is false and the code is set as well, so a caller that treats every set code as a
    // failure must allow for a missing file.
    EXPECT_FALSE(gone.exists(sec));
    EXPECT_EQ(sec, std::errc::no_such_file_or_directory);
    // sec still holds the error from the missing file, so the check after this one shows that
    // success clears it.
    EXPECT_TRUE(e.is_directory(sec));
    EXPECT_FALSE(sec);
}

TEST_F(Directory, EmptyFolderGivesTheEndAtOnce) {
    dir("empty");
    // Starts with an error in place to show that a successful construction clears the code.
    sys::error_code ec(1, sys::system_category());
    fs::directory_iterator it(at("empty"), ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(it, fs::directory_iterator());
    fs::recursive_directory_iterator rit(at("empty"), ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(rit, fs::recursive_directory_iterator());
}

TEST_F(Directory, ConstructionFailures) {
    file("regular");
    // A path that runs through a regular file, like regular/x, gives ENOTDIR, while an empty path
    // counts as missing and gives ENOENT.
    struct Case {
        std::string path;
        int err;
    } cases[] = {
        {"", ENOENT},
        {at("missing"), ENOENT},
        {at("regular"), ENOTDIR},
        {at("regular/x"), ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sys::error_code ec;
        fs::directory_iterator it(c.path, ec);
        EXPECT_EQ(ec, sys::error_code(c.err, sys::system_category()));
        EXPECT_EQ(it, fs::directory_iterator());
        fs::recursive_directory_iterator rit(c.path, ec);
        EXPECT_EQ(ec, sys::error_code(c.err, sys::system_category()));
        // The throwing form must carry the same code, plus the path as it was given and a message
        // that begins with the name of the operation.
        try {
            fs::directory_iterator thrown(c.path);
            ADD_FAILURE() << "nothing thrown";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code(), sys::error_code(c.err, sys::system_category()));
            EXPECT_EQ(e.path1().native(), c.path);
            EXPECT_EQ(std::string(e.what()).rfind("vantle::filesystem::directory_iterator::construct: ", 0), 0u)
                << e.what();
        }
        std::error_code sec;
        // The overload for std::error_code has to translate the category too: the result is
        // compared with std::system_category, not the library's own.
        fs::directory_iterator with_std(c.path, sec);
        EXPECT_EQ(sec, std::error_code(c.err, std::system_category()));
    }
}

TEST_F(Directory, HandedDescriptorIsTakenOverOnEveryRoad) {
    dir("d");
    file("d/f");
    file("regular");
    // The descriptor and the path are chosen separately, so the last row can hand over a perfectly
    // good descriptor with an unusable path.
    struct Case {
        const char* name;
        std::string open;
        std::string path;
        bool at_end;
        int err;
    } cases[] = {
        {"directory", at("d"), at("d"), false, 0},
        {"not a directory", at("regular"), at("regular"), true, ENOTDIR},
        {"empty path", at("d"), "", true, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(c.open.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fs::detail::directory_iterator_params params;
        params.dir_fd = fd;
        sys::error_code ec;
        {
            // The inner block ends the iterator's life before the descriptor is checked, so the
            // success row tests closing by the destructor.
            fs::directory_iterator it;
            fs::detail::directory_iterator_construct(it, c.path, 0u, &params, &ec);
            // The -1 marks the change of owner. It is set on failure too, so a caller must never
            // close the descriptor after this call.
            EXPECT_EQ(params.dir_fd, -1);
            EXPECT_EQ(it == fs::directory_iterator(), c.at_end);
            EXPECT_EQ(ec.value(), c.err);
        }
        // Closed with the iterator, or at once on failure.
        errno = 0;
        // fcntl fails with EBADF only for a number that isn't open. Nothing may open a file
        // between the block and this check, as the system could hand out the same number again.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

TEST_F(Directory, CopiesShareTheirState) {
    dir("t");
    for (int i = 0; i < 5; ++i)
        file("t/f" + std::to_string(i));
    fs::directory_iterator a(at("t"));
    fs::directory_iterator b = a;
    // Two iterators are equal when they share their state, so moving one moves the other and they
    // stay equal.
    EXPECT_EQ(a, b);
    ++a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->path(), b->path());
    // The postfix form returns a copy that shares the state as well, so c does not stay on the
    // earlier entry. Code that needs the old entry must copy the entry itself.
    fs::directory_iterator c = a++;
    EXPECT_EQ(c, a);
    int rest = 0;
    for (; b != fs::directory_iterator(); ++b)
        ++rest;
    // Of five files, ++a and a++ each passed one, and b moved along with them. The loop therefore
    // starts on the third and counts three.
    EXPECT_EQ(rest, 3);
}

TEST_F(Directory, DotNamesAreEntriesButDotAndDotDotAreNot) {
    dir("t");
    // Each name comes close to "." or "..", so a filter that looks only at the first characters or
    // ignores a trailing space would drop one.
    const char* names[] = {"..a", ".a", "...", ".. ", "a.."};
    for (const char* n : names)
        file(std::string("t/") + n);
    name_set expected;
    for (const char* n : names)
        expected.insert(at("t/") + n);
    EXPECT_EQ(listing(fs::directory_iterator(at("t"))), expected);
}

TEST_F(Directory, IsEmptyCountsNamesThatBeginWithDots) {
    // Each folder holds a single such name, so a filter that took it for "." or ".." would report
    // the folder as empty.
    const char* names[] = {"..a", ".a", "...", "..."};
    for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        const std::string d = "d" + std::to_string(i);
        dir(d);
        file(d + "/" + names[i]);
        SCOPED_TRACE(names[i]);
        EXPECT_FALSE(fs::is_empty(at(d)));
        sys::error_code ec;
        EXPECT_FALSE(fs::is_empty(at(d), ec));
        EXPECT_FALSE(ec);
    }
    dir("really_empty");
    EXPECT_TRUE(fs::is_empty(at("really_empty")));
}

// Walks to the first directory entry at the given depth, pops, and checks
// that the rest of the walk leaves out the rest of that folder and nothing else.
TEST_F(Directory, PopAtEachDepth) {
    dir("t");
    std::string level = "t";
    name_set all;
    // Each of the four levels gets three files, a folder "other" with one file, and "sub", in
    // which the next level is built. That makes six paths a level, 24 in all.
    for (int depth = 0; depth < 4; ++depth) {
        for (int i = 0; i < 3; ++i)
            all.insert(file(level + "/f" + std::to_string(i)));
        all.insert(dir(level + "/sub"));
        all.insert(dir(level + "/other"));
        all.insert(file(level + "/other/x"));
        level += "/sub";
    }
    for (int depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE(depth);
        name_set seen;
        std::string popped;
        fs::recursive_directory_iterator it(at("t")), end;
        for (; it != end; ++it) {
            seen.insert(it->path().native());
            // The first entry at this depth may lie under "sub" or under "other", depending on the
            // order of the stream. The folder to be popped is therefore taken from the entry, and
            // it is read before pop moves the iterator.
            if (it.depth() == depth) {
                popped = it->path().parent_path().native();
                // pop already moves on to the next entry outside the folder. The break skips the
                // loop's ++it, and the second loop below starts without a step, or that entry
                // would be missed.
                it.pop();
                break;
            }
        }
        ASSERT_FALSE(popped.empty());
        // At depth 0 there is no parent level to return to, so the pop ends the walk.
        if (depth == 0) {
            EXPECT_EQ(it, end);
        }
        if (it != end) {
            // The depth is only required to be lower, not lower by exactly one: when the parent
            // has no entries left either, the walk climbs further.
            EXPECT_LT(it.depth(), depth);
        }
        for (; it != end; ++it) {
            EXPECT_NE(it->path().native().rfind(popped + "/", 0), 0u) << it->path().native();
            seen.insert(it->path().native());
        }
        // Everything outside the popped folder was seen.
        for (const std::string& p : all) {
            // The slash after the name limits the exemption to what lies inside the popped folder.
            // The folder itself was listed before the descent and must have been seen.
            if (p.rfind(popped + "/", 0) != 0) {
                EXPECT_EQ(seen.count(p), 1u) << p;
            }
        }
    }
}

TEST_F(Directory, NoPushSkipsOneDescentOnly) {
    dir("t");
    dir("t/a");
    file("t/a/inside");
    dir("t/b");
    file("t/b/inside");
    name_set seen;
    fs::recursive_directory_iterator it(at("t")), end;
    std::string skipped;
    for (; it != end; ++it) {
        seen.insert(it->path().native());
        // Checked at every entry, including the one after the bit was set, which shows that a
        // single increment uses the bit up.
        EXPECT_TRUE(it.recursion_pending());
        // Whichever folder comes first is the one not entered. The files are both named "inside",
        // so the name test keeps them from being picked.
        if (skipped.empty() && it->path().filename().native() != "inside") {
            skipped = it->path().native();
            it.disable_recursion_pending();
            EXPECT_FALSE(it.recursion_pending());
            EXPECT_EQ(it.options(), fs::directory_options::none);
        }
    }
    ASSERT_FALSE(skipped.empty());
    EXPECT_EQ(seen.count(skipped + "/inside"), 0u);
    const std::string other = skipped == at("t/a") ? at("t/b") : at("t/a");
    EXPECT_EQ(seen.count(other + "/inside"), 1u);
    // The three are both folders and the file in the one that was entered.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Directory, SymlinkLoopIsListedButNotFollowed) {
    dir("t");
    dir("t/d");
    link(".", "t/d/self");
    link("..", "t/d/up");
    // Default options list links without descending, so "self" and "up" appear once each and the
    // walk ends.
    name_set got = listing(fs::recursive_directory_iterator(at("t")));
    EXPECT_EQ(got, (name_set{at("t/d"), at("t/d/self"), at("t/d/up")}));
}

TEST_F(Directory, FollowedSymlinkLoopEndsWithAnError) {
    dir("t");
    link(".", "t/self");
    const std::string t = at("t");
    // Each level holds a descriptor: the walk stops when they run out and
    // gives them all back. A low limit keeps the descent short.
    const std::string result = temp_tree::in_child(
        [t] {
            // The limit is lowered in a child because the hard limit is lowered too, and an
            // ordinary process can't raise that again; the remaining tests would be stuck with it.
            struct rlimit lim;
            lim.rlim_cur = lim.rlim_max = 200;
            if (::setrlimit(RLIMIT_NOFILE, &lim) != 0)
                return std::string("setrlimit failed");
            const int fds_at_start = temp_tree::open_descriptor_count();
            sys::error_code ec;
            fs::recursive_directory_iterator it(t, fs::directory_options::follow_directory_symlink, ec);
            int steps = 0;
            // The cap on steps turns an endless walk into a failed report instead of a hang.
            while (it != fs::recursive_directory_iterator() && !ec && steps < 100000) {
                it.increment(ec);
                ++steps;
            }
            // Problems are gathered as text and returned from the child; an empty string means
            // that every check passed.
            std::string report;
            if (ec != sys::error_code(EMFILE, sys::system_category()))
                report += "error: " + ec.to_string() + " after " + std::to_string(steps) + "; ";
            if (it != fs::recursive_directory_iterator())
                report += "not at end; ";
            // The iterator is still in scope here, so the descriptors must have been released by
            // the failing step and not by the destructor.
            if (temp_tree::open_descriptor_count() != fds_at_start)
                report += "descriptors left open; ";
            return report;
        },
        false);
    EXPECT_EQ(result, "");
}

TEST_F(Directory, PermissionDeniedAtEveryDepth) {
    dir("t");
    dir("t/open");
    file("t/open/f");
    // One locked folder sits directly in t and another two levels further down, so a refusal is
    // met both near the top and deep in the walk.
    dir("t/locked", 0);
    dir("t/open/deep");
    dir("t/open/deep/locked", 0);
    dir("t/open/deep/fine");
    file("t/open/deep/fine/g");
    const std::string t = at("t");
    const std::string result = temp_tree::in_child(
        [t] {
            std::string report;
            const int fds_at_start = temp_tree::open_descriptor_count();
            // The locked folder itself cannot be listed.
            sys::error_code ec;
            fs::directory_iterator locked(t + "/locked", ec);
            if (ec != sys::error_code(EACCES, sys::system_category()))
                report += "construct: " + ec.to_string() + "; ";
            // With the option, a folder that can't be opened is treated like an empty one: no
            // error, and the iterator is at the end.
            fs::directory_iterator skipped(t + "/locked", fs::directory_options::skip_permission_denied, ec);
            if (ec || skipped != fs::directory_iterator())
                report += "skip construct: " + ec.to_string() + "; ";

            // Skipped at every depth; everything else listed.
            name_set seen;
            fs::recursive_directory_iterator it(t, fs::directory_options::skip_permission_denied, ec);
            while (!ec && it != fs::recursive_directory_iterator()) {
                // Cutting only the path of t leaves the leading slash, hence names such as
                // "/open/f" in the expected set.
                seen.insert(it->path().native().substr(t.size()));
                it.increment(ec);
            }
            // Both locked folders are listed themselves, as their names come from parents that can
            // be read. Only their contents are left out.
            const name_set expected{"/open",           "/open/f",          "/locked", "/open/deep", "/open/deep/locked",
                                    "/open/deep/fine", "/open/deep/fine/g"};
            if (ec)
                report += "walk: " + ec.to_string() + "; ";
            if (seen != expected) {
                report += "walk saw:";
                for (const std::string& s : seen)
                    report += " " + s;
                report += "; ";
            }

            // Without the option the walk stops with EACCES.
            fs::recursive_directory_iterator strict(t, ec);
            // Where the walk stops depends on the order of the entries, so only the error and the
            // end state are checked, not what was seen.
            while (!ec && strict != fs::recursive_directory_iterator())
                strict.increment(ec);
            if (ec != sys::error_code(EACCES, sys::system_category()))
                report += "strict walk: " + ec.to_string() + "; ";
            if (strict != fs::recursive_directory_iterator())
                report += "strict walk not at end; ";
            // All four iterators are still alive at this point, so the count shows that reaching
            // the end or failing releases the descriptors without help from a destructor.
            const int fds = temp_tree::open_descriptor_count();
            if (fds != fds_at_start)
                report += "descriptors open: " + std::to_string(fds) + "; ";
            return report;
        },
        true);
    EXPECT_EQ(result, "");
}

TEST_F(Directory, PopAfterErrorLeavesTheFailingLevel) {
    dir("t");
    dir("t/a");
    dir("t/a/locked", 0);
    dir("t/b");
    file("t/b/f");
    const std::string t = at("t");
    const std::string result = temp_tree::in_child(
        [t] {
            std::string report;
            sys::error_code ec;
            name_set seen;
            int errors = 0;
            fs::recursive_directory_iterator it(t, fs::directory_options::pop_after_error, ec);
            // The loop tests only for the end, because with pop_after_error a set code doesn't
            // finish the walk: the iterator already stands on the next entry that could be
            // reached, or at the end.
            while (it != fs::recursive_directory_iterator()) {
                seen.insert(it->path().native().substr(t.size()));
                it.increment(ec);
                if (ec) {
                    ++errors;
                    if (ec != sys::error_code(EACCES, sys::system_category()))
                        report += "error: " + ec.to_string() + "; ";
                }
            }
            // Entering /a/locked is the one step that can fail. If /a comes first, the walk sees
            // /a and /a/locked, reports EACCES while moving to /b, then lists /b/f and ends.
            if (errors != 1)
                report += "errors: " + std::to_string(errors) + "; ";
            // The other branch is listed whole, whichever came first.
            if (!seen.count("/b/f") || !seen.count("/a/locked"))
                report += "missed entries; ";
            return report;
        },
        true);
    EXPECT_EQ(result, "");
}

TEST_F(Directory, EntriesRemovedWhileIterating) {
    dir("t");
    for (int i = 0; i < 200; ++i)
        file("t/f" + std::to_string(i));
    for (int i = 0; i < 20; ++i) {
        dir("t/d" + std::to_string(i));
        file("t/d" + std::to_string(i) + "/x");
    }
    // Each folder is removed right after it is listed, before the walk
    // would descend into it: the walk goes on without an error.
    sys::error_code ec;
    fs::recursive_directory_iterator it(at("t"), ec);
    int listed = 0;
    while (!ec && it != fs::recursive_directory_iterator()) {
        ++listed;
        // Reads the type for the link itself, so only real folders are removed, each after it was
        // listed. The next increment then finds nothing to open and must treat that as a folder
        // without entries.
        if (it->symlink_status().type() == fs::ft_directory)
            temp_tree::remove_tree(it->path().native());
        it.increment(ec);
    }
    EXPECT_FALSE(ec) << ec.message();
    // The 200 files are never removed, so they must all be listed. The folders are left out of the
    // bound.
    EXPECT_GE(listed, 200);

    // Files removed in bulk under a flat iterator: no error, no repeats.
    dir("u");
    for (int i = 0; i < 300; ++i)
        file("u/g" + std::to_string(i));
    // Opened before the files are unlinked, so the stream may already have read some of the names.
    // How many still appear is up to the system, which is why only errors and repeats are checked.
    fs::directory_iterator flat(at("u"), ec);
    ASSERT_FALSE(ec);
    for (int i = 0; i < 300; ++i)
        ::unlink(at("u/g" + std::to_string(i)).c_str());
    name_set seen;
    while (!ec && flat != fs::directory_iterator()) {
        EXPECT_TRUE(seen.insert(flat->path().native()).second);
        flat.increment(ec);
    }
    EXPECT_FALSE(ec);
}

TEST_F(Directory, FolderSwappedForALinkIsNotFollowed) {
    dir("t");
    dir("t/d");
    dir("outside");
    file("outside/secret");
    sys::error_code ec;
    fs::recursive_directory_iterator it(at("t"), ec);
    ASSERT_FALSE(ec);
    // t holds a single entry, so the iterator stands on the folder that is about to be replaced.
    ASSERT_EQ(it->path().native(), at("t/d"));
    ASSERT_EQ(it->symlink_status().type(), fs::ft_directory);  // as the stream said
    // Between reading the entry and descending, the folder becomes a link.
    ASSERT_EQ(::rmdir(at("t/d").c_str()), 0);
    link(at("outside"), "t/d");
    // The cached type still says folder, so the descent must find out for itself that the name is
    // now a link and refuse to follow it. The entry then counts as one without children: no error,
    // and nothing from "outside" is listed.
    it.increment(ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(it, fs::recursive_directory_iterator()) << it->path().native();
}

TEST_F(Directory, RecursiveIteratorErrorForms) {
    sys::error_code ec;
    fs::recursive_directory_iterator it(at("missing"), ec);
    EXPECT_EQ(ec, sys::error_code(ENOENT, sys::system_category()));
    // The same failure through the throwing constructor; the code and std::error_code forms around
    // it must not throw.
    EXPECT_THROW(fs::recursive_directory_iterator(at("missing")), fs::filesystem_error);
    std::error_code sec;
    fs::recursive_directory_iterator with_std(at("missing"), sec);
    EXPECT_EQ(sec, std::errc::no_such_file_or_directory);
}

TEST_F(Directory, PopAtDepthZeroEnds) {
    dir("t");
    file("t/f");
    file("t/g");
    fs::recursive_directory_iterator it(at("t"));
    EXPECT_EQ(it.depth(), 0);
    sys::error_code ec;
    // One of the two files is still unread. The pop drops it along with the level and ends the
    // walk without an error.
    it.pop(ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(it, fs::recursive_directory_iterator());
}

TEST_F(Directory, OptionsAreReportedWithoutInternalBits) {
    dir("t");
    file("t/f");
    const fs::directory_options o =
        fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
    fs::recursive_directory_iterator it(at("t"), o);
    // Sets an internal bit next to the caller's options; options() must mask it out, so the value
    // compares equal to what was passed in.
    it.disable_recursion_pending();
    EXPECT_EQ(it.options(), o);
    // Passing false clears the bit again, so the next increment may descend.
    it.disable_recursion_pending(false);
    EXPECT_TRUE(it.recursion_pending());
}

TEST(DirectoryState, AllocationRoundsAndZeroFills) {
    // The second argument asks for extra bytes behind the object, all in one allocation.
    void* p = fs::detail::dir_itr_imp::operator new(sizeof(fs::detail::dir_itr_imp), 5);
    ASSERT_NE(p, nullptr);
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // The extra bytes start at the object's size rounded up to a multiple of 16. For a size of 40,
    // 55 with its low four bits cleared is 48, and the 5 extra bytes make 53.
    const std::size_t total = ((sizeof(fs::detail::dir_itr_imp) + 15u) & ~std::size_t(15)) + 5;
    bool zero = true;
    for (std::size_t i = 0; i < total; ++i)
        zero = zero && b[i] == 0;
    EXPECT_TRUE(zero);
    // No constructor ran on this memory, so it goes back through the class's own operator delete
    // with no destructor call.
    fs::detail::dir_itr_imp::operator delete(p);
}

}  // namespace
