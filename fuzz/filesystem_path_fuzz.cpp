// Fuzzes path decomposition, iteration, comparison and normalisation: the
// input is one path, or two separated by a newline, and the lexical
// invariants between the operations must hold for any bytes.
#include <vantle/filesystem/path.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = vantle::filesystem;
using alg = fs::detail::path_algorithms;

namespace {

// Aborts rather than throwing, so no handler can swallow a broken invariant and the fuzzer keeps
// the input that caused it.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// Needs no size guard: compare clamps the count to what s holds, so an a longer than s simply
// compares unequal.
bool is_prefix(const std::string& a, const std::string& s) {
    return s.compare(0, a.size(), a) == 0;
}
// The size test must come first, because the subtraction would wrap for a longer a and compare
// would throw out_of_range.
bool is_suffix(const std::string& a, const std::string& s) {
    return a.size() <= s.size() && s.compare(s.size() - a.size(), a.size(), a) == 0;
}

// Walks p forward, then backward from the end with the matching generation of steps, and requires
// both walks to yield the same elements in the same order.
void check_iteration(const fs::path& p, bool v3) {
    std::vector<std::string> forward;
    fs::path::iterator it = p.begin();
    const fs::path::iterator last = p.end();
    while (it != last) {
        forward.push_back(it->native());
        // Stops an iterator that never reaches the end. The path "a/b" has three characters, so at
        // most four elements are accepted.
        check(forward.size() <= p.native().size() + 1);
        v3 ? alg::increment_v3(it) : alg::increment_v4(it);
    }
    std::vector<std::string> backward;
    it = p.end();
    const fs::path::iterator first = p.begin();
    while (it != first) {
        v3 ? alg::decrement_v3(it) : alg::decrement_v4(it);
        // Inserting at the front restores forward order, so the two lists can be compared
        // directly.
        backward.insert(backward.begin(), it->native());
        check(backward.size() <= forward.size());
    }
    check(forward == backward);
    if (!v3) {
        // The front end steps plain names inline; it must agree with the library.
        std::vector<std::string> front;
        for (const fs::path& e : p)
            front.push_back(e.native());
        check(front == forward);
    }
}

void check_one(const fs::path& p) {
    const std::string& s = p.native();
    check(is_prefix(p.root_path().native(), s));
    check(is_prefix(p.root_name().native(), p.root_path().native()));
    check(is_suffix(p.relative_path().native(), s));
    check(is_prefix(p.parent_path().native(), s));
    check(is_suffix(p.filename().native(), s));
    check(is_suffix(p.extension().native(), p.filename().native()));
    check(is_prefix(p.stem().native(), p.filename().native()));
    // With the prefix and suffix checks above, equal sizes mean that stem and extension split the
    // filename with no gap or overlap.
    check(p.stem().native().size() + p.extension().native().size() == p.filename().native().size());
    // The results are dropped; these calls only have to return normally.
    alg::filename_v3(p);
    alg::stem_v3(p);
    alg::extension_v3(p);

    check_iteration(p, false);
    check_iteration(p, true);

    check(alg::compare_v3(p, p) == 0 && alg::compare_v4(p, p) == 0);
    const fs::path generic = alg::generic_path_v4(p);
    check(alg::compare_v4(p, generic) == 0);
    check(hash_value(p) == hash_value(generic));

    // Both generations must normalise idempotently: a second pass over a normal path may not
    // change its text.
    for (int gen = 3; gen <= 4; ++gen) {
        const fs::path n = gen == 3 ? alg::lexically_normal_v3(p) : alg::lexically_normal_v4(p);
        const fs::path nn = gen == 3 ? alg::lexically_normal_v3(n) : alg::lexically_normal_v4(n);
        check(n.native() == nn.native());

        fs::path self(p), copy(p);
        const std::string text(s);
        if (gen == 3) {
            // The source range lies inside the string being appended to, so growth could
            // invalidate it midway. The same append from separate text gives the expected result.
            alg::append_v3(self, self.native().data(), self.native().data() + self.native().size());
            alg::append_v3(copy, text.data(), text.data() + text.size());
        } else {
            alg::append_v4(self, self.native().data(), self.native().data() + self.native().size());
            alg::append_v4(copy, text.data(), text.data() + text.size());
        }
        check(self.native() == copy.native());
    }

    fs::path q(p);
    q.remove_filename();
    alg::remove_filename_v3(q);
    fs::path r(p);
    r.replace_extension(".x");
    r.replace_filename("y");
    const fs::path rel = p.lexically_relative(p);
    // A path relative to itself is a single dot, except that the empty path gives an empty result.
    check(p.empty() ? rel.empty() : rel.native() == ".");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    // Without a newline nl is npos and substr takes the whole input. Only the first newline
    // separates; later ones stay in b.
    const fs::path a(input.substr(0, nl));
    check_one(a);
    if (nl != std::string::npos) {
        const fs::path b(input.substr(nl + 1));
        check_one(b);
        const int c = alg::compare_v4(a, b);
        // Swapping the operands must negate the exact value, not just the sign.
        check(c == -alg::compare_v4(b, a));
        check(c == alg::lex_compare_v4(a.begin(), a.end(), b.begin(), b.end()));
        check(alg::compare_v3(a, b) == alg::lex_compare_v3(a.begin(), a.end(), b.begin(), b.end()));
        // Equal paths must hash alike even when their text differs, or hashed containers would
        // miss them.
        if (c == 0)
            check(hash_value(a) == hash_value(b));
        (a / b).lexically_normal();
        a.lexically_relative(b);
        a.lexically_proximate(b);
    }
    return 0;
}
