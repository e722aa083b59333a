// The XML archive end to end: the writer's exact documents (each checked by
// xmllint when it is installed), the reader's grammar on hand-written
// documents, round trips of object graphs, and hostile inputs.
#include <vantle/archive.hpp>
#include <vantle/archive/basic_xml_archive.hpp>
#include <vantle/archive/xml_iarchive.hpp>
#include <vantle/archive/xml_oarchive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xml_test {

using vantle::serialization::make_nvp;

// Common polymorphic base of the pointer tests. The virtual destructor lets a smart pointer to
// shape free a circle or square, and makes dynamic_cast usable when a test asks which class the
// reader rebuilt.
struct shape {
    virtual ~shape() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(id);
    }
};

// Adds one floating-point member to shape. Saved through a pointer to shape, it has to come back
// as a circle, which is why it is exported under the key "circle" further down.
struct circle : shape {
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        // The base part goes first, as an element of its own, followed by r. One serialize serves
        // both directions, so changing this order changes the document and how it is read back.
        ar& VANTLE_SERIALIZATION_BASE_OBJECT_NVP(shape) & VANTLE_SERIALIZATION_NVP(r);
    }
};

// Holds another shape through a shared_ptr, so a graph can reach one circle both directly and
// through a square. The tests use this to see whether the reader rebuilds one shared object or
// several copies.
struct square : shape {
    std::string label;
    std::shared_ptr<shape> inner;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_BASE_OBJECT_NVP(shape) & VANTLE_SERIALIZATION_NVP(label) &
            VANTLE_SERIALIZATION_NVP(inner);
    }
};

// The exported class of the documented pointer layout.
struct derived_seven {
    virtual ~derived_seven() = default;
    // The value 7 is part of an expected document: the pointer layout case saves a
    // default-constructed object and looks for <m>7</m>. Changing the default breaks that case.
    int m = 7;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(m);
    }
};

// An exported class whose key the reader decodes back.
struct angled {
    virtual ~angled() = default;
    int v = 3;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(v);
    }
};

// An exported class whose key needs escaping in an attribute.
struct quoted {
    virtual ~quoted() = default;
    int q = 1;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(q);
    }
};

// Registered below with track_always, so it gets an object_id even when saved by value. A second
// save of the same object then writes just a reference. Its default of 5 appears in the expected
// documents.
struct always_tracked {
    int a = 5;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(a);
    }
};

// Nodes link through raw pointers and own nothing, so whoever loads a graph of them must also
// arrange for its release. The self pointer makes the smallest possible cycle: an object that is
// referred to while its own members are still being loaded.
struct node {
    int value = 0;
    node* next = nullptr;
    node* self = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(value) & VANTLE_SERIALIZATION_NVP(next) & VANTLE_SERIALIZATION_NVP(self);
    }
};

// Class version 2 is registered for this type below. Member b exists in documents from version 2
// on, so a document saying version 1 leaves b as it was before the load.
struct versioned {
    int a = 0;
    int b = 0;
    // Starts at 99, a value that no test document carries, so a later 2 or 1 here must have come
    // through serialize.
    unsigned loaded_version = 99;
    template <class A>
    void serialize(A& ar, unsigned v) {
        ar& VANTLE_SERIALIZATION_NVP(a);
        if (v >= 2) {
            ar& VANTLE_SERIALIZATION_NVP(b);
        }
        // Runs when saving as well as when loading, because both share this function. A test that
        // wants the version found in the document must look at the object it loaded, not the one
        // it saved.
        loaded_version = v;
    }
};

// Saves and loads through separate functions. Just stored reaches the document, and load
// recomputes the other member from it: a stored 21 gives 42. An object that was saved but not
// loaded keeps derived_on_load at 0.
struct split {
    int stored = 0;
    int derived_on_load = 0;
    template <class A>
    void save(A& ar, unsigned) const {
        ar << VANTLE_SERIALIZATION_NVP(stored);
    }
    template <class A>
    void load(A& ar, unsigned) {
        ar >> VANTLE_SERIALIZATION_NVP(stored);
        derived_on_load = stored * 2;
    }
    // Supplies the serialize member that the class otherwise lacks and hands the call to save or
    // load according to the archive's direction.
    VANTLE_SERIALIZATION_SPLIT_MEMBER()
};

// The enumerators are neither zero-based nor adjacent, so a round trip of green has to preserve
// the value 5 rather than a position in the list.
enum class colour { red = 1, green = 5 };

// Values of every primitive kind the archive writes itself.
struct primitives {
    // The defaults differ in each field from the values that the primitives round trip fills in. A
    // field the reader skipped would therefore show up as a mismatch instead of passing by
    // accident.
    bool flag = false;
    char c = 0;
    signed char sc = 0;
    unsigned char uc = 0;
    wchar_t wc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned u = 0;
    long l = 0;
    unsigned long ul = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    float f = 0;
    double d = 0;
    long double ld = 0;
    colour hue = colour::red;
    std::string text;
    std::wstring wide;

    template <class A>
    void serialize(A& ar, unsigned) {
        // A member added to this struct must be added to this chain too, and to the comparisons in
        // the primitives round trip, or it goes untested.
        ar& VANTLE_SERIALIZATION_NVP(flag) & VANTLE_SERIALIZATION_NVP(c) & VANTLE_SERIALIZATION_NVP(sc) &
            VANTLE_SERIALIZATION_NVP(uc) & VANTLE_SERIALIZATION_NVP(wc) & VANTLE_SERIALIZATION_NVP(s) &
            VANTLE_SERIALIZATION_NVP(us) & VANTLE_SERIALIZATION_NVP(i) & VANTLE_SERIALIZATION_NVP(u) &
            VANTLE_SERIALIZATION_NVP(l) & VANTLE_SERIALIZATION_NVP(ul) & VANTLE_SERIALIZATION_NVP(ll) &
            VANTLE_SERIALIZATION_NVP(ull) & VANTLE_SERIALIZATION_NVP(f) & VANTLE_SERIALIZATION_NVP(d) &
            VANTLE_SERIALIZATION_NVP(ld) & VANTLE_SERIALIZATION_NVP(hue) & VANTLE_SERIALIZATION_NVP(text) &
            VANTLE_SERIALIZATION_NVP(wide);
    }
};

// Has no serialize member; the free function template after it does the work. That template sits
// in the same namespace as the struct, so argument-dependent lookup finds it from inside the
// library.
struct free_serialized {
    int x = 0;
};
template <class A>
void serialize(A& ar, free_serialized& f, unsigned) {
    // The element name is spelled out because f.x is not a plain identifier that could serve as a
    // tag.
    ar& make_nvp("x", f.x);
}

// The standard types the text archive's graphs use.
struct everything {
    // One member per standard container or wrapper, all saved in a single document, so a reader
    // that stops at the wrong place in one of them also spoils the members that follow.
    std::vector<int> ints;
    std::vector<bool> bits;
    std::vector<std::string> strings;
    std::array<short, 3> fixed{};
    int c_array[4] = {};
    std::list<double> doubles;
    std::deque<char> chars;
    std::map<std::string, int> ordered;
    std::multimap<int, std::string> multi;
    std::set<int> keys;
    std::multiset<std::string> multikeys;
    std::unordered_map<int, std::vector<int>> hashed;
    std::unordered_set<std::string> hashed_keys;
    std::pair<int, std::string> pair;
    std::optional<int> present;
    std::optional<std::string> absent;
    // Points to the base class, so loading it has to find the real class by its exported key. It
    // also makes the whole struct non-copyable, which is why the tests fill it in place.
    std::unique_ptr<shape> owned;
    free_serialized free_one;

    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(ints) & VANTLE_SERIALIZATION_NVP(bits) & VANTLE_SERIALIZATION_NVP(strings) &
            VANTLE_SERIALIZATION_NVP(fixed) & VANTLE_SERIALIZATION_NVP(c_array) & VANTLE_SERIALIZATION_NVP(doubles) &
            VANTLE_SERIALIZATION_NVP(chars) & VANTLE_SERIALIZATION_NVP(ordered) & VANTLE_SERIALIZATION_NVP(multi) &
            VANTLE_SERIALIZATION_NVP(keys) & VANTLE_SERIALIZATION_NVP(multikeys) & VANTLE_SERIALIZATION_NVP(hashed) &
            VANTLE_SERIALIZATION_NVP(hashed_keys) & VANTLE_SERIALIZATION_NVP(pair) & VANTLE_SERIALIZATION_NVP(present) &
            VANTLE_SERIALIZATION_NVP(absent) & VANTLE_SERIALIZATION_NVP(owned) & VANTLE_SERIALIZATION_NVP(free_one);
    }
};

}  // namespace xml_test

// These registrations stand outside the namespace and use qualified names. The string is the key
// written as class_name and looked up again on loading, so changing one breaks expected documents.
// Two keys contain markup characters on purpose: "ns::a&b<c>" is found again after reading, while
// the one with quotation marks is not.
VANTLE_CLASS_EXPORT_GUID(xml_test::circle, "circle")
VANTLE_CLASS_EXPORT_GUID(xml_test::square, "square")
VANTLE_CLASS_EXPORT_GUID(xml_test::derived_seven, "Derived")
VANTLE_CLASS_EXPORT_GUID(xml_test::quoted, "say \"q\" & <x>")
VANTLE_CLASS_EXPORT_GUID(xml_test::angled, "ns::a&b<c>")
VANTLE_CLASS_VERSION(xml_test::derived_seven, 1)
VANTLE_CLASS_TRACKING(xml_test::always_tracked, track_always)
VANTLE_CLASS_VERSION(xml_test::versioned, 2)

namespace {

using vantle::archive::archive_exception;
using vantle::archive::xml_archive_exception;
using vantle::archive::xml_iarchive;
using vantle::archive::xml_oarchive;
using vantle::archive::iterators::dataflow_exception;
using vantle::serialization::make_nvp;
using namespace xml_test;

// The exact bytes the writer emits before the first value. Output tests compare against it
// literally, the reader tests build their input from it, and the limited buffer test derives its
// character limit from its length.
const std::string prologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE vantle_serialization>\n"
    "<vantle_serialization signature=\"serialization::archive\" version=\"20\">\n";
// The first newline ends the root's end tag line, the second is the one written at the very end of
// the text. With the header skipped, the tag is gone but that last newline remains.
const std::string trailer = "</vantle_serialization>\n\n";

// ---- xmllint as the oracle of well-formedness ------------------------------

bool have_xmllint() {
    // The static makes the shell command run once per process; later calls reuse the answer. An
    // exit status of 0 means that the program was found and ran.
    static const bool found = std::system("xmllint --version >/dev/null 2>&1") == 0;
    return found;
}

// xmllint's complaints about a document, or "" when it accepts it.
std::string xmllint_errors(const std::string& document) {
    // This must be a writable array and not a pointer to a literal, because mkstemp replaces the
    // six X characters in place with the name it created.
    char path[] = "/tmp/vantle_xml_test_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        return "cannot create a temporary file";
    }
    // A short write counts as a failure. Otherwise xmllint would judge a truncated file and its
    // complaint would be blamed on the archive.
    const bool written = ::write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
    ::close(fd);
    std::string output;
    // Stays at -1 when the write or popen fails, so both end up reported as a failure rather than
    // as an accepted document.
    int status = -1;
    if (written) {
        // The complaints go to standard error, while popen captures standard output, so the two
        // are merged here. Without the redirection a rejection would come back with no text to
        // show.
        const std::string command = std::string("xmllint --noout ") + path + " 2>&1";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0) {
                output.append(buffer, n);
            }
            // pclose waits for the child and returns its exit status, which decides acceptance.
            // The text alone does not: output with a status of 0 still counts as accepted.
            status = ::pclose(pipe);
        }
    }
    ::unlink(path);
    // An empty result means acceptance to the callers, so a failure without any text is given some
    // here.
    if (status != 0 && output.empty()) {
        output = "xmllint failed";
    }
    return status == 0 ? std::string() : output;
}

// Does nothing when xmllint is absent, so the suite still runs there, with the byte comparisons as
// the remaining check. The lint test reports that situation as a skip.
void expect_well_formed(const std::string& document) {
    if (have_xmllint()) {
        EXPECT_EQ("", xmllint_errors(document)) << document;
    }
}

TEST(XmlArchiveLint, OracleIsInstalled) {
    if (!have_xmllint()) {
        GTEST_SKIP() << "xmllint not found (Debian package libxml2-utils): written documents are not checked";
    }
    // Mismatched tags must produce a complaint. If they did not, the checks of real documents
    // would pass whatever the writer produced.
    EXPECT_NE("", xmllint_errors("<a></b>"));
}

// Every document a test writes with its header passes through here, so
// each one is checked by xmllint.
template <class F>
std::string written(F f, unsigned flags = 0) {
    // The inner scope matters: the archive writes its trailer in its destructor, so the stream may
    // be read only after the archive is gone. Taking the string earlier would give a document
    // without its end.
    std::ostringstream os;
    {
        xml_oarchive oa(os, flags);
        f(oa);
    }
    // Without a header there is no root element. A text such as two sibling elements is not a
    // document in XML's sense, so xmllint would reject it even when the archive wrote it
    // correctly.
    if ((flags & vantle::archive::skip_header) == 0) {
        expect_well_formed(os.str());
    }
    return os.str();
}

// A named value for saving, temporaries included.
template <class T>
vantle::serialization::nvp<const T> nv(const char* name, const T& value) {
    // The const reference binds a temporary until the end of the full expression, which is long
    // enough for a call such as oa << nv("a", 5). Storing the result in a variable for later use
    // is a different matter.
    return make_nvp(name, value);
}

template <class T>
void round_trip(const T& in, T& out, unsigned flags = 0) {
    // Saves under the fixed name "value" and loads under the same name with the same flags. The
    // flags have to match: a reader that expects a header cannot start on text written with
    // skip_header.
    const std::string document = written([&](xml_oarchive& oa) { oa << make_nvp("value", in); }, flags);
    std::istringstream is(document);
    xml_iarchive ia(is, flags);
    ia >> make_nvp("value", out);
}

// ---- the writer ------------------------------------------------------------

TEST(XmlArchiveOutput, DocumentedLayouts) {
    // Each case pairs a function that saves something with the complete text expected from it,
    // header and trailer included. Comparing whole documents also pins down tabs, line breaks and
    // attribute order, which an XML parser would not care about.
    struct Case {
        const char* name;
        std::function<void(xml_oarchive&)> save;
        std::string expected;
    };
    // Builds one full base64 line. 19 groups of 4 characters are 76 columns and stand for 57
    // bytes. The block in the binary case has 58 bytes, so one byte is left for a second line; its
    // value is 57 % 3 = 0, which encodes as "AA==".
    std::string line76;
    for (int i = 0; i < 19; ++i) {
        line76 += "AAEC";  // bytes 0, 1, 2 repeated
    }
    const Case cases[] = {
        {"empty archive", [](xml_oarchive&) {}, prologue + trailer},
        {"one int", [](xml_oarchive& oa) { oa << nv("a", 5); }, prologue + "<a>5</a>\n" + trailer},
        {"tracked object by value",
         [](xml_oarchive& oa) {
             // The object is a local of the lambda, but the archive tracks objects within one
             // save, and the expected text shows the first tracked object numbered "_0".
             const always_tracked obj;
             oa << VANTLE_SERIALIZATION_NVP(obj);
         },
         prologue + "<obj class_id=\"0\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">\n\t<a>5</a>\n</obj>\n" +
             trailer},
        {"the same object twice by value",
         [](xml_oarchive& oa) {
             const always_tracked obj;
             oa << make_nvp("x", obj) << make_nvp("y", obj);
         },
         prologue +
             "<x class_id=\"0\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">\n\t<a>5</a>\n</x>\n"
             "<y object_id_reference=\"_0\"></y>\n" +
             trailer},
        {"a pointer and a second pointer to the same object",
         [](xml_oarchive& oa) {
             // The pointed-to object is written out once, with its class name, version 1 and
             // object id. The second pointer shrinks to an element that refers back to both the
             // class and the object.
             const derived_seven d;
             const derived_seven* p = &d;
             oa << VANTLE_SERIALIZATION_NVP(p) << make_nvp("q", p);
         },
         prologue +
             "<p class_id=\"0\" class_name=\"Derived\" tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
             "\t<m>7</m>\n"
             "</p>\n"
             "<q class_id_reference=\"0\" object_id_reference=\"_0\"></q>\n" +
             trailer},
        {"null pointer",
         [](xml_oarchive& oa) {
             // A null pointer still produces an element, marked by class_id -1 and otherwise
             // empty, so the reader has something to consume and the values after it stay aligned.
             const node* p = nullptr;
             oa << VANTLE_SERIALIZATION_NVP(p);
         },
         prologue + "<p class_id=\"-1\"></p>\n" + trailer},
        {"escaped strings",
         [](xml_oarchive& oa) {
             // Five characters are replaced by entities, while tab and newline pass through
             // unchanged. The reader must return the same string in both cases.
             oa << nv("s", std::string("a<b&c")) << nv("all", std::string("\"&'<>"));
             oa << nv("kept", std::string("tab\tnew\nline"));
         },
         prologue + "<s>a&lt;b&amp;c</s>\n<all>&quot;&amp;&apos;&lt;&gt;</all>\n<kept>tab\tnew\nline</kept>\n" +
             trailer},
        {"escaped class name",
         [](xml_oarchive& oa) {
             const quoted x;
             const quoted* p = &x;
             oa << VANTLE_SERIALIZATION_NVP(p);
         },
         prologue +
             "<p class_id=\"0\" class_name=\"say &quot;q&quot; &amp; &lt;x&gt;\" tracking_level=\"1\" "
             "version=\"0\" object_id=\"_0\">\n\t<q>1</q>\n</p>\n" +
             trailer},
        {"wide text as UTF-8", [](xml_oarchive& oa) { oa << nv("w", std::wstring(L"\u00e9<\U0001F600")); },
         prologue + "<w>\xc3\xa9&lt;\xf0\x9f\x98\x80</w>\n" + trailer},
        {"nesting indents by depth",
         [](xml_oarchive& oa) {
             // Two bare elements opened by hand put the object at depth two and its member at
             // depth three, so the member's line starts with three tabs. Starts and ends must be
             // balanced and carry matching names.
             const split inner;
             oa.save_start("outer");
             oa.save_start("middle");
             oa << make_nvp("inner", inner);
             oa.save_end("middle");
             oa.save_end("outer");
         },
         prologue +
             "<outer>\n\t<middle>\n\t\t<inner class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
             "\t\t\t<stored>0</stored>\n\t\t</inner>\n\t</middle>\n</outer>\n" +
             trailer},
        {"binary blocks",
         [](xml_oarchive& oa) {
             // The length is one more than a full line's 57 bytes, the smallest size that forces a
             // line break and also needs padding.
             std::vector<unsigned char> bytes(58);
             for (std::size_t i = 0; i < bytes.size(); ++i) {
                 bytes[i] = static_cast<unsigned char>(i % 3);
             }
             oa.save_start("b");
             oa.save_binary(bytes.data(), bytes.size());
             oa.save_end("b");
             oa.save_start("e");
             // A size of zero writes no data but still breaks the line, which gives an element
             // holding a single newline.
             oa.save_binary(bytes.data(), 0);
             oa.save_end("e");
         },
         prologue + "<b>\n" + line76 + "\nAA==\n</b>\n<e>\n</e>\n" + trailer},
        {"no name, no element", [](xml_oarchive& oa) { oa << nv(nullptr, 3); }, prologue + "3" + trailer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, written(c.save));
    }
}

// Two elements come out side by side with no root around them. The boolean is written as the digit
// 1, and one newline follows the last element's own.
TEST(XmlArchiveOutput, SkipHeaderWritesNeitherHeaderNorTrailer) {
    const std::string text =
        written([](xml_oarchive& oa) { oa << nv("a", 1) << nv("b", true); }, vantle::archive::skip_header);
    // The text primitive's final newline only.
    EXPECT_EQ("<a>1</a>\n<b>1</b>\n\n", text);
}

TEST(XmlArchiveOutput, TagNamesAreChecked) {
    // Names that would break the markup, plus the empty string. An empty name is an error, whereas
    // a null name, shown in the layout table, means that no element is written at all.
    const char* refused[] = {"a b", "a<b", "a>b", "a/b", "a\"b", "a&b", "tab\t", ""};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        std::ostringstream os;
        xml_oarchive oa(os);
        // Taken after construction, so it holds the header. Comparing with it later proves that
        // the name is checked before the first character of the tag goes out, and not halfway
        // through.
        const std::string before = os.str();
        try {
            oa << nv(name, 1);
            ADD_FAILURE() << "no exception";
        } catch (const xml_archive_exception& e) {
            EXPECT_STREQ("Invalid XML tag name", e.what());
        }
        // Nothing of the element was written.
        EXPECT_EQ(before, os.str());
        EXPECT_THROW(oa.save_end(name), xml_archive_exception);
        EXPECT_EQ(before, os.str());
    }
    // Written as given, even where a reader would object.
    const char* accepted[] = {"x.y:z-1", "1starts_with_digit", "-", "\xc3\xa9t\xc3\xa9"};
    for (const char* name : accepted) {
        SCOPED_TRACE(name);
        std::ostringstream os;
        {
            xml_oarchive oa(os, vantle::archive::skip_header);
            oa << nv(name, 1);
        }
        EXPECT_EQ("<" + std::string(name) + ">1</" + name + ">\n\n", os.str());
    }
}

TEST(XmlArchiveOutput, AttributeNames) {
    using namespace vantle::archive;
    EXPECT_STREQ("signature", VANTLE_ARCHIVE_XML_SIGNATURE());
    EXPECT_STREQ("version", VANTLE_ARCHIVE_XML_VERSION());
    EXPECT_STREQ("object_id", VANTLE_ARCHIVE_XML_OBJECT_ID());
    EXPECT_STREQ("object_id_reference", VANTLE_ARCHIVE_XML_OBJECT_REFERENCE());
    EXPECT_STREQ("class_id", VANTLE_ARCHIVE_XML_CLASS_ID());
    EXPECT_STREQ("class_id_reference", VANTLE_ARCHIVE_XML_CLASS_ID_REFERENCE());
    EXPECT_STREQ("class_name", VANTLE_ARCHIVE_XML_CLASS_NAME());
    EXPECT_STREQ("tracking_level", VANTLE_ARCHIVE_XML_TRACKING());
}

// The archive is destroyed while the exception passes through. Its destructor then leaves the
// trailer out, so a document abandoned halfway does not look like a complete one.
TEST(XmlArchiveOutput, NoTrailerWhileAnExceptionUnwinds) {
    std::ostringstream os;
    try {
        xml_oarchive oa(os);
        oa << nv("a", 1);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(prologue + "<a>1</a>\n", os.str());
}

TEST(XmlArchiveOutput, FailedStreamIsReported) {
    // One entry per way of writing: a named value, an end tag, a bare number, a bare string, and
    // an attribute with a numeric or a text value. Each has to notice the failed stream by itself.
    const std::function<void(xml_oarchive&)> writes[] = {
        [](xml_oarchive& oa) { oa << nv("a", 1); },
        [](xml_oarchive& oa) { oa.save_end("a"); },
        [](xml_oarchive& oa) { oa.save(2.5); },
        [](xml_oarchive& oa) { oa.save(std::string("x")); },
        [](xml_oarchive& oa) { oa.write_attribute("n", 1, "=\""); },
        [](xml_oarchive& oa) { oa.write_attribute("n", "text"); },
    };
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(i);
        std::ostringstream os;
        xml_oarchive oa(os);
        // Set after construction, so that the header has already been written and the failure
        // belongs to the call under test. The archive is then destroyed with the stream still bad,
        // which must not throw either.
        os.setstate(std::ios_base::badbit);
        try {
            writes[i](oa);
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::output_stream_error, e.code);
        }
    }
}

// Fails every write after the first limit characters; throws when asked.
class limited_buffer : public std::streambuf {
public:
    // The buffer has no put area, so each character written arrives in overflow one at a time.
    // That makes the limit exact to the character.
    explicit limited_buffer(std::size_t limit) : m_left(limit) {}
    std::string text;

protected:
    int_type overflow(int_type c) override {
        // Returning end-of-file is how a stream buffer reports failure; the stream answers by
        // setting badbit. If its exception mask contains badbit, that becomes a throw.
        if (m_left == 0 || traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::eof();
        }
        --m_left;
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t m_left;
};

TEST(XmlArchiveOutput, StreamThatThrowsDoesNotEscapeTheDestructor) {
    // The two extra characters are used up by "<a", so the first write to fail is one made by the
    // destructor. The order is delicate: switching badbit exceptions on throws at once if the bit
    // is already set, so the stream must still be good after save_start.
    limited_buffer buffer(prologue.size() + 2);
    std::ostream os(&buffer);
    os.exceptions(std::ios_base::badbit);
    EXPECT_NO_THROW({
        xml_oarchive oa(os);
        os.exceptions(std::ios_base::goodbit);
        oa.save_start("a");
        os.exceptions(std::ios_base::badbit);
    });
    // Shows that the header and the opened tag got through and that nothing after them did, so the
    // destructor really met the failing stream.
    EXPECT_EQ(prologue + "<a", buffer.text);
}

// A buffer whose every write throws, as a device may.
class throwing_buffer : public std::streambuf {
protected:
    // With no put area, the first character written already lands here and throws. The stream's
    // own output functions catch such an exception and turn it into badbit, unless the mask asks
    // for a throw.
    int_type overflow(int_type) override { throw std::runtime_error("device gone"); }
};

TEST(XmlArchiveOutput, BufferThatThrowsFailsTheStream) {
    throwing_buffer buffer;
    std::ostream os(&buffer);
    {
        // Caught as the stream's own writes catch it: badbit, then the next
        // checked write reports it.
        xml_oarchive oa(os, vantle::archive::skip_header);
        oa.save_start("a");
        // The first call fails without raising anything; the state bit is the one trace it leaves.
        // The checked write that follows turns that bit into an archive_exception.
        EXPECT_TRUE(os.bad());
        try {
            oa.save(1);
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::output_stream_error, e.code);
        }
    }
    // Passed on when the caller asked the stream for exceptions.
    os.clear();
    os.exceptions(std::ios_base::badbit);
    xml_oarchive oa(os, vantle::archive::skip_header);
    // The exception must arrive with its original type, runtime_error, and not as the stream's own
    // failure class or an archive_exception.
    EXPECT_THROW(oa.save_start("a"), std::runtime_error);
    // Takes badbit out of the mask before oa goes out of scope, so what the destructor still
    // writes is not raised again through the stream.
    os.exceptions(std::ios_base::goodbit);
}

// ---- round trips -----------------------------------------------------------

TEST(XmlArchiveRoundTrip, Primitives) {
    // Uses the extreme values of the integer types, where a wrong intermediate type would overflow
    // or lose the sign. For instance, -128 and 255 fail if the two narrow character types are
    // confused.
    primitives p;
    p.flag = true;
    p.c = 'A';
    p.sc = -128;
    p.uc = 255;
    p.wc = L'\U0010FFFF';
    p.s = -32768;
    p.us = 65535;
    p.i = std::numeric_limits<int>::min();
    p.u = std::numeric_limits<unsigned>::max();
    p.l = std::numeric_limits<long>::min();
    p.ul = std::numeric_limits<unsigned long>::max();
    p.ll = std::numeric_limits<long long>::min();
    p.ull = std::numeric_limits<unsigned long long>::max();
    // One third has no finite binary form, and the comparison below is exact, so the writer must
    // emit enough digits to identify the float: nine significant digits are sufficient for the
    // usual 32-bit format.
    p.f = 1.0f / 3.0f;
    p.d = -1e300;
    p.ld = std::numeric_limits<long double>::max();
    p.hue = colour::green;
    // Covers the five escaped characters together with newline, tab and carriage return. A
    // conforming XML parser would normalise the bare carriage return to a newline; this reader
    // must give it back unchanged.
    p.text = "<with> \"all\" & 'specials'\n\tand\r blanks";
    p.wide = L"wide \u00e9 & \U0001F600";
    primitives r;
    round_trip(p, r);
    EXPECT_EQ(p.flag, r.flag);
    EXPECT_EQ(p.c, r.c);
    EXPECT_EQ(p.sc, r.sc);
    EXPECT_EQ(p.uc, r.uc);
    EXPECT_EQ(p.wc, r.wc);
    EXPECT_EQ(p.s, r.s);
    EXPECT_EQ(p.us, r.us);
    EXPECT_EQ(p.i, r.i);
    EXPECT_EQ(p.u, r.u);
    EXPECT_EQ(p.l, r.l);
    EXPECT_EQ(p.ul, r.ul);
    EXPECT_EQ(p.ll, r.ll);
    EXPECT_EQ(p.ull, r.ull);
    EXPECT_EQ(p.f, r.f);
    EXPECT_EQ(p.d, r.d);
    EXPECT_EQ(p.ld, r.ld);
    EXPECT_EQ(p.hue, r.hue);
    EXPECT_EQ(p.text, r.text);
    EXPECT_EQ(p.wide, r.wide);
}

// Subnormal long doubles, which the standard library's conversion refuses,
// read back as written.
TEST(XmlArchiveRoundTrip, LongDoubleSubnormals) {
    // The first value is the smallest positive one. The second is negative and has many
    // significant bits below the normal range, so both sign and precision are tested.
    for (long double v : {std::numeric_limits<long double>::denorm_min(),
                          -std::numeric_limits<long double>::min() / 7}) {
        long double back = 0;
        round_trip(v, back);
        EXPECT_EQ(back, v);
    }
}

// Fills each container with at least one awkward element, such as an empty string, a NUL
// character, a subnormal double or an empty nested vector, then compares member by member.
TEST(XmlArchiveRoundTrip, StandardTypes) {
    everything e;
    e.ints = {1, -2, 3, std::numeric_limits<int>::min()};
    e.bits = {true, false, true};
    e.strings = {"", " ", "x<y"};
    e.fixed = {{1, -1, 32767}};
    e.c_array[3] = 44;
    e.doubles = {0.1, -1e300, 5e-324};
    e.chars = {'a', '\0', '\xff'};
    e.ordered = {{"one", 1}, {"two & three", 2}};
    // Two entries share a key. The multimap comparison is sensitive to their order, so the reader
    // must keep them in the order they were written.
    e.multi = {{1, "a"}, {1, "b"}};
    e.keys = {3, 1, 2};
    e.multikeys = {"a", "a", "b"};
    e.hashed = {{1, {1, 2}}, {2, {}}};
    e.hashed_keys = {"p", "q"};
    e.pair = {7, "seven"};
    e.present = 12;
    // The raw pointer is kept just to set the members of the derived class; e.owned takes over the
    // object a few lines down.
    auto* c = new circle;
    c->id = 9;
    c->r = 4.5;
    e.owned.reset(c);
    e.free_one.x = 31;
    everything r;
    // Gives the target a value beforehand, so that loading an empty optional has to clear it. With
    // a default-constructed target, a reader that did nothing would pass.
    r.absent = "stale";
    round_trip(e, r);
    EXPECT_EQ(e.ints, r.ints);
    EXPECT_EQ(e.bits, r.bits);
    EXPECT_EQ(e.strings, r.strings);
    EXPECT_EQ(e.fixed, r.fixed);
    EXPECT_EQ(44, r.c_array[3]);
    EXPECT_EQ(e.doubles, r.doubles);
    EXPECT_EQ(e.chars, r.chars);
    EXPECT_EQ(e.ordered, r.ordered);
    EXPECT_EQ(e.multi, r.multi);
    EXPECT_EQ(e.keys, r.keys);
    EXPECT_EQ(e.multikeys, r.multikeys);
    EXPECT_EQ(e.hashed, r.hashed);
    EXPECT_EQ(e.hashed_keys, r.hashed_keys);
    EXPECT_EQ(e.pair, r.pair);
    EXPECT_EQ(e.present, r.present);
    EXPECT_FALSE(r.absent.has_value());
    // The static type is shape, so success here means that the exported key led the reader to
    // construct a circle.
    auto* rc = dynamic_cast<circle*>(r.owned.get());
    ASSERT_NE(nullptr, rc);
    EXPECT_EQ(9, rc->id);
    EXPECT_EQ(4.5, rc->r);
    EXPECT_EQ(31, r.free_one.x);
}

// Elements loaded aside and moved into their container are followed by the
// pointers loaded after them.
TEST(XmlArchiveRoundTrip, PointersIntoContainersFollowTheElements) {
    std::map<int, always_tracked> m;
    m[1].a = 10;
    m[2].a = 20;
    std::vector<always_tracked> v(3);
    v[2].a = 30;
    // Both pointers refer to elements inside the containers. The containers must be filled by now,
    // since growing the vector would move its elements and leave pv dangling.
    const always_tracked* pm = &m[2];
    const always_tracked* pv = &v[2];
    // The containers are saved before the pointers, so the pointers are written as references to
    // objects already in the document. The load further down has to follow the same order.
    const std::string document = written([&](xml_oarchive& oa) {
        oa << VANTLE_SERIALIZATION_NVP(m) << VANTLE_SERIALIZATION_NVP(v) << VANTLE_SERIALIZATION_NVP(pm)
           << VANTLE_SERIALIZATION_NVP(pv);
    });
    std::map<int, always_tracked> rm;
    std::vector<always_tracked> rv;
    always_tracked* rpm = nullptr;
    always_tracked* rpv = nullptr;
    std::istringstream is(document);
    xml_iarchive ia(is);
    ia >> make_nvp("m", rm) >> make_nvp("v", rv) >> make_nvp("pm", rpm) >> make_nvp("pv", rpv);
    // Compares addresses, not values: the reader must hand out the element's final place in the
    // container. Key 2 is already present, so the subscript finds it and inserts nothing.
    EXPECT_EQ(&rm[2], rpm);
    EXPECT_EQ(&rv[2], rpv);
    EXPECT_EQ(20, rpm->a);
    EXPECT_EQ(30, rpv->a);
}

TEST(XmlArchiveRoundTrip, FloatingPointEndsAtTheEndTag) {
    // The text of a number is followed directly by "</value>", so the conversion has to stop at
    // the < sign. Infinity matters here because its text consists of letters rather than digits.
    const double values[] = {0.1,
                             1.0 / 3.0,
                             -0.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        SCOPED_TRACE(v);
        double r = 0;
        round_trip(v, r);
        // Compares bytes because == treats -0.0 and 0.0 as equal and would hide a lost sign.
        EXPECT_EQ(0, std::memcmp(&v, &r, sizeof v));
    }
    double nan = 0;
    // Handled apart from the list, since NaN is unequal even to itself and its exact bits need not
    // survive the trip through text.
    round_trip(std::numeric_limits<double>::quiet_NaN(), nan);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(XmlArchiveRoundTrip, ClassVersionAndSplitMembers) {
    versioned v;
    v.a = 1;
    v.b = 2;
    versioned rv;
    round_trip(v, rv);
    EXPECT_EQ(1, rv.a);
    EXPECT_EQ(2, rv.b);
    // The 2 must come from the document, because rv started with 99.
    EXPECT_EQ(2u, rv.loaded_version);
    split s;
    s.stored = 21;
    split rs;
    round_trip(s, rs);
    // The source's derived_on_load is still 0, so 42 can come only from the load function doubling
    // 21.
    EXPECT_EQ(42, rs.derived_on_load);
}

TEST(XmlArchiveRoundTrip, GraphWithCyclesAndSelfPointers) {
    // The two nodes point at each other and at themselves. Saving ends because an object already
    // written is replaced by a reference; following the pointers naively would not stop.
    node a, b;
    a.value = 1;
    b.value = 2;
    a.next = &b;
    b.next = &a;
    a.self = &a;
    b.self = &b;
    const node* pa = &a;
    node* ra = nullptr;
    const std::string document = written([&](xml_oarchive& oa) { oa << make_nvp("a", pa); });
    std::istringstream is(document);
    xml_iarchive ia(is);
    ia >> make_nvp("a", ra);
    ASSERT_NE(nullptr, ra);
    node* rb = ra->next;
    ASSERT_NE(nullptr, rb);
    EXPECT_EQ(1, ra->value);
    EXPECT_EQ(2, rb->value);
    EXPECT_EQ(ra, rb->next);
    // For this to hold, the reader has to know a node's address before it loads that node's
    // members, since the reference to it appears inside its own element.
    EXPECT_EQ(ra, ra->self);
    EXPECT_EQ(rb, rb->self);
    // No smart pointer owns the loaded nodes, so the archive is asked to delete what it created.
    // Both ra and rb dangle afterwards, which is why this comes last.
    ia.delete_created_pointers();
}

TEST(XmlArchiveRoundTrip, SharedAndPolymorphicPointers) {
    auto shared_circle = std::make_shared<circle>();
    shared_circle->id = 1;
    shared_circle->r = 0.5;
    auto outer = std::make_shared<square>();
    outer->id = 2;
    outer->label = "outer & <inner>";
    outer->inner = shared_circle;
    // The circle is reachable three ways: as a, as c, and as the inner member of b. The empty d
    // adds a null pointer to the same document.
    std::shared_ptr<shape> a = shared_circle, b = outer, c = shared_circle, d;
    const std::string document = written([&](xml_oarchive& oa) {
        oa << VANTLE_SERIALIZATION_NVP(a) << VANTLE_SERIALIZATION_NVP(b) << VANTLE_SERIALIZATION_NVP(c)
           << VANTLE_SERIALIZATION_NVP(d);
    });
    // The last target starts out non-null, so loading the null pointer has to reset it and not
    // merely leave it alone.
    std::shared_ptr<shape> ra, rb, rc, rd = outer;
    {
        std::istringstream is(document);
        xml_iarchive ia(is);
        ia >> make_nvp("a", ra) >> make_nvp("b", rb) >> make_nvp("c", rc) >> make_nvp("d", rd);
    }
    auto* lc = dynamic_cast<circle*>(ra.get());
    auto* ls = dynamic_cast<square*>(rb.get());
    ASSERT_NE(nullptr, lc);
    ASSERT_NE(nullptr, ls);
    EXPECT_EQ(1, lc->id);
    EXPECT_EQ(0.5, lc->r);
    EXPECT_EQ(2, ls->id);
    EXPECT_EQ("outer & <inner>", ls->label);
    EXPECT_EQ(ra, rc);
    EXPECT_EQ(ra, ls->inner);
    EXPECT_EQ(nullptr, rd);
    // The three owners are ra, rc and the square's inner. The count is taken after the block has
    // destroyed the reader, so a reference held by the archive cannot inflate it.
    EXPECT_EQ(3, ra.use_count());
}

TEST(XmlArchiveRoundTrip, BinaryBlocksAtDepth) {
    // The sizes cover the three remainders of base64's 3-byte groups and both sides of the 57-byte
    // line: 57 fills one line, 58 starts a second, and 200 needs four, since 200 = 3 * 57 + 29.
    for (std::size_t count : {0u, 1u, 2u, 3u, 57u, 58u, 200u}) {
        SCOPED_TRACE(count);
        std::vector<unsigned char> bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<unsigned char>(i * 37 + 11);
        }
        const std::string document = written([&](xml_oarchive& oa) {
            oa.save_start("outer");
            oa.save_start("b");
            oa.save_binary(bytes.data(), count);
            oa.save_end("b");
            // A value right behind the block shows whether the reader consumed exactly the block,
            // including its padding and line breaks. Stopping early or late would make the next
            // tag unreadable.
            oa << nv("after", 9);
            oa.save_end("outer");
        });
        std::istringstream is(document);
        xml_iarchive ia(is);
        // Prefilled with a pattern, so bytes that the reader failed to store do not pass as zeros.
        std::vector<unsigned char> back(count, 0xAA);
        int after = 0;
        ia.load_start("outer");
        ia.load_start("b");
        ia.load_binary(back.data(), count);
        ia.load_end("b");
        ia >> make_nvp("after", after);
        ia.load_end("outer");
        EXPECT_EQ(bytes, back);
        EXPECT_EQ(9, after);
    }
}

// Wide text in a narrow XML archive is read back as the UTF-8 the
// writer stored, whatever the C library's locale.
TEST(XmlArchiveRoundTrip, WideTextIsUtf8) {
    const std::wstring texts[] = {L"", L"\u00e9", L"\U0001F600 and \u4e2d", L"&<>\"'"};
    for (const std::wstring& w : texts) {
        // The old contents must be replaced even when the stored text is empty.
        std::wstring r = L"stale";
        round_trip(w, r);
        EXPECT_TRUE(w == r);
    }
    const std::string document = written([](xml_oarchive& oa) {
        oa.save_start("w");
        oa.save(L"\u00e9t\u00e9");
        oa.save_end("w");
    });
    std::istringstream is(document);
    xml_iarchive ia(is);
    // Three characters and the terminator fill the four elements exactly. The capacity counts wide
    // characters and not UTF-8 bytes, of which this text has five.
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    ia.load_start("w");
    ia.load(buffer, 4);
    EXPECT_STREQ(L"\u00e9t\u00e9", buffer);
}

// ---- the reader's grammar --------------------------------------------------

std::string with_prologue(const std::string& body) {
    // Input from here is deliberately not run through xmllint, since many of the bodies are
    // malformed. The end of the document also differs slightly in its newlines from what the
    // writer produces.
    return prologue + body + "\n</vantle_serialization>\n";
}

// The code of the exception loading the document raises: archive codes as
// they are, XML codes plus 100, dataflow codes plus 200, 0 for none.
int code_of(const std::string& document, const std::function<void(xml_iarchive&)>& load, unsigned flags = 0,
            std::string* message = nullptr) {
    try {
        // The archive is built inside the try because the header is read on construction; the
        // header cases fail or succeed without loading a value.
        std::istringstream is(document);
        xml_iarchive ia(is, flags);
        load(ia);
    } catch (const xml_archive_exception& e) {
        if (message != nullptr) {
            *message = e.what();
        }
        // XML errors are told apart by their text. The syntax message must match in full and gives
        // 100. For a mismatch the first 26 characters are compared, because the tag's name follows
        // them, and the result is 101. Other XML errors give 102. The message pointer is left
        // untouched on success.
        return 100 + static_cast<int>(std::strcmp(e.what(), "unrecognized XML syntax") == 0           ? 0
                                      : std::strncmp(e.what(), "XML start/end tag mismatch", 26) == 0 ? 1
                                                                                                      : 2);
    } catch (const archive_exception& e) {
        if (message != nullptr) {
            *message = e.what();
        }
        return e.code;
    } catch (const dataflow_exception& e) {
        return 200 + e.code;
    }
    return 0;
}

constexpr int unrecognized_syntax = 100;
constexpr int tag_mismatch = 101;

TEST(XmlArchiveInput, GrammarTable) {
    // Shared by the loaders below: each leaves its result here as a string, so one table can
    // compare text, numbers and versions in the same way.
    std::string loaded;
    versioned v;
    auto a_string = [&](xml_iarchive& ia) { ia >> make_nvp("x", loaded); };
    auto a_versioned = [&](xml_iarchive& ia) {
        // Resets the object, so a b missing from the document reads as 0 and not as the previous
        // case's value. The result is "a,b,version"; a version 1 document with a = 3 gives
        // "3,0,1".
        v = versioned();
        ia >> make_nvp("v", v);
        loaded = std::to_string(v.a) + "," + std::to_string(v.b) + "," + std::to_string(v.loaded_version);
    };
    // Loads a number one level down. End-tag names are compared there but not at the top level, so
    // the table has </j> closing i refused, while </other> closing outer is accepted.
    auto in_outer = [&](xml_iarchive& ia) {
        int i = 0;
        ia.load_start("outer");
        ia >> make_nvp("i", i);
        ia.load_end("outer");
        loaded = std::to_string(i);
    };
    // Loads no value, so what such a case tests is the header.
    auto nothing = [&](xml_iarchive&) { loaded = "ok"; };
    const std::string root_v20 = "<vantle_serialization signature=\"serialization::archive\" version=\"20\">\n";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
    const std::string doctype = "<!DOCTYPE vantle_serialization>\n";
    struct Case {
        const char* name;
        std::string document;
        std::function<void(xml_iarchive&)> load;
        int code;
        std::string value;
    };
    // Some numbers in the table: &#321; is 256 + 65, and its low 8 bits, 65, give "A". 4294967296
    // is 2 to the 32nd and no longer fits a 32-bit reference. Class ids run from -32768 to 32767,
    // so 32768 is the first one refused. 2147483648 is one more than the largest 32-bit int.
    const Case cases[] = {
        // Text content.
        {"entities", with_prologue("<x>a&lt;b&gt;c&amp;d&apos;e&quot;f</x>"), a_string, 0, "a<b>c&d'e\"f"},
        {"decimal and hex references", with_prologue("<x>&#65;&#x42;&#x6a;&#X41;</x>"), a_string, unrecognized_syntax,
         ""},
        {"references", with_prologue("<x>&#65;&#x42;&#x6a;</x>"), a_string, 0, "ABj"},
        {"reference keeps the low 8 bits", with_prologue("<x>&#321;</x>"), a_string, 0, "A"},
        {"unknown entity", with_prologue("<x>&foo;</x>"), a_string, unrecognized_syntax, ""},
        {"bare ampersand", with_prologue("<x>a & b</x>"), a_string, unrecognized_syntax, ""},
        {"empty reference", with_prologue("<x>&#;</x>"), a_string, unrecognized_syntax, ""},
        {"reference too large", with_prologue("<x>&#4294967296;</x>"), a_string, unrecognized_syntax, ""},
        {"quotes and > are character data", with_prologue("<x>\"q\" > 'a'</x>"), a_string, 0, "\"q\" > 'a'"},
        {"control characters are character data", with_prologue("<x>a\x01\x7f\x1f</x>"), a_string, 0, "a\x01\x7f\x1f"},
        {"empty content", with_prologue("<x></x>"), a_string, 0, ""},
        // Attributes.
        {"attributes in the written order",
         with_prologue("<v class_id=\"0\" tracking_level=\"0\" version=\"2\"><a>1</a><b>2</b></v>"), a_versioned, 0,
         "1,2,2"},
        {"attributes reversed",
         with_prologue("<v version=\"2\" tracking_level=\"0\" class_id=\"0\"><a>1</a><b>2</b></v>"), a_versioned, 0,
         "1,2,2"},
        {"blanks around = and before >",
         with_prologue("<v\n class_id = \"0\"\ttracking_level=\"0\" version =\"1\" >\n<a>3</a >\n</v >"), a_versioned,
         0, "3,0,1"},
        {"unknown attribute with empty value",
         with_prologue("<v class_id=\"0\" note=\"\" tracking_level=\"0\" version=\"2\"><a>1</a><b>2</b></v>"),
         a_versioned, 0, "1,2,2"},
        {"unknown attribute with a value",
         with_prologue("<v class_id=\"0\" note=\"x\" tracking_level=\"0\" version=\"2\"><a>1</a><b>2</b></v>"),
         a_versioned, archive_exception::input_stream_error, ""},
        {"object id without underscore",
         with_prologue("<v class_id=\"0\" tracking_level=\"0\" version=\"2\" object_id=\"3\"><a>1</a></v>"),
         a_versioned, archive_exception::input_stream_error, ""},
        {"class id out of range",
         with_prologue("<v class_id=\"32768\" tracking_level=\"0\" version=\"2\"><a>1</a><b>2</b></v>"), a_versioned,
         archive_exception::input_stream_error, ""},
        {"class id at the limits",
         with_prologue("<v class_id=\"32767\" class_id_reference=\"-32768\" tracking_level=\"0\" version=\"2\">"
                       "<a>1</a><b>2</b></v>"),
         a_versioned, 0, "1,2,2"},
        {"attribute without a blank before it",
         with_prologue("<v class_id=\"0\"tracking_level=\"0\" version=\"2\"></v>"), a_versioned,
         archive_exception::input_stream_error, ""},
        {"start tag where text was expected", with_prologue("<x>5</x>"), in_outer,
         archive_exception::input_stream_error, ""},
        // End tags.
        {"end tag mismatch at depth", with_prologue("<outer><i>1</j></outer>"), in_outer, tag_mismatch, ""},
        {"outer end tag mismatch at depth", with_prologue("<outer><i>1</i></other>"), in_outer, 0, "1"},
        {"end tag mismatch at top level", with_prologue("<x>text</y>"), a_string, 0, "text"},
        {"end tag that is not one", with_prologue("<x>text<y>"), a_string, archive_exception::input_stream_error, ""},
        {"name starting with a digit", with_prologue("<1x>a</1x>"), a_string, archive_exception::input_stream_error,
         ""},
        {"name with a byte above 127", with_prologue("<\xc3\xa9>a</\xc3\xa9>"), a_string,
         archive_exception::input_stream_error, ""},
        {"end tag name prefix", with_prologue("<outer><i>1</ii></outer>"), in_outer, tag_mismatch, ""},
        // The header.
        {"version before signature",
         decl + doctype + "<vantle_serialization version=\"20\" signature=\"serialization::archive\">\n", nothing, 0,
         "ok"},
        {"signature prefix", decl + doctype + "<vantle_serialization signature=\"serialization\" version=\"20\">",
         nothing, 0, "ok"},
        {"signature too long",
         decl + doctype + "<vantle_serialization signature=\"serialization::archiveX\" version=\"20\">", nothing,
         archive_exception::invalid_signature, ""},
        {"other signature", decl + doctype + "<vantle_serialization signature=\"serial_x\" version=\"20\">", nothing,
         archive_exception::invalid_signature, ""},
        {"no xml declaration", doctype + root_v20, nothing, unrecognized_syntax, ""},
        {"xml version 1.1", "<?xml version=\"1.1\"?>" + doctype + root_v20, nothing, unrecognized_syntax, ""},
        {"short xml declaration", "<?xml version=\"1.0\"?>" + doctype + root_v20, nothing, 0, "ok"},
        {"no doctype", decl + root_v20, nothing, unrecognized_syntax, ""},
        {"other root element",
         decl + doctype + "<other_serialization signature=\"serialization::archive\" version=\"20\">", nothing,
         unrecognized_syntax, ""},
        {"root without version", decl + doctype + "<vantle_serialization signature=\"serialization::archive\">",
         nothing, unrecognized_syntax, ""},
        {"empty input", "", nothing, archive_exception::input_stream_error, ""},
        {"header cut short", decl + doctype + "<vantle_serialization signature=", nothing,
         archive_exception::input_stream_error, ""},
        // Content and numbers.
        {"end of input in content", prologue + "<x>abc", a_string, archive_exception::input_stream_error, ""},
        {"number with a leading blank", with_prologue("<outer><i> 5</i></outer>"), in_outer,
         archive_exception::input_stream_error, ""},
        {"number with trailing garbage", with_prologue("<outer><i>5x</i></outer>"), in_outer,
         archive_exception::input_stream_error, ""},
        {"number followed by a blank", with_prologue("<outer><i>5 </i></outer>"), in_outer, 0, "5"},
        {"number out of range", with_prologue("<outer><i>2147483648</i></outer>"), in_outer,
         archive_exception::input_stream_error, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, so a result left by the previous case cannot satisfy this one. The value
        // is compared only for cases expected to succeed, as a failed load may have stored part of
        // something.
        loaded = "";
        EXPECT_EQ(c.code, code_of(c.document, c.load));
        if (c.code == 0) {
            EXPECT_EQ(c.value, loaded);
        }
    }
}

TEST(XmlArchiveInput, TagMismatchNamesTheExpectedTag) {
    std::string message;
    EXPECT_EQ(tag_mismatch, code_of(
                                with_prologue("<outer><i>1</j></outer>"),
                                [](xml_iarchive& ia) {
                                    int i = 0;
                                    ia.load_start("outer");
                                    ia >> make_nvp("i", i);
                                },
                                0, &message));
    // The name in the message is that of the value being closed, i, and not the j found in the
    // document.
    EXPECT_EQ("XML start/end tag mismatch - i", message);
    // Not compared when asked not to.
    int i = 0;
    // Both end tags are wrong here. With the flag set neither name is compared, yet the tags must
    // still be there and be read.
    std::istringstream is(with_prologue("<outer><i>1</j></other>"));
    xml_iarchive ia(is, vantle::archive::skip_tag_checking);
    ia.load_start("outer");
    ia >> make_nvp("i", i);
    ia.load_end("outer");
    EXPECT_EQ(1, i);
}

TEST(XmlArchiveInput, RootVersionIsTheLibraryVersion) {
    // The current number, a lower one and a higher one are accepted alike and reported as they
    // stand. The header is also written without line breaks, which the reader has to accept.
    for (unsigned version : {20u, 3u, 99u}) {
        SCOPED_TRACE(version);
        std::istringstream is(
            "<?xml version=\"1.0\"?><!DOCTYPE vantle_serialization><vantle_serialization "
            "signature=\"serialization::archive\" version=\"" +
            std::to_string(version) + "\">");
        xml_iarchive ia(is);
        EXPECT_EQ(version, static_cast<unsigned>(ia.get_library_version()));
    }
}

TEST(XmlArchiveInput, ClassNames) {
    // Too long for the class-name buffer.
    auto a_shape = [](xml_iarchive& ia) {
        shape* p = nullptr;
        ia >> make_nvp("p", p);
        delete p;
    };
    // 128 characters are refused for their length. Dropping one leaves 127, which passes that
    // check and fails later, at the lookup of the key. The pair marks the exact boundary.
    const std::string long_name(128, 'n');
    EXPECT_EQ(archive_exception::class_name_too_long,
              code_of(with_prologue("<p class_id=\"0\" class_name=\"" + long_name +
                                    "\" tracking_level=\"1\" version=\"0\" object_id=\"_0\"><id>1</id></p>"),
                      a_shape));
    EXPECT_EQ(archive_exception::unregistered_class,
              code_of(with_prologue("<p class_id=\"0\" class_name=\"" + long_name.substr(1) +
                                    "\" tracking_level=\"1\" version=\"0\" object_id=\"_0\"><id>1</id></p>"),
                      a_shape));
    // &amp;, &lt; and &gt; are decoded in a class name.
    {
        angled x;
        x.v = 8;
        const angled* px = &x;
        const std::string document = written([&](xml_oarchive& oa) { oa << make_nvp("p", px); });
        // Checks the escaped form in the document first, so the successful load below proves
        // decoding and not merely that both sides left the key alone.
        EXPECT_NE(std::string::npos, document.find("class_name=\"ns::a&amp;b&lt;c&gt;\""));
        std::istringstream is(document);
        xml_iarchive ia(is);
        angled* p = nullptr;
        ia >> make_nvp("p", p);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(8, p->v);
        // The object was loaded through a raw pointer, so it belongs to the caller.
        delete p;
    }
    // &quot; stays as its six characters,
    // so the escaped key is not found again.
    const quoted x;
    const quoted* px = &x;
    const std::string document = written([&](xml_oarchive& oa) { oa << make_nvp("p", px); });
    EXPECT_NE(std::string::npos, document.find("class_name=\"say &quot;q&quot; &amp; &lt;x&gt;\""));
    EXPECT_EQ(archive_exception::unregistered_class, code_of(document, [](xml_iarchive& ia) {
                  quoted* p = nullptr;
                  ia >> make_nvp("p", p);
                  delete p;
              }));
}

TEST(XmlArchiveInput, WideTextThatIsNotUtf8) {
    auto a_wide = [](xml_iarchive& ia) {
        std::wstring w;
        ia >> make_nvp("w", w);
    };
    // The byte 0xff cannot occur in UTF-8. In the next line, 0xc3 announces a second byte that the
    // text does not have. Both surface as a dataflow error, which code_of shifts by 200.
    EXPECT_EQ(200 + dataflow_exception::bad_character_conversion, code_of(with_prologue("<w>\xff</w>"), a_wide));
    EXPECT_EQ(200 + dataflow_exception::bad_character_conversion, code_of(with_prologue("<w>cut \xc3</w>"), a_wide));
}

TEST(XmlArchiveInput, NulTerminatedLoadRespectsTheBufferCapacity) {
    const std::string document = with_prologue("<s>hello</s>");
    struct Case {
        std::size_t capacity;
        bool fits;
    };
    // "hello" needs five characters and a terminator, so 6 is the smallest capacity that fits and
    // 5 the largest that does not.
    for (const Case& c : {Case{6, true}, Case{7, true}, Case{5, false}, Case{0, false}}) {
        SCOPED_TRACE(c.capacity);
        std::istringstream is(document);
        xml_iarchive ia(is);
        char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        ia.load_start("s");
        if (c.fits) {
            ia.load(buffer, c.capacity);
            EXPECT_STREQ("hello", buffer);
            // Nothing may be written beyond the terminator. With a capacity of 7 this element was
            // available and must still be untouched.
            EXPECT_EQ('x', buffer[6]);
        } else {
            try {
                ia.load(buffer, c.capacity);
                ADD_FAILURE() << "no exception";
            } catch (const archive_exception& e) {
                EXPECT_EQ(archive_exception::array_size_too_short, e.code);
            }
            // The size is checked before copying, so a refused load leaves the buffer as it was,
            // without a truncated string in it.
            EXPECT_EQ('x', buffer[0]);
        }
    }
}

// Returns what it was given, then fails with errno set as a device would.
class failing_buffer : public std::streambuf {
public:
    failing_buffer(std::string text, int error) : m_text(std::move(text)), m_error(error) {
        // The whole text becomes the get area, so underflow is first called when it has been used
        // up. The area points into m_text, which must therefore stay unchanged as long as the
        // buffer is in use.
        setg(&m_text[0], &m_text[0], &m_text[0] + m_text.size());
    }

protected:
    int_type underflow() override {
        // A negative error leaves errno as it was, as a plain end does.
        if (m_error >= 0) {
            errno = m_error;
        }
        return traits_type::eof();
    }

private:
    std::string m_text;
    int m_error;
};

// The system error text is the one of the failed read, not a stale
// errno left by something earlier.
TEST(XmlArchiveInput, EndOfInputReportsTheActualSystemError) {
    struct Case {
        int error;
        const char* expected;
    };
    const std::string io_text = std::string("input stream error-") + std::strerror(EIO);
    // An error of EIO must appear in the message. With 0 the read itself resets errno, and with -1
    // it does not touch it; in both cases no system text may be added.
    const Case cases[] = {{EIO, io_text.c_str()}, {0, "input stream error"}, {-1, "input stream error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        failing_buffer buffer(prologue + "<x>1", c.error);
        std::istream is(&buffer);
        xml_iarchive ia(is);
        int x = 0;
        // Set after construction, so reading the header cannot disturb it. In the -1 case the
        // reader must discard this value before its own read, or the message would blame a missing
        // file.
        errno = ENOENT;  // stale
        try {
            ia >> make_nvp("x", x);
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::input_stream_error, e.code);
            EXPECT_STREQ(c.expected, e.what());
        }
        EXPECT_TRUE(is.fail());
    }
}

TEST(XmlArchiveInput, DocumentWithoutTrailerLoadsAndDestroysQuietly) {
    const std::string full = written([](xml_oarchive& oa) { oa << nv("a", 7); });
    // Everything up to the root's end tag, so the values are complete and just the closing of the
    // document is absent.
    const std::string cut = full.substr(0, full.find("</vantle_serialization>"));
    int a = 0;
    EXPECT_NO_THROW({
        std::istringstream is(cut);
        xml_iarchive ia(is);
        ia >> make_nvp("a", a);
    });
    EXPECT_EQ(7, a);
    // The root end tag is read at destruction.
    std::istringstream is(full + "<after>");
    {
        xml_iarchive ia(is);
        ia >> make_nvp("a", a);
    }
    const std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    // The destructor consumed the end tag and stopped right behind its > sign. The trailer's two
    // newlines and whatever follows remain in the stream for the caller.
    EXPECT_EQ("\n\n<after>", rest);
}

TEST(XmlArchiveInput, SkipHeaderReadsNoHeaderAndNoTrailer) {
    const std::string text =
        written([](xml_oarchive& oa) { oa << nv("a", 1) << nv("s", std::string("x")); }, vantle::archive::skip_header);
    // The appended tag would be an error if the reader looked for a root end tag, so its survival
    // in the stream shows that none was read.
    std::istringstream is(text + "</not_read>");
    int a = 0;
    std::string s;
    {
        xml_iarchive ia(is, vantle::archive::skip_header);
        ia >> make_nvp("a", a) >> make_nvp("s", s);
    }
    EXPECT_EQ(1, a);
    EXPECT_EQ("x", s);
    std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    // One newline belongs to the line of the s element, the other to the end of the text. The
    // reader stopped directly after </s>.
    EXPECT_EQ("\n\n</not_read>", rest);
}

// A polymorphic graph cut at every byte: each prefix either loads fully or
// fails with an archive exception, and leaks nothing.
TEST(XmlArchiveInput, TruncationAtEveryByte) {
    auto c = std::make_shared<circle>();
    c->r = 1.5;
    auto s = std::make_shared<square>();
    s->label = "sq";
    s->inner = c;
    // The circle is written inside the square and referred to again by second, so cuts fall
    // before, within and after an object that has two owners.
    std::shared_ptr<shape> first = s, second = c;
    std::unique_ptr<shape> lone(new circle);
    const std::string full = written([&](xml_oarchive& oa) {
        oa << VANTLE_SERIALIZATION_NVP(first) << VANTLE_SERIALIZATION_NVP(second) << VANTLE_SERIALIZATION_NVP(lone);
    });
    // Complete once the last value's end tag is in.
    const std::size_t complete = full.find("</lone>") + 7;
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        std::istringstream is(full.substr(0, n));
        std::shared_ptr<shape> a, b;
        std::unique_ptr<shape> l;
        try {
            // Construction lies inside the outer try because short prefixes already fail in the
            // header. An exception of another type is not caught there and fails the test.
            xml_iarchive ia(is);
            try {
                ia >> make_nvp("first", a) >> make_nvp("second", b) >> make_nvp("lone", l);
            } catch (...) {
                // A pointer's object is loaded before the end tag around it
                // is read; if that fails, no smart pointer owns it yet.
                ia.delete_created_pointers();
                throw;
            }
            EXPECT_GE(n, complete);
        } catch (const archive_exception&) {
            EXPECT_LT(n, complete);
        }
    }
}

}  // namespace
