// Saves a small object graph with non-ASCII text to a wide XML archive file
// (stored as UTF-8) and to a wide text archive in memory, restores both and
// checks that the text and the sharing came back.
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>
#include <vantle/wserialization.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct city {
    std::string name;    // UTF-8
    std::wstring motto;  // wide
    int population = 0;
    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/) {
        ar& VANTLE_SERIALIZATION_NVP(name) & VANTLE_SERIALIZATION_NVP(motto) & VANTLE_SERIALIZATION_NVP(population);
    }
};

int main() {
    char dir[] = "/tmp/vantle_wserialization_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(dir) + "/cities.xml";

    auto zurich = std::make_shared<city>();
    zurich->name = "Z\xc3\xbcrich";
    zurich->motto = L"\u00c9tat \u2014 \U0001F3D4";
    zurich->population = 421878;
    const std::vector<std::shared_ptr<city>> cities = {zurich, zurich};

    // The XML archive imbues the file stream with UTF-8 itself.
    {
        std::wofstream os(file);
        vantle::archive::xml_woarchive oa(os);
        oa << vantle::serialization::make_nvp("cities", cities);
    }
    std::vector<std::shared_ptr<city>> from_xml;
    {
        std::wifstream is(file);
        vantle::archive::xml_wiarchive ia(is);
        ia >> vantle::serialization::make_nvp("cities", from_xml);
    }

    std::wstringstream text;
    {
        vantle::archive::text_woarchive oa(text);
        oa << cities;
    }
    std::vector<std::shared_ptr<city>> from_text;
    {
        vantle::archive::text_wiarchive ia(text);
        ia >> from_text;
    }

    unlink(file.c_str());
    rmdir(dir);
    for (const auto* back : {&from_xml, &from_text}) {
        if (back->size() != 2 || (*back)[0] != (*back)[1] || (*back)[0]->name != zurich->name ||
            (*back)[0]->motto != zurich->motto || (*back)[0]->population != zurich->population) {
            std::cerr << "the graph did not come back\n";
            return 1;
        }
    }
    std::cout << "restored " << from_xml[0]->name << " from XML and text, shared as saved\n";
    return 0;
}
