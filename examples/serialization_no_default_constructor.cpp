// A class without a default constructor saved and loaded through a
// shared_ptr to its base: the construction hook writes the constructor's
// arguments before the object, and reads them back to construct it in place.
#include <vantle/archive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zoo {

struct animal {
    virtual ~animal() = default;
    virtual std::string describe() const = 0;
    int age = 0;
    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/) {
        ar& vantle::serialization::make_nvp("age", age);
    }
};

// Its name is fixed at construction; there is no default constructor.
class parrot : public animal {
public:
    explicit parrot(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    std::string describe() const override { return m_name + ", a parrot of " + std::to_string(age) + " years"; }
    std::vector<std::string> words;
    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/) {
        ar& vantle::serialization::make_nvp("animal", vantle::serialization::base_object<animal>(*this));
        ar& vantle::serialization::make_nvp("words", words);
    }

private:
    std::string m_name;
};

// Found by argument-dependent lookup: what the constructor needs...
template <class Archive>
void save_construct_data(Archive& ar, const parrot* p, unsigned /*version*/) {
    ar << vantle::serialization::make_nvp("name", p->name());
}

// ...read back, then the object built in the storage the archive gives.
template <class Archive>
void load_construct_data(Archive& ar, parrot* p, unsigned /*version*/) {
    std::string name;
    ar >> vantle::serialization::make_nvp("name", name);
    ::new (p) parrot(name);
}

}  // namespace zoo

VANTLE_CLASS_EXPORT_GUID(zoo::parrot, "zoo.parrot")

int main() {
    std::shared_ptr<zoo::animal> original;
    {
        auto p = std::make_shared<zoo::parrot>("Polly");
        p->age = 12;
        p->words = {"hello", "cracker"};
        original = p;
    }
    std::stringstream archive_text;
    {
        vantle::archive::text_oarchive oa(archive_text);
        // Two pointers to one object: saved once, shared again on load.
        const std::shared_ptr<zoo::animal> again = original;
        oa << original << again;
    }
    std::cout << "archive: " << archive_text.str();

    std::shared_ptr<zoo::animal> first;
    std::shared_ptr<zoo::animal> second;
    {
        vantle::archive::text_iarchive ia(archive_text);
        ia >> first >> second;
    }
    const auto* loaded = dynamic_cast<const zoo::parrot*>(first.get());
    if (loaded == nullptr || first != second || loaded->name() != "Polly" || loaded->age != 12 ||
        loaded->words.size() != 2) {
        std::cerr << "the parrot did not come back\n";
        return 1;
    }
    std::cout << "loaded: " << first->describe() << ", knows " << loaded->words.size() << " words\n";
    return 0;
}
