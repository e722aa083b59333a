// Saves a small polymorphic object graph to a text archive file in a fresh
// temporary directory, restores it, and checks that sharing and the derived
// classes came back.
#include <vantle/archive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

struct shape {
    // The virtual destructor lets derived objects be destroyed through a shape pointer, and makes
    // the type polymorphic, as the dynamic_cast checks in main require.
    virtual ~shape() = default;
    virtual double area() const = 0;
    std::string name;
    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/) {
        // The & operator writes to an output archive and reads from an input one, so this one
        // function fixes the field order for both directions.
        ar& name;
    }
};

struct circle : shape {
    double radius = 0;
    double area() const override { return 3.14159 * radius * radius; }
    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        // The base part goes first, so name comes before radius in the archive. Changing this
        // order would make existing archives unreadable.
        ar& vantle::serialization::base_object<shape>(*this) & radius;
    }
};

struct rectangle : shape {
    double width = 0;
    double height = 0;
    double area() const override { return width * height; }
    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & width& height;
    }
};

// Export after the archive headers: binds the names written into archives.
VANTLE_CLASS_EXPORT(circle)
VANTLE_CLASS_EXPORT(rectangle)

int main() {
    // An array rather than a pointer to a literal, because mkdtemp writes the final name into it.
    char dir[] = "/tmp/vantle_serialization_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(dir) + "/shapes.txt";

    auto c = std::make_shared<circle>();
    c->name = "wheel";
    c->radius = 2;
    auto r = std::make_shared<rectangle>();
    r->name = "door";
    r->width = 1;
    r->height = 2.5;
    // The circle is listed twice so that the restored vector can show whether sharing was kept.
    const std::vector<std::shared_ptr<shape>> saved = {c, r, c};
    {
        // The block destroys the archive before its stream and closes the file before it is read
        // back.
        std::ofstream os(file);
        vantle::archive::text_oarchive oa(os);
        oa << saved;
    }

    std::vector<std::shared_ptr<shape>> restored;
    {
        std::ifstream is(file);
        vantle::archive::text_iarchive ia(is);
        ia >> restored;
    }
    std::remove(file.c_str());
    rmdir(dir);

    // The size test comes first because it protects the indexing after it. Equal pointers at 0 and
    // 2 mean one shared circle, not two equal copies.
    bool ok = restored.size() == 3 && restored[0] == restored[2] && dynamic_cast<circle*>(restored[0].get()) &&
              dynamic_cast<rectangle*>(restored[1].get());
    // Calls area() through the base: the wheel gives 3.14159 * 2 * 2, printed as 12.5664, and the
    // door 2.5.
    for (const auto& s : restored) {
        std::cout << s->name << ": area " << s->area() << '\n';
    }
    return ok ? 0 : 1;
}
