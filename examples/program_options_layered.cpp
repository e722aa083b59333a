// Options from three places, in priority order: the command line, then a
// configuration file, then environment variables. Whatever an earlier source
// gives, a later one cannot change; lists marked composing collect from all.
#include <vantle/program_options.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace po = vantle::program_options;

int main() {
    // A real program would read its own argv, ~/.apprc and the user's
    // environment; this one makes all three so it runs anywhere.
    const std::string config_name = "program_options_layered.cfg";
    {
        std::ofstream cfg(config_name);
        cfg << "# server settings\n"
               "port = 8080\n"
               "include = /etc/app.d   # searched after the command line's\n"
               "[log]\n"
               "level = debug\n"
               "file = /var/log/app.log\n";
    }
    setenv("APP_PORT", "9000", 1);
    setenv("APP_USER", "alice", 1);
    setenv("APP_LOG.LEVEL", "error", 1);
    const char* argv[] = {"app", "--port=7000", "--include", "./include"};
    const int argc = 4;

    int port = 0;
    std::string user, log_level, log_file;
    po::options_description desc("Options");
    desc.add_options()("help", "show the options")("port", po::value<int>(&port)->default_value(80), "listen port")(
        "user", po::value<std::string>(&user)->default_value("nobody"), "run as this user")(
        "include", po::value<std::vector<std::string>>()->composing(), "directories to search")(
        "log.level", po::value<std::string>(&log_level)->default_value("info"), "log level")(
        "log.file", po::value<std::string>(&log_file), "log file");

    po::variables_map vm;
    try {
        po::store(po::parse_command_line(argc, argv, desc), vm);
        po::store(po::parse_config_file(config_name, desc), vm);
        // APP_PORT maps to "port", APP_LOG.LEVEL to "log.level".
        po::store(po::parse_environment(desc, "APP_"), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        std::cerr << "error: " << e.what() << "\n";
        std::remove(config_name.c_str());
        return 1;
    }
    std::remove(config_name.c_str());

    if (vm.count("help"))
        std::cout << desc;
    std::cout << "port " << port << " (command line)\n"
              << "user " << user << " (environment)\n"
              << "log.level " << log_level << " (configuration file)\n"
              << "log.file " << log_file << " (configuration file)\n";
    for (const auto& dir : vm["include"].as<std::vector<std::string>>())
        std::cout << "include " << dir << "\n";

    const bool as_expected =
        port == 7000 && user == "alice" && log_level == "debug" && log_file == "/var/log/app.log" &&
        vm["include"].as<std::vector<std::string>>() == std::vector<std::string>{"./include", "/etc/app.d"};
    return as_expected ? 0 : 1;
}
